#include "updater/core/UpdateList.h"
#include "UpdaterTestSupport.h"
#include "support/files/TestFiles.h"
#include "support/ftpserver/FtpTestServer.h"
#include "updater/core/PackageSignature.h"
#include "updater/core/frmGetFileInfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rastel;
using namespace testing_support;

TEST(CompareVersions, PartByPartAsWholeNumbers)
{
    struct Case
    {
        const char *a;
        const char *b;
        int sign;
    };
    const Case cases[] = {
        {"3.0.0.46", "3.0.0.45", 1},
        {"3.0.0.45", "3.0.0.45", 0},
        // Joined digits made these the wrong way round.
        {"3.1.0.0", "3.0.0.45", 1},
        {"1.10.0.0", "2.0.0.0", -1},
        {"1.2.0.10", "1.2.0.9", 1},
        // Missing parts count as 0.
        {"3", "3.0.0.0", 0},
        {"3.0.1", "3.0", 1},
        {"0.0.0.0", "", 0},
        // Blanks around parts, and parts without leading digits.
        {" 3 . 0 . 0 . 46 ", "3.0.0.46", 0},
        {"3.0.0.x", "3.0.0.0", 0},
        {"3.0.0.7b", "3.0.0.7", 0},
        // Parts past the 32-bit range.
        {"1.4294967296", "1.4294967295", 1},
        {"99999999999999999999999", "9223372036854775807", 0},
    };
    for (const Case &c : cases) {
        const int result = CompareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
        const int back = CompareVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a));
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(PublicationDate, DatesAsDayMonthYearOtherTextsUnchanged)
{
    EXPECT_EQ(PublicationDate("2006-12-07"), "07-12-2006");
    EXPECT_EQ(PublicationDate("7-12-2006"), "07-12-2006");
    EXPECT_EQ(PublicationDate("07/12/2006"), "07-12-2006");
    EXPECT_EQ(PublicationDate("brevemente"), "brevemente");
    EXPECT_EQ(PublicationDate(""), "");
    // A text longer than any date (64 characters) is not read at all, whatever its size.
    EXPECT_EQ(PublicationDate(QString(54, u' ') + "2006-12-07"), "07-12-2006");
    EXPECT_EQ(PublicationDate(QString(55, u' ') + "2006-12-07"), QString(55, u' ') + "2006-12-07");
    const QString megabytes = QString(4 * 1024 * 1024, u'1') + QStringLiteral(":1");
    EXPECT_EQ(PublicationDate(megabytes), megabytes);
}

class UpdateListFile : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    UpdateCheck check(const QByteArray &xml, const QString &installed = "3.0.0.45",
                      const QString &program = "Dravik")
    {
        writeFile(path, xml);
        return CheckUpdateList(path, program, installed);
    }
    QTemporaryDir dir;
    QString path = dir.filePath(kUpdateListName);
};

// Each package of the version is bound by name, size and hash; an element that lacks one of
// them binds nothing, so its package is never installed.
TEST_F(UpdateListFile, ThePackagesOfTheVersionWithTheirSizesAndHashes)
{
    const QByteArray hash(64, 'a');
    const UpdateCheck c = check(updateListXml({{"Dravik",
                                                "3.0.0.46",
                                                {{"Dravik.zip", 217, hash},
                                                 {"Zobrint.zip", 5, QByteArray(64, 'B')},
                                                 {"Curto.zip", 5, QByteArray(63, 'a')},
                                                 {"Letras.zip", 5, QByteArray(64, 'g')},
                                                 {"", 5, hash},
                                                 {"Negativo.zip", -1, hash}}}}));
    ASSERT_TRUE(c.update);
    ASSERT_EQ(c.entry.pacotes.size(), 2);
    ASSERT_NE(c.entry.package("Dravik.zip"), nullptr);
    EXPECT_EQ(c.entry.package("Dravik.zip")->tamanho, 217);
    EXPECT_EQ(c.entry.package("Dravik.zip")->sha256, hash);
    EXPECT_EQ(c.entry.package("Zobrint.zip")->sha256, QByteArray(64, 'b'));
    EXPECT_EQ(c.entry.package("dravik.zip"), nullptr);
    EXPECT_EQ(c.entry.package("Curto.zip"), nullptr);
}

