/*
 * Tests of the site's Config.xml handling: creating a complete file, adding missing keys, setting
 * aside unreadable files, guarded rewrites, file modes, enciphered passwords, and loading the keys
 * into the program globals. Each test gets a fresh SiteFolder because gtest builds a new fixture
 * per test, and config() always points into that folder. Most tests write raw bytes, call
 * EnsureConfigFile, LoadConfigValues or GetConfigValue, and then inspect the bytes, the parsed
 * keys through keysOf, or the notifier's log and message boxes. EnsureConfigFile returns false
 * whenever it had to write a new file, and true when it kept the existing one.
 */
#include "client/core/ConfigFile.h"
#include "SiteFolder.h"
#include "ciphers/clsEncripta.h"
#include "runtime/RtError.h"
#include "util/ProgramGlobals.h"
#include "util/clsMSXML.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace util;

using namespace ciphers;

using namespace testing_support;
using namespace dravik;

namespace {

using Pairs = QList<std::pair<QString, QString>>;

// The root's children as name and text, in file order; the root's name first.
Pairs keysOf(const QString &path)
{
    // A failed parse is not checked: documentElement() is then null, so the result is just {"",
    // ""} and any comparison with a real key list fails.
    QDomDocument doc;
    doc.setContent(readFile(path));
    // Index 0 always holds the root, so key k of kCompleteFile sits at index k, counting from 1.
    Pairs pairs {{doc.documentElement().tagName(), QString()}};
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
        pairs.append({e.tagName(), e.text()});
    // Only direct children are listed, so a key nested deeper shows up under its parent's name,
    // carrying the text of everything inside it.
    return pairs;
}

// The expected shape of a newly written file: the root plus its keys, in the order they must
// appear, each with its default text.
const Pairs kCompleteFile = {
    {"Configura", ""},      {"tipocliente", "0"}, {"tempoverificacao", "180"},
    {"server", ""},         {"login", ""},        {"password", ""},
    {"pause", "0"},         {"tipoligacao", "0"}, {"tipoactivacao", "1"},
    {"tempoactiva", "1"},   {"temporecebe", "1"}, {"ligacao", ""},
    {"actualizaauto", "0"}, {"smtpserver", ""},   {"smtplogin", ""},
    {"smtppassword", ""},   {"smtpfrom", ""},     {"smtpto", ""},
};

class ConfigFileTest : public ::testing::Test
{
protected:
    // Every test reads and writes this one path; ".bad" is appended to it for a file that has been
    // set aside.
    QString config() const { return site.file(QStringLiteral("Config.xml")); }
    void writeConfig(const QByteArray &xml) const { writeFile(config(), xml); }

