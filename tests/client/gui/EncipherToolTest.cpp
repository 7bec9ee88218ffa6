// The README's tool for a new site's test document, run as the built program: it enciphers what
// it reads as the site's programs keep a text, refuses what the site's code page cannot hold,
// and answers --help with its usage.
#include "GuiFixture.h"

#include "ciphers/clsEncripta.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

struct ToolRun
{
    int exitCode = -1;
    QByteArray out;
    QString err;
};

ToolRun runTool(const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess tool;
    tool.start(QString::fromUtf8(DRAVIK_ENCIPHER), arguments);
    EXPECT_TRUE(tool.waitForStarted(20000));
    tool.write(input);
    tool.closeWriteChannel();
    EXPECT_TRUE(tool.waitForFinished(60000));
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            tool.readAllStandardOutput(), QString::fromUtf8(tool.readAllStandardError())};
}

QString deciphered(const QByteArray &digits)
{
    ciphers::clsEncripta cifra;
    return cifra.Desencripta(0, QStringLiteral("chave-de-teste"),
                             QString::fromLatin1(digits.trimmed()));
}

} // namespace

// The text as read, UTF-8, less one line end at its end, comes back from the digits whole, at
// the sizes a site's texts reach. A character the code page has no byte for would travel as "?":
// such a text is refused, with the character and its place named, as are bytes that are not
// UTF-8, a character cut short at the end of the input included.
TEST(EncipherTool, EnciphersWhatTheCodePageHoldsAndRefusesTheRest)
{
    SiteFolder site;
    const QString ini = site.file(QStringLiteral("Dravik.ini"));
    QString long1M;
    while (long1M.size() < 1000000)
        long1M += QStringLiteral("0034 Acção nº 1 € “citação” — œ ‰ ");
    const QString notUtf8 = QStringLiteral("dravik_encipher: o texto não está em UTF-8 (linha "
                                           "%1, coluna %2): o texto não foi cifrado.\n");
    const QString refused = QStringLiteral("dravik_encipher: o carácter \"%1\" (U+%2) na linha "
                                           "%3, coluna %4 não existe na página de código do posto "
                                           "(Windows-1252): o texto não foi cifrado.\n");
    const struct
    {
        QByteArray input;
        QString text; // what the digits hold
        QString said; // or what the tool says instead
    } cases[] = {
        {"0034Documento de ensaio", QStringLiteral("0034Documento de ensaio"), {}},
        {QStringLiteral("0034Acções €\n").toUtf8(), QStringLiteral("0034Acções €"), {}},
        {"0034duas\r\n", QStringLiteral("0034duas"), {}},
        {"0034linhas\n\n", QStringLiteral("0034linhas\n"), {}},
        {QStringLiteral("0034\x81\x8d\x8f\x90\x9d").toUtf8(),
         QStringLiteral("0034\x81\x8d\x8f\x90\x9d"),
         {}},
        {(long1M + u'\n').toUtf8(), long1M, {}},
        {QStringLiteral("0034ŐŁ").toUtf8(), {}, refused.arg(QStringLiteral("Ő"), "0150", "1", "5")},
        {QStringLiteral("0034\nsegunda 😀 linha").toUtf8(),
         {},
         refused.arg(QStringLiteral("😀"), "1F600", "2", "9")},
        {QStringLiteral("0034 \uFFFD").toUtf8(),
         {},
         refused.arg(QStringLiteral("\uFFFD"), "FFFD", "1", "6")},
        {(long1M + QStringLiteral("Ő")).toUtf8(),
         {},
         refused.arg(QStringLiteral("Ő"), "0150", "1", QString::number(long1M.size() + 1))},
        {QByteArray("0034 Acc\xe7\xf5"
                    "es"),
         {},
         notUtf8.arg("1", "9")},
        // A character cut short at the very end, as a Latin-1 "é" or half of a UTF-8 one
        // leaves it, with or without the line end after it.
        {QByteArray("caf\xe9"), {}, notUtf8.arg("1", "4")},
        {QByteArray("Jos\xc3"), {}, notUtf8.arg("1", "4")},
        {QByteArray("0034\nJos\xc3\n"), {}, notUtf8.arg("2", "4")},
        {QByteArray("0034 \xf0\x9f\x98"), {}, notUtf8.arg("1", "6")},
        {(long1M + u'\n').toUtf8() + QByteArray("\xe2\x82"), {}, notUtf8.arg("2", "1")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf8(c.input.left(40)).toStdString());
        const ToolRun run = runTool({ini}, c.input);
        if (c.said.isEmpty()) {
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
            EXPECT_EQ(deciphered(run.out), c.text);
        } else {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.out.isEmpty()) << run.out.left(80).constData();
            EXPECT_EQ(run.err, c.said);
        }
    }
}

// --help is no settings file: the usage on standard output; another option or a wrong count of
// arguments, the usage on standard error.
TEST(EncipherTool, AnswersHelpWithItsUsage)
{
    for (const QString &help : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const ToolRun run = runTool({help});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QString usage = QString::fromUtf8(run.out);
        EXPECT_TRUE(usage.startsWith(QStringLiteral("Utilização: dravik_encipher <Dravik.ini> < "
                                                    "texto\n")))
            << usage.toStdString();
        EXPECT_TRUE(usage.contains(QStringLiteral("UTF-8"))) << usage.toStdString();
        EXPECT_TRUE(usage.contains(QStringLiteral("Windows-1252"))) << usage.toStdString();
        EXPECT_TRUE(run.err.isEmpty());
    }
    for (const QStringList &wrong :
         {QStringList(), QStringList {QStringLiteral("-x")},
          QStringList {QStringLiteral("a.ini"), QStringLiteral("b.ini")}}) {
        const ToolRun run = runTool(wrong);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("Utilização: dravik_encipher")))
            << run.err.toStdString();
    }
}