// The publishing script writes a list that reads back with each package bound.
TEST_F(UpdateListFile, ThePublishingScriptsListReadsBack)
{
    const SigningKey key;
    ASSERT_TRUE(key.valid());
    ASSERT_TRUE(writePackage(dir.filePath("Dravik.zip"), {{"Dravik", "novo"}}));
    QString output;
    ASSERT_TRUE(
        key.publish(dir.path(), "Dravik", "3.0.0.46", {dir.filePath("Dravik.zip")}, &output))
        << output.toStdString();
    EXPECT_TRUE(output.contains("signed it")) << output.toStdString();
    QString why;
    EXPECT_TRUE(PackageSignature::verify(key.publicKeyPem(), path, path + ".sig", &why))
        << why.toStdString();
    const UpdateCheck c = CheckUpdateList(path, "Dravik", "3.0.0.45");
    ASSERT_TRUE(c.update);
    EXPECT_EQ(c.entry.filever, "3.0.0.46");
    ASSERT_EQ(c.entry.pacotes.size(), 1);
    const UpdatePackage expected = listedPackage(dir.filePath("Dravik.zip"));
    EXPECT_EQ(c.entry.pacotes[0].nome, expected.nome);
    EXPECT_EQ(c.entry.pacotes[0].tamanho, expected.tamanho);
    EXPECT_EQ(c.entry.pacotes[0].sha256, expected.sha256);
    // Names the list could not hold plainly are refused.
    EXPECT_FALSE(key.publish(dir.path(), "Dra\"vik", "3.0.0.46", {dir.filePath("Dravik.zip")}));
    // So is every version but the program's own form, major.minor.0.revision.
    for (const char *version :
         {"3.0.x", "3.0.45", "3.0.0.46.1", "3.0.1.46", "03.0.0.46", "3.0.0.", "3", ""}) {
        EXPECT_FALSE(key.publish(dir.path(), "Dravik", version, {dir.filePath("Dravik.zip")}))
            << version;
    }
    EXPECT_TRUE(key.publish(dir.path(), "Dravik", "3.10.0.0", {dir.filePath("Dravik.zip")}));
}