    SiteFolder site;
};

TEST_F(ConfigFileTest, ANewFileHoldsEveryKeyInOrderWithItsDefault)
{
    // False because there was no file to keep; the call writes a new one.
    EXPECT_FALSE(EnsureConfigFile());
    EXPECT_EQ(keysOf(config()), kCompleteFile);
    const QByteArray bytes = readFile(config());
    EXPECT_FALSE(bytes.startsWith("<?xml")) << "no declaration";
    EXPECT_TRUE(bytes.contains("<server/>")) << "an empty key is an element without text";

    // A complete file comes through a start unchanged, byte for byte.
    EXPECT_TRUE(EnsureConfigFile());
    // The second call must not rewrite a file that already has every key, so even its formatting
    // stays.
    EXPECT_EQ(readFile(config()), bytes);
}

TEST_F(ConfigFileTest, AFileOfAnOlderReleaseGainsTheMissingKeysAndKeepsItsValues)
{
    writeConfig("<Configura><tipocliente>0</tipocliente><tempoverificacao>60</tempoverificacao>"
                "<server>sqlite:</server><login>sa</login><password>ABCD</password></Configura>");
    EXPECT_TRUE(EnsureConfigFile());
    Pairs expected = kCompleteFile;
    // The indices count from the root at 0: [2] is tempoverificacao, [3] server, [4] login and [5]
    // password, the four values the old file set.
    expected[2].second = "60";
    expected[3].second = "sqlite:";
    expected[4].second = "sa";
    expected[5].second = "ABCD";
    EXPECT_EQ(keysOf(config()), expected);
}

TEST_F(ConfigFileTest, PresentKeysStayWhereverTheyStandAndEmptyOnesKeepTheirEmptiness)
{
    // "tempoactiva" inside another element still counts as present.
    writeConfig("<Configura><tipoactivacao/><ligacao><tempoactiva>7</tempoactiva></ligacao>"
                "</Configura>");
    EXPECT_TRUE(EnsureConfigFile());
    const Pairs keys = keysOf(config());
    // An empty element stays in its place and stays empty, rather than taking the default "1".
    EXPECT_EQ(keys[1], (std::pair<QString, QString>("tipoactivacao", "")));
    EXPECT_EQ(keys[2], (std::pair<QString, QString>("ligacao", "7")));
    EXPECT_EQ(keys.size(), 12) << "the root, two present keys and nine added ones";
    // Reading by name finds the nested element, so the key counts as present.
    EXPECT_EQ(GetConfigValue(QStringLiteral("tempoactiva")).toString(), QStringLiteral("7"));
}

TEST_F(ConfigFileTest, AnUnusableFileIsSetAsideAndReplacedByANewOne)
{
    const QByteArray unusable[] = {
        "<Configura><server>x</Configura>", "", "<Outra><server>x</server></Outra>",
        // It parses, but its own text does not: written back it would read as nothing.
        "<Configura><?\x80?><server>x</server></Configura>"};
    for (const QByteArray &content : unusable) {
        // Cleared per round so that exactly one log line is expected for each content.
        site.notifier.log.clear();
        writeConfig(content);
        EXPECT_FALSE(EnsureConfigFile()) << content.constData();
        // The .bad copy is compared with this round's bytes, so setting a file aside must replace
        // a .bad left by an earlier round.
        EXPECT_EQ(readFile(config() + QStringLiteral(".bad")), content);
        EXPECT_EQ(keysOf(config()), kCompleteFile);
        ASSERT_EQ(site.notifier.log.size(), 1);
        // The log line names where the old file went, so the site can recover its values.
        EXPECT_TRUE(site.notifier.log.first().contains(QStringLiteral("Config.xml.bad")));
    }
}

TEST_F(ConfigFileTest, ARewriteThatWouldNotReadBackOrWouldLoseKeysLeavesTheFile)
{
    writeConfig("<Configura><server>s</server><login>l</login></Configura>");
    const QByteArray before = readFile(config());

    // The document has server but not login, which the file on disk holds, so saving it would drop
    // a key.
    clsMSXML menos;
    menos.AddElement("server", rt::Variant("s"), menos.AddElement("Configura"));
    // The document class refuses such a text itself: it reaches the document directly.
    clsMSXML ilegivel;
    const QDomElement raiz = ilegivel.AddElement("Configura");
    QDomElement server = ilegivel.AddElement("server", std::nullopt, raiz);
    server.appendChild(ilegivel.XMLDocObj().createTextNode(QStringLiteral("a\x01b")));
    ilegivel.AddElement("login", rt::Variant("l"), raiz);
    // An empty document, with no root, has nothing to write.
    clsMSXML vazio;
    for (const clsMSXML *doc : {&menos, &ilegivel, &vazio}) {
        try {
            SaveConfigDocument(*doc, config());
            // Reached only if the save did not throw.
            ADD_FAILURE() << doc->XML().toStdString();
        } catch (const rt::Error &e) {
            // The error names the target path.
            EXPECT_TRUE(e.description().contains(config())) << e.description().toStdString();
        }
        // A refused save leaves the earlier bytes untouched.
        EXPECT_EQ(readFile(config()), before);
    }

    clsMSXML mais;
    const QDomElement r = mais.AddElement("Configura");
    for (const char *key : {"server", "login", "pause"})
        mais.AddElement(key, rt::Variant("1"), r);
    // A document that keeps every existing key and adds pause is accepted.
    SaveConfigDocument(mais, config());
    // The rewrite is compact and has no XML declaration, the same form as a newly written file.
    EXPECT_EQ(readFile(config()),
              "<Configura><server>1</server><login>1</login><pause>1</pause></Configura>");
}

// The file holds the passwords: a new one is its owner's alone whatever the mask, and a
// rewrite keeps the mode the file has, never widening it.
TEST_F(ConfigFileTest, ANewFileIsTheOwnersAloneAndARewriteKeepsTheMode)
{
    // With mask 022, group and others could normally read a new file; the expected 0600 shows the
    // mode is set explicitly.
    const ScopedUmask sitesMask(022);
    EXPECT_FALSE(EnsureConfigFile());
    EXPECT_EQ(fileMode(config()), 0600);
    EXPECT_TRUE(EnsureConfigFile());
    EXPECT_EQ(fileMode(config()), 0600);

    for (const int mode : {0644, 0640, 0600}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(QFile::remove(config()));
        writeConfig("<Configura><tipocliente>0</tipocliente></Configura>");
        // Each round sets a mode by hand before the start, to check that the rewrite that adds
        // keys keeps that mode.
        ASSERT_EQ(::chmod(QFile::encodeName(config()).constData(), mode_t(mode)), 0);
        EXPECT_TRUE(EnsureConfigFile());
        EXPECT_EQ(fileMode(config()), mode);
        EXPECT_EQ(keysOf(config()).size(), 14);
    }

    // A file set aside and replaced: the new one is private again.
    ASSERT_EQ(::chmod(QFile::encodeName(config()).constData(), 0644), 0);
    // Text that is not XML forces the set-aside path. The replacement is a new file and so gets
    // 0600, even though the old one was 0644.
    writeConfig("isto não é XML");
    EXPECT_FALSE(EnsureConfigFile());
    EXPECT_EQ(fileMode(config()), 0600);
}

// The start makes a file others may read its owner's alone, through the file itself: a link in
// its place is not followed (what it points to keeps its mode) and the log says it was left.
TEST_F(ConfigFileTest, MadePrivateThroughTheFileNeverThroughALink)
{
    writeConfig("<Configura><tipocliente>0</tipocliente></Configura>");
    ASSERT_EQ(::chmod(QFile::encodeName(config()).constData(), 0644), 0);
    // The file's mode is narrowed directly here; EnsureConfigFile is not involved.
    MakeConfigFilePrivate();
    EXPECT_EQ(fileMode(config()), 0600);
    ASSERT_EQ(site.notifier.log.size(), 1);
    EXPECT_TRUE(site.notifier.log.first().contains("passou a ser só do seu dono (modo 0600)"))
        << site.notifier.log.first().toStdString();

    // A private file is left as it is, and nothing is said.
    site.notifier.log.clear();
    // A second call on a file that is already 0600 changes nothing and logs nothing.
    MakeConfigFilePrivate();
    EXPECT_EQ(fileMode(config()), 0600);
    EXPECT_TRUE(site.notifier.log.isEmpty());

    const QString elsewhere = site.file("outro.xml");
    writeFile(elsewhere, "<Configura/>");
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0644), 0);
    ASSERT_TRUE(QFile::remove(config()));
    // Config.xml becomes a symbolic link to a 0644 file.
    ASSERT_TRUE(QFile::link(elsewhere, config()));
    site.notifier.log.clear();
    MakeConfigFilePrivate();
    // The target's mode must not change, which shows the chmod did not follow the link.
    EXPECT_EQ(fileMode(elsewhere), 0644);
    EXPECT_TRUE(QFileInfo(config()).isSymLink());
    ASSERT_EQ(site.notifier.log.size(), 1);
    EXPECT_TRUE(site.notifier.log.first().contains("é uma ligação simbólica"))
        << site.notifier.log.first().toStdString();
}

