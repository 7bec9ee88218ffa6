// For a site that tries its set-up before its other programs write documents: the text read from
// standard input, enciphered as those programs keep a document's Conteudo (the network's
// Blowfish with the key ChaveCifra of the given Dravik.ini, as hexadecimal digits), for an
// outbox row written by hand.
#include "ciphers/clsEncripta.h"
#include "client/core/MainMod.h"
#include "client/core/SiteSettings.h"
#include "runtime/CodePage1252.h"
#include "runtime/RtError.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <cstdio>
#include <optional>

namespace {

const QString kUsage = QStringLiteral(
    "Utilização: dravik_encipher <Dravik.ini> < texto\n"
    "\n"
    "Cifra o texto lido da entrada padrão como os programas do posto guardam o Conteudo\n"
    "de um documento (com a chave ChaveCifra do Dravik.ini indicado) e escreve-o em\n"
    "dígitos hexadecimais, numa linha.\n"
    "O texto é lido em UTF-8 e um fim de linha no seu fim (\\n ou \\r\\n) é retirado.\n"
    "Só são aceites caracteres da página de código do posto (Windows-1252).\n");

void say(FILE *to, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
}

// Where a character stands, as an editor counts: line and column from 1.
QString placeOf(const QString &text, qsizetype index)
{
    qsizetype line = 1;
    qsizetype column = 1;
    for (qsizetype i = 0; i < index; ++i) {
        if (text.at(i) == u'\n') {
            ++line;
            column = 1;
        } else if (!text.at(i).isLowSurrogate()) {
            ++column;
        }
    }
    return QStringLiteral("linha %1, coluna %2")
        .arg(QString::number(line), QString::number(column));
}

// Why the text cannot be kept in the site's code page: its first character outside it, or
// nothing when every one has its byte.
std::optional<QString> outsideCodePage(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const bool pair =
            ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (!pair && rt::cp1252Byte(ch) >= 0)
            continue;
        const char32_t code = pair ? QChar::surrogateToUcs4(ch, text.at(i + 1)) : ch.unicode();
        const QString shown = pair ? text.mid(i, 2) : QString(ch);
        return QStringLiteral("o carácter \"%1\" (U+%2) na %3 não existe na página de código do "
                              "posto (Windows-1252): o texto não foi cifrado.")
            .arg(shown, QString::number(code, 16).toUpper().rightJustified(4, u'0'),
                 placeOf(text, i));
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QStringList given = args.mid(1);
    if (dravik::MainMod::HasOption(given) || given.size() != 1) {
        const bool help = dravik::MainMod::AsksForHelp(given);
        say(help ? stdout : stderr, kUsage);
        return help ? 0 : 2;
    }
    try {
        const dravik::SiteSettings site = dravik::SiteSettings::Load(given.at(0));
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return 1;
        // Stateless: a character cut short at the very end is an error, not a state kept for
        // more input that never comes.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(in.readAll());
        if (utf8.hasError()) {
            // The decoder puts U+FFFD where the bytes were not UTF-8.
            const qsizetype bad = text.indexOf(QChar::ReplacementCharacter);
            say(stderr,
                QStringLiteral("dravik_encipher: o texto não está em UTF-8 (%1): o texto não foi "
                               "cifrado.\n")
                    .arg(placeOf(text, bad < 0 ? text.size() : bad)));
            return 1;
        }
        // The line end the shell adds is not part of the document.
        if (text.endsWith(u'\n'))
            text.chop(text.endsWith(QStringLiteral("\r\n")) ? 2 : 1);
        if (const std::optional<QString> why = outsideCodePage(text)) {
            say(stderr, QStringLiteral("dravik_encipher: ") + *why + u'\n');
            return 1;
        }
        ciphers::clsEncripta cifra;
        std::printf("%s\n", cifra.Encripta(0, site.ChaveCifra, text).toLatin1().constData());
    } catch (const rt::Error &e) {
        say(stderr, e.description() + u'\n');
        return 1;
    }
    return 0;
}