TEST_F(UpdateListFile, AnnouncesANewerVersionWithTheExactText)
{
    const UpdateCheck c = check(updateListXml({{"Dravik", "3.0.0.46"}}));
    EXPECT_TRUE(c.update);
    EXPECT_EQ(c.announcement,
              "Existe uma actualização programa (DRAVIK) de 07-12-2006 10:30 com a versão "
              "3.0.0.46");
    EXPECT_EQ(c.entry.filesize, 1000);
    EXPECT_EQ(c.entry.descricao, "Cliente de transferências");
    // The local copy goes after every check that read it.
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(UpdateListFile, VersionsDecide)
{
    const QList<std::pair<QString, bool>> cases = {
        {"3.0.0.46", true},  {"3.0.0.45", false}, {"3.1.0.0", true},
        {"2.9.9.99", false}, {"", false},         {"   ", false},
    };
    for (const auto &[published, update] : cases) {
        EXPECT_EQ(check(updateListXml({{"Dravik", published}})).update, update)
            << published.toStdString();
        EXPECT_FALSE(QFile::exists(path));
    }
    EXPECT_TRUE(check(updateListXml({{"Dravik", "1.2.0.10"}}), "1.2.0.9").update);
    EXPECT_EQ(check(updateListXml({{"Dravik", ""}})).entry.filever, "0.0.0.0");
}

// Only the program's own form, major.minor.0.revision with each part in 0..65535 written as
// the program writes it, is compared: "3.0.45.0" would pass for newer than "3.0.0.46", and a
// part past what the version resource holds could never be the installed version; either
// would be installed again at every notice. Anything else is refused, whatever it says.
TEST_F(UpdateListFile, OnlyTheProgramsVersionFormIsCompared)
{
    enum Outcome { Refused, NoUpdate, Update };
    const struct
    {
        const char *published;
        Outcome outcome;
    } cases[] = {
        {"3.0.45.0", Refused},
        {"3.0.0.99999999999999999999999", Refused},
        {"3.0.0.65536", Refused},
        {"3.0.65535.0", Refused},
        {"65536.0.0.0", Refused},
        {"+3.0.0.1", Refused},
        {"3.0.0.+47", Refused},
        {"3.0.0.-1", Refused},
        {"3.0.45", Refused},
        {"3.0.0.46.1", Refused},
        {"4", Refused},
        {"3.0.0.4x", Refused},
        {"3.0..46", Refused},
        {"3.0.0.4 7", Refused},
        // Digits of other scripts are no version digits.
        {"3.0.0.\xd9\xa4\xd9\xa7", Refused},
        // The program never writes a leading zero, nor does the publishing script: a part
        // written otherwise is no part of the program's version.
        {"3.0.0.047", Refused},
        {"3.00.0.47", Refused},
        {"03.0.0.47", Refused},
        {"3.0.00.47", Refused},
        {"3.0.0.46", NoUpdate},
        {"3.0.0.45", NoUpdate},
        {"3.0.0.0", NoUpdate},
        {"3.0.0.47", Update},
        {"3.0.0.65535", Update},
        {"3.1.0.0", Update},
        {"65535.65535.0.65535", Update},
        {" 3 . 0 . 0 . 47 ", Update},
    };
    for (const auto &c : cases) {
        const QString published = QString::fromUtf8(c.published);
        SCOPED_TRACE(published.toStdString());
        const UpdateCheck check = this->check(updateListXml({{"Dravik", published}}), "3.0.0.46");
        EXPECT_EQ(check.update, c.outcome == Update);
        EXPECT_EQ(check.refusal,
                  c.outcome == Refused
                      ? QStringLiteral("A versão %1 da lista de actualizações não tem a forma da "
                                       "versão instalada 3.0.0.46: nada foi instalado")
                            .arg(published)
                      : QString());
        EXPECT_FALSE(QFile::exists(path));
    }
    // Nor is an installed version of another form compared with.
    for (const char *installed : {"3.0.46", "3.0.0.65536", "3.0.0.046", ""}) {
        SCOPED_TRACE(installed);
        const UpdateCheck check = this->check(updateListXml({{"Dravik", "3.0.0.47"}}), installed);
        EXPECT_FALSE(check.update);
        EXPECT_EQ(check.refusal,
                  QStringLiteral("A versão instalada %1 não tem a forma maior.menor.0.revisão: "
                                 "nada foi instalado")
                      .arg(installed));
    }
    // Only the program's own entry counts.
    EXPECT_TRUE(
        check(updateListXml({{"Zobrint", "1.0"}, {"Dravik", "3.0.0.47"}}), "3.0.0.46").update);
}

TEST_F(UpdateListFile, TheFirstEntryOfTheProgramDecides)
{
    // Other programs, a name with blanks and another letter case, then a later entry that
    // would say otherwise.
    const UpdateCheck c = check(
        updateListXml({{"Zobrint", "9.0.0.0"}, {"  dravik ", "3.0.0.40"}, {"Dravik", "3.0.0.99"}}));
    EXPECT_FALSE(c.update);
    EXPECT_EQ(c.entry.filever, "3.0.0.40");
    EXPECT_EQ(c.entry.filename, "  dravik ");

    const UpdateCheck d = check(updateListXml({{" DRAVIK", "3.0.0.50"}, {"Dravik", "1"}}));
    EXPECT_TRUE(d.update);
    EXPECT_TRUE(d.announcement.contains(u"(DRAVIK)"_qs));
    EXPECT_TRUE(d.announcement.endsWith(u"3.0.0.50"_qs));
}

TEST_F(UpdateListFile, MissingAttributesAndBadNumbersReadAsEmpty)
{
    ListEntry bare {"Dravik", "3.0.0.46"};
    bare.filedate = QString();
    bare.filetime = QString();
    bare.descricao = QString();
    bare.filesize = QStringLiteral("muito");
    const UpdateCheck c = check(updateListXml({{"Outro", QString()}, bare}));
    EXPECT_TRUE(c.update);
    EXPECT_EQ(c.entry.filesize, 0);
    EXPECT_EQ(c.announcement,
              "Existe uma actualização programa (DRAVIK) de   com a versão 3.0.0.46");

    ListEntry big {"Dravik", "3.0.0.46"};
    big.filesize = QStringLiteral("99999999999");
    big.filedate = QStringLiteral("Dezembro");
    const UpdateCheck d = check(updateListXml({big}));
    EXPECT_EQ(d.entry.filesize, 0);
    EXPECT_TRUE(d.announcement.contains(u") de Dezembro 10:30 com"_qs));
}

TEST_F(UpdateListFile, NoUpdateFromListsThatSayNothing)
{
    const QList<QByteArray> lists = {
        "isto não é XML <",
        "<actualizacoes/>",
        "<raiz><outra filename=\"Dravik\" filever=\"9.9\"/></raiz>",
        updateListXml({{"DravikTools", "9.0.0.0"}, {"Dravi", "9.0.0.0"}}),
        QByteArray(),
    };
    for (const QByteArray &xml : lists) {
        const UpdateCheck c = check(xml);
        EXPECT_FALSE(c.update) << xml.toStdString();
        EXPECT_TRUE(c.announcement.isEmpty());
        EXPECT_FALSE(QFile::exists(path)) << xml.toStdString();
    }
    // Entries anywhere in the document count, in document order.
    EXPECT_TRUE(
        check("<a><b><aplicacoes filename=\"Dravik\" filever=\"4.0.0.0\"/></b></a>").update);
    // No file at all.
    EXPECT_FALSE(CheckUpdateList(dir.filePath("nenhum.xml"), "Dravik", "1").update);
}

// A list is read only after its signature checks, and at most 4 MiB of it: nested as deep as
// that allows it must not bring the updater down. The list is three levels deep; elements
// nested deeper than 32 levels make it a list that does not read, as a broken one.
TEST_F(UpdateListFile, AListNestedPastReasonReadsAsNoList)
{
    const auto nested = [](int wrappers) {
        QByteArray xml;
        for (int i = 0; i < wrappers; ++i)
            xml += "<a>";
        xml += "<aplicacoes filename=\"Dravik\" filever=\"3.0.0.46\"><pacote nome=\"Dravik.zip\" "
               "tamanho=\"5\" sha256=\""
            + QByteArray(64, 'a') + "\"/></aplicacoes>";
        for (int i = 0; i < wrappers; ++i)
            xml += "</a>";
        return xml;
    };
    // The package at the 32nd level, then at the 33rd.
    const UpdateCheck within = check(nested(30));
    EXPECT_TRUE(within.update);
    EXPECT_EQ(within.entry.pacotes.size(), 1);
    EXPECT_FALSE(check(nested(31)).update);
    EXPECT_FALSE(QFile::exists(path));

    // As deep as the 4 MiB that a list may have allows.
    constexpr qsizetype kListCap = 4 * 1024 * 1024;
    const QByteArray deepest = nested(int((kListCap - nested(0).size()) / 7));
    ASSERT_LE(deepest.size(), kListCap);
    ASSERT_GT(deepest.size(), kListCap - 7);
    const UpdateCheck c = check(deepest);
    EXPECT_FALSE(c.update);
    EXPECT_TRUE(c.refusal.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

// The list is read without namespaces, as the depth is bounded: a prefix nobody declared, or one
// declared empty, once made the bound's pass give up and let the parser read an entry at any
// depth. Whatever the prefixes, the package at the 32nd level reads and at the 33rd does not.
TEST_F(UpdateListFile, TheDepthBoundHoldsWhateverPrefixesOrNamespaces)
{
    const QByteArray entry = "<aplicacoes filename=\"Dravik\" filever=\"3.0.0.46\"><pacote "
                             "nome=\"Dravik.zip\" tamanho=\"5\" sha256=\""
        + QByteArray(64, 'a') + "\"/></aplicacoes>";
    const struct
    {
        const char *what;
        QByteArray root; // the outermost wrapper's start tag
        QByteArray wrapper; // the start tag of each wrapper below it
        QByteArray end; // the end tag of each wrapper
    } forms[] = {
        {"an undeclared prefix", "<p:d>", "<p:d>", "</p:d>"},
        {"a prefix declared empty", "<p:d xmlns:p=\"\">", "<p:d>", "</p:d>"},
        {"a default namespace", "<d xmlns=\"urn:rastel\">", "<d>", "</d>"},
        {"a declared prefix", "<p:d xmlns:p=\"urn:rastel\">", "<p:d>", "</p:d>"},
        {"an undeclared prefix on an attribute", "<d p:n=\"1\">", "<d p:n=\"1\">", "</d>"},
    };
    for (const auto &form : forms) {
        SCOPED_TRACE(form.what);
        const auto nested = [&](int wrappers) {
            return form.root + form.wrapper.repeated(wrappers - 1) + entry
                + form.end.repeated(wrappers);
        };
        // The package at the 32nd level, then at the 33rd; then deeper than any.
        const UpdateCheck within = check(nested(30));
        EXPECT_TRUE(within.update);
        EXPECT_EQ(within.entry.pacotes.size(), 1);
        EXPECT_FALSE(check(nested(31)).update);
        EXPECT_FALSE(check(nested(100'000)).update);
        EXPECT_FALSE(QFile::exists(path));
    }
}

class RemoteSizeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { server = std::make_unique<FtpTestServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override { ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString(); }

    static std::unique_ptr<FtpTestServer> server;
};

std::unique_ptr<FtpTestServer> RemoteSizeTest::server;

TEST_F(RemoteSizeTest, SizesFromTheServersListingWithoutRegardToCaseOrBlanks)
{
    const QDir folder(downloadsOf(*server));
    writeFile(folder.filePath("Dravik.zip"), patterned(2560));
    writeFile(folder.filePath(" zobrint.ZIP "), patterned(1536));
    writeFile(folder.filePath("semponto"), patterned(7));
    writeFile(folder.filePath("vazio.zip"));

    frmGetFileInfo info(accountOf(*server));
    EXPECT_EQ(info.GetFileLen("DRAVIK.ZIP"), 2560);
    EXPECT_EQ(info.GetFileLen("Zobrint.zip"), 1536);
    EXPECT_EQ(info.GetFileLen("  dravik.zip"), 2560);
    EXPECT_EQ(info.GetFileLen("semponto"), 7);
    EXPECT_EQ(info.GetFileLen("vazio.zip"), 0);
    // A name that the listing lacks is 0, not the size asked before.
    EXPECT_EQ(info.GetFileLen("Dravik.zip"), 2560);
    EXPECT_EQ(info.GetFileLen("Falta.zip"), 0);
}

TEST_F(RemoteSizeTest, AServerThatCannotBeReachedGivesZero)
{
    writeFile(QDir(downloadsOf(*server)).filePath("Dravik.zip"), patterned(100));
    rastel::UpdaterSettings wrong = accountOf(*server);
    wrong.PasswordActualizacoes += "x";
    frmGetFileInfo denied(wrong);
    EXPECT_EQ(denied.GetFileLen("Dravik.zip"), 0);

    rastel::UpdaterSettings noFolder = accountOf(*server);
    noFolder.PastaDownloads = "/nao-existe";
    EXPECT_EQ(frmGetFileInfo(noFolder).GetFileLen("Dravik.zip"), 0);
}