TEST_F(ConfigFileTest, GetConfigValueReadsTheFileAnew)
{
    // With no file the result is an empty string, but it is still a non-empty variant. A missing
    // key in an existing file is different and gives an empty variant, as shown below.
    EXPECT_EQ(GetConfigValue(QStringLiteral("server")).toString(), QString())
        << "no file: an empty text";
    EXPECT_FALSE(GetConfigValue(QStringLiteral("server")).isEmpty());
    writeConfig("<Configura><server>Sérvidor Ção</server></Configura>");
    // This start adds the missing keys and saves, so the value's round trip through that save is
    // what gets checked.
    EXPECT_TRUE(EnsureConfigFile());
    EXPECT_EQ(GetConfigValue(QStringLiteral("server")).toString(), QStringLiteral("Sérvidor Ção"))
        << "accented values come through a save unchanged";
    // Key names are case-sensitive: "Server" does not match server.
    EXPECT_TRUE(GetConfigValue(QStringLiteral("Server")).isEmpty()) << "names match exactly";
    EXPECT_TRUE(GetConfigValue(QStringLiteral("login")).isEmpty());
}

TEST_F(ConfigFileTest, PasswordsAreStoredEncipheredAndReadBackPlain)
{
    const QString stored = ConfigPasswordText(QStringLiteral("Pás wörd"));
    EXPECT_NE(stored, QStringLiteral("Pás wörd"));
    // The stored form is uppercase hexadecimal in whole pairs: one or more groups of two digits or
    // letters A–F.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{2})+$")).match(stored).hasMatch());
    EXPECT_EQ(clsEncripta().Desencripta(0, QStringLiteral("chave-de-teste"), stored),
              QStringLiteral("Pás wörd"));
    // An empty password stays empty, so an empty key is written as an empty element.
    EXPECT_EQ(ConfigPasswordText(QString()), QString());

    EnsureConfigFile();
    auto doc = LoadXmlFile(config());
    ASSERT_TRUE(doc);
    doc->SetTagValue(QStringLiteral("password"), stored);
    doc->SetTagValue(QStringLiteral("smtppassword"), ConfigPasswordText(QString()));
    doc->Save(config());
    // The empty enciphered text is saved as a self-closing element.
    EXPECT_TRUE(readFile(config()).contains("<smtppassword/>"));

    LoadConfigValues();
    // LoadConfigValues deciphers the stored text back into the plain password.
    EXPECT_EQ(globals().SqlPassword, QStringLiteral("Pás wörd"));
    EXPECT_EQ(globals().SmtpPassword, QString());
}

