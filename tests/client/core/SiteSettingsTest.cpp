/*
 * Checks how SiteSettings::Load reads the site settings file: which keys it requires, how it
 * parses lines, what the optional keys default to, and when it refuses the file. Most tests take a
 * SiteFolder for a private folder and rewrite Dravik.ini between cases. They then call loadError,
 * which turns a thrown rt::Error into its description, so that success and each failure can be
 * compared as plain text. The first test instead checks the file the build places in the program
 * folder, by its permission bits and by loading it.
 */
#include "client/core/SiteSettings.h"
#include "BuildFolders.h"
#include "SiteFolder.h"

#include "runtime/RtError.h"

#include <QFileInfo>
#include <filesystem>
#include <gtest/gtest.h>

using namespace testing_support;
using namespace dravik;

namespace {

// The description of the error that loading raises, or "" when it loads.
QString loadError(const QString &path)
{
    // Only rt::Error is caught: any other exception escapes and fails the test, and an empty
    // result stands for a successful load.
    try {
        SiteSettings::Load(path);
    } catch (const rt::Error &e) {
        return e.description();
    }
    return QString();
}

TEST(SiteSettings, TheBuildPlacesACompleteFileReadableByItsUserOnly)
{
    const QString path =
        QString::fromUtf8(BuildFolders::kProgramDir) + QStringLiteral("/Dravik.ini");
    ASSERT_TRUE(QFileInfo::exists(path));
    namespace fs = std::filesystem;
    // The whole permission set is compared, so any extra bit, such as group read or owner execute,
    // fails this expectation.
    EXPECT_EQ(fs::status(path.toStdString()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write)
        << "only the owner may read or write the file";
    EXPECT_EQ(loadError(path), QString());
}

TEST(SiteSettings, ReadsKeysAroundCommentsBlanksAndCarriageReturns)
{
    SiteFolder site;
    // Traced from the expectations: spaces around key and value are trimmed, a value keeps every
    // '=' after the first (k=1), lines starting with '#' or ';' are skipped so the commented
    // FtpUser does not win, and the '\r' before each '\n' is dropped.
    site.writeSiteSettings("# comment\r\n\r\n ChaveCifra = k=1 \r\n; FtpUser=not this\r\n"
                           "FtpUser=u\r\nFtpPassword=p w\r\nFtpHost=h:2121\r\n");
    const SiteSettings s = SiteSettings::Load(site.file(QStringLiteral("Dravik.ini")));
    EXPECT_EQ(s.ChaveCifra, QStringLiteral("k=1"));
    EXPECT_EQ(s.FtpUser, QStringLiteral("u"));
    EXPECT_EQ(s.FtpPassword, QStringLiteral("p w"));
    EXPECT_EQ(s.FtpHost, QStringLiteral("h:2121"));
}

TEST(SiteSettings, AMissingFileOrKeyIsAnErrorNamingTheFileAndTheKeyButNoValue)
{
    SiteFolder site;
    const QString path = site.file(QStringLiteral("Dravik.ini"));
    EXPECT_TRUE(loadError(site.file(QStringLiteral("Outro.ini")))
                    .contains(site.file(QStringLiteral("Outro.ini"))));

    // Each case leaves one required key absent, empty or spelt in other case; lowercase chavecifra
    // counts as absent, so key names are matched with their case.
    const struct
    {
        const char *content;
        const char *key;
    } cases[] = {
        {"FtpUser=u\nFtpPassword=segredo\nChaveCifra=c\n", "FtpHost"},
        {"FtpHost=h\nFtpPassword=segredo\nChaveCifra=c\n", "FtpUser"},
        {"FtpHost=h\nFtpUser=u\nFtpPassword=\nChaveCifra=c\n", "FtpPassword"},
        {"FtpHost=h\nFtpUser=u\nFtpPassword=segredo\n", "ChaveCifra"},
        {"FtpHost=h\nFtpUser=u\nFtpPassword=segredo\nchavecifra=c\n", "ChaveCifra"},
    };
    for (const auto &c : cases) {
        site.writeSiteSettings(c.content);
        const QString error = loadError(path);
        EXPECT_TRUE(error.contains(path)) << c.key;
        EXPECT_TRUE(error.contains(QStringLiteral("\"%1\"").arg(QLatin1String(c.key))))
            << error.toStdString();
        // The password value appears in four of the five files, so this checks that the message
        // never repeats a value it read.
        EXPECT_FALSE(error.contains(QStringLiteral("segredo"))) << c.key;
    }
}

TEST(SiteSettings, SuperUsersAreAnOptionalCommaSeparatedList)
{
    SiteFolder site;
    const QByteArray required = "FtpHost=h\nFtpUser=u\nFtpPassword=p\nChaveCifra=c\n";
    // Items are trimmed of spaces and empty items dropped, but the tab in "\tx" stays; the
    // lowercase key is not matched, so it gives an empty list.
    const struct
    {
        const char *line;
        QStringList users;
    } cases[] = {
        {"", {}},
        {"SuperUtilizadores=\n", {}},
        {"SuperUtilizadores= , ,\n", {}},
        {"SuperUtilizadores=DIROR\n", {"DIROR"}},
        {"SuperUtilizadores = Chefe , ,DIROR,\tx \n", {"Chefe", "DIROR", "\tx"}},
        {"superutilizadores=DIROR\n", {}},
    };
    for (const auto &c : cases) {
        site.writeSiteSettings(required + c.line);
        const SiteSettings s = SiteSettings::Load(site.file(QStringLiteral("Dravik.ini")));
        EXPECT_EQ(s.AccessSuperUsers, c.users) << c.line;
        EXPECT_EQ(s.ChaveCifra, QStringLiteral("c"));
    }
}

TEST(SiteSettings, TheTimeServerIsAPublicOneUnlessTheSiteNamesOneOrNone)
{
    SiteFolder site;
    const QByteArray required = "FtpHost=h\nFtpUser=u\nFtpPassword=p\nChaveCifra=c\n";
    // An absent key gives pool.ntp.org, while a present but empty key gives an empty server,
    // unlike the required keys, where empty is an error.
    const struct
    {
        const char *line;
        QString server;
    } cases[] = {
        {"", "pool.ntp.org"},
        {"ServidorHora=\n", ""},
        {"ServidorHora = hora.loja.pt:1123 \n", "hora.loja.pt:1123"},
    };
    for (const auto &c : cases) {
        site.writeSiteSettings(required + c.line);
        const SiteSettings s = SiteSettings::Load(site.file(QStringLiteral("Dravik.ini")));
        EXPECT_EQ(s.TimeServer, c.server) << c.line;
    }
}

// Each start-up message says what is wrong and what to do, in the program's language.
TEST(SiteSettings, MessagesSayWhatIsWrongAndWhatToDo)
{
    SiteFolder site;
    const QString missing = site.file(QStringLiteral("Outro.ini"));
    // These messages are compared as exact text, so any change of wording must be made here too.
    EXPECT_EQ(loadError(missing),
              "Falta o ficheiro de definições do posto \"" + missing
                  + "\". Crie-o na pasta do programa, legível só pelo seu utilizador, com as "
                    "quatro chaves FtpHost, FtpUser, FtpPassword e ChaveCifra, uma por linha "
                    "na forma chave=valor.");

    const QString path = site.file(QStringLiteral("Dravik.ini"));
    site.writeSiteSettings("FtpHost=\nFtpUser=u\nFtpPassword=p\nChaveCifra=c\n");
    EXPECT_EQ(loadError(path),
              "A chave \"FtpHost\" do ficheiro de definições do posto \"" + path
                  + "\" está vazia: indique o seu valor.");
    // An absent key gets a different message from the empty one just above, though both name the
    // key and the path.
    site.writeSiteSettings("FtpUser=u\nFtpPassword=p\nChaveCifra=c\n");
    EXPECT_EQ(loadError(path),
              "Falta a chave \"FtpHost\" no ficheiro de definições do posto \"" + path + "\".");
}

// The file holds the FTP password and the network key: one that another user may read or
// change is refused, with the file and the fix in the message; one its owner alone may use is
// read.
TEST(SiteSettings, AFileOthersMayReadIsRefused)
{
    SiteFolder site;
    const QString path = site.file(QStringLiteral("Dravik.ini"));
    // ReadOwner alone is accepted; every group or other bit tried here is refused, even ExeGroup,
    // which grants no read.
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    const struct
    {
        QFile::Permissions mode;
        bool refused;
    } cases[] = {
        {owner, false},
        {QFile::ReadOwner, false},
        {owner | QFile::ReadGroup | QFile::ReadOther, true}, // 0644, as umask 022 makes it
        {owner | QFile::ReadGroup, true},
        {owner | QFile::ReadOther, true},
        {owner | QFile::WriteOther, true},
        {owner | QFile::ExeGroup, true},
    };
    for (const auto &c : cases) {
        // The mode is printed in hex in Qt's own bit values, which are not the octal Unix mode.
        SCOPED_TRACE(QString::number(int(c.mode), 16).toStdString());
        // The content is written again before each case sets its own mode.
        site.writeSiteSettings();
        ASSERT_TRUE(QFile::setPermissions(path, c.mode));
        const QString error = loadError(path);
        if (c.refused) {
            EXPECT_EQ(error,
                      "O ficheiro de definições do posto \"" + path
                          + "\" pode ser lido por outros utilizadores: reserve-o ao seu "
                            "dono (chmod 600 \""
                          + path + "\").");
        } else {
            EXPECT_EQ(error, QString());
        }
    }
}

} // namespace