TEST_F(ConfigFileTest, LoadConfigValuesFillsEveryField)
{
    writeConfig(
        QStringLiteral("<Configura><tempoverificacao>70000</tempoverificacao><server>srv</server>"
                       "<login>lg</login><password/><tipoligacao>1</tipoligacao>"
                       "<tipoactivacao>2</tipoactivacao><tempoactiva> 30 </tempoactiva>"
                       "<temporecebe>45</temporecebe><ligacao>Ligação</ligacao>"
                       "<actualizaauto>1</actualizaauto><smtpserver>mail</smtpserver>"
                       "<smtplogin>ml</smtplogin><smtpfrom>de@x</smtpfrom><smtpto>para@x</smtpto>"
                       "</Configura>")
            .toUtf8());
    LoadConfigValues();
    const ProgramGlobals &g = globals();
    // 70000 fits TempoVerificacao even though it is above 32767, the int16 limit that TempoActiva
    // uses.
    EXPECT_EQ(g.TempoVerificacao, 70000);
    EXPECT_EQ(g.SqlServer, QStringLiteral("srv"));
    EXPECT_EQ(g.SqlLogin, QStringLiteral("lg"));
    EXPECT_EQ(g.SqlPassword, QString());
    EXPECT_EQ(g.TipoLigacao, 1);
    EXPECT_EQ(g.TipoActivacao, 2);
    // The spaces around " 30 " are trimmed before the number is converted.
    EXPECT_EQ(g.TempoActiva, 30);
    EXPECT_EQ(g.TempoRecebe, 45);
    EXPECT_EQ(g.Ligacao, QStringLiteral("Ligação"));
    EXPECT_TRUE(g.ActualizaAuto);
    EXPECT_EQ(g.SmtpServer, QStringLiteral("mail"));
    EXPECT_EQ(g.SmtpLogin, QStringLiteral("ml"));
    // smtppassword is absent from this file, and a missing key reads as an empty string.
    EXPECT_EQ(g.SmtpPassword, QString()) << "a missing key reads as empty";
    EXPECT_EQ(g.SmtpFrom, QStringLiteral("de@x"));
    EXPECT_EQ(g.SmtpTo, QStringLiteral("para@x"));
    // A file whose values all convert raises no message box.
    EXPECT_TRUE(site.notifier.boxes.isEmpty());
}

TEST_F(ConfigFileTest, UnusableNumbersReadAsMissing)
{
    const struct
    {
        const char *text;
        // The field type is the same int16 as TempoActiva, so "40000" is out of range and reads as
        // 0.
        std::int16_t tempoactiva;
        bool actualizaauto;
        int boxes;
    } cases[] =
        {
            {"", 0, false, 0},      {"abc", 0, false, 0}, {"40000", 0, false, 0},
            {"12.5", 12, false, 1}, {"0", 0, false, 0},   {"1", 1, true, 0},
            {"2", 2, false, 1}, // not a Boolean: the conversion says so
        };
    for (const auto &c : cases) {
        // Boxes are cleared each round, so after the loop first() holds the box from the last
        // case, "2".
        site.notifier.boxes.clear();
        const QString value = QString::fromLatin1(c.text);
        // The same text goes into three keys at once, so each case tests a number key and a
        // Boolean key together.
        writeConfig(QStringLiteral("<Configura><tempoactiva>%1</tempoactiva><actualizaauto>%1"
                                   "</actualizaauto><tempoverificacao>%1</tempoverificacao>"
                                   "</Configura>")
                        .arg(value)
                        .toUtf8());
        LoadConfigValues();
        EXPECT_EQ(globals().TempoActiva, c.tempoactiva) << c.text;
        EXPECT_EQ(globals().ActualizaAuto, c.actualizaauto) << c.text;
        EXPECT_EQ(site.notifier.boxes.size(), c.boxes) << c.text;
    }
    EXPECT_EQ(site.notifier.boxes.first().text,
              QStringLiteral("Esta Função só deve ser utilizada com valores de 1 e 0"));
}

// A permanent-connection interval that is no number of seconds would mean a cycle, and a login
// to the server, every second: the default interval is used and the site is told once.
TEST_F(ConfigFileTest, AnIntervalThatIsNoNumberOfSecondsTakesTheDefault)
{
    const struct
    {
        const char *text;
        std::int32_t seconds;
    } cases[] = {{"tres", 180}, {"x%3", 180}, {"0", 180},  {"-5", 180},
                 {"", 180},     {"90", 90},   {" 45 ", 45}};
    for (const auto &c : cases) {
        site.notifier.log.clear();
        writeConfig(QStringLiteral("<Configura><tempoverificacao>%1</tempoverificacao></Configura>")
                        .arg(QString::fromLatin1(c.text))
                        .toUtf8());
        LoadConfigValues();
        EXPECT_EQ(globals().TempoVerificacao, c.seconds) << c.text;
        // The branch treats 180 as the fallback, so no valid "180" input may be added to the
        // table, or a log line would wrongly be expected.
        if (c.seconds == 180) {
            ASSERT_EQ(site.notifier.log.size(), 1) << c.text;
            // The message quotes the rejected text as it was written, so the site can find it in
            // the file.
            EXPECT_EQ(site.notifier.log.first(),
                      QStringLiteral("O valor \"%1\" da chave \"tempoverificacao\" de Config.xml "
                                     "não é um número de segundos: usado o intervalo por omissão "
                                     "de 180 segundos.")
                          .arg(QString::fromLatin1(c.text)));
        } else {
            EXPECT_TRUE(site.notifier.log.isEmpty()) << c.text;
        }
    }
}

TEST_F(ConfigFileTest, AFileThatCannotBeReadGivesEmptyValues)
{
    // No file was written in this test, so loading fails with a null result.
    EXPECT_EQ(LoadXmlFile(config()), nullptr);
    globals().SqlServer = QStringLiteral("antes");
    globals().TipoActivacao = 5;
    // Values left over from earlier are overwritten with empty text and zero, not kept.
    LoadConfigValues();
    EXPECT_EQ(globals().SqlServer, QString());
    EXPECT_EQ(globals().TipoActivacao, 0);
}

// A file nested past the bound, whatever prefixes or declarations it holds, is one that does not
// read: set aside at start, at once, where one a hundred thousand levels deep once held the start
// for minutes. At the bound it is the operator's file.
TEST_F(ConfigFileTest, AFileNestedPastTheBoundIsSetAsideWhateverItsPrefixes)
{
    // The root, the server's key, and p:a elements below the root down to the depth.
    const auto nested = [](int depth) {
        // For depth d, the root contains server and then a chain of d − 1 nested p:a elements, so
        // the deepest level is d. For example, d = 3 gives Configura > p:a > p:a.
        return "<Configura xmlns:p=\"\"><server>sqlite:</server>"
            + QByteArray("<p:a>").repeated(depth - 1) + QByteArray("</p:a>").repeated(depth - 1)
            + "</Configura>";
    };
    const QByteArray atTheBound = nested(clsMSXML::kDeepestNesting);
    writeConfig(atTheBound);
    // Exactly at the bound, the file is accepted as it is and no .bad is made.
    EXPECT_TRUE(EnsureConfigFile());
    EXPECT_EQ(GetConfigValue(QStringLiteral("server")).toString(), QStringLiteral("sqlite:"));
    EXPECT_FALSE(QFile::exists(config() + QStringLiteral(".bad")));

    for (const int depth : {clsMSXML::kDeepestNesting + 1, 100'000}) {
        SCOPED_TRACE(depth);
        const QByteArray deeper = nested(depth);
        writeConfig(deeper);
        const std::unique_ptr<clsMSXML> read = LoadXmlFile(config());
        // Past the bound, loading still returns a document, but it has no elements, as
        // FindElement("*") shows.
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->FindElement(QStringLiteral("*")).isNull());
        EXPECT_EQ(GetConfigValue(QStringLiteral("server")).toString(), QString());
        // A file that loads as empty counts as unusable, so it is set aside byte for byte and
        // replaced by a complete file.
        EXPECT_FALSE(EnsureConfigFile());
        EXPECT_EQ(readFile(config() + QStringLiteral(".bad")), deeper);
        EXPECT_EQ(keysOf(config()), kCompleteFile);
    }
}

} // namespace
