/*
 * Tests TransferPackage, which turns an outbox row into an enciphered zip package and unpacks
 * received packages. The fixture registers the scripted database "xfer", connects to it, and
 * points TMPDIR at a sandbox so every package's private folder lies there; TearDown undoes each
 * step. build() makes a one-row result table from a ScriptedRow, with its content enciphered under
 * Key. It reads the row through Recordset and OutgoingRow::Read, then calls FromOutgoingRow.
 * received() makes a reader's package and copies a file into its PackagePath. Reader tests call
 * Unpack first, then ReadText or Attachments, then DecipherAttachments. Many cases end by checking
 * that the sandbox holds nothing.
 */
#include "client/transfer/TransferPackage.h"
#include "ciphers/clsEncripta.h"
#include "client/transfer/TransferHeader.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/zip/ZipArchive.h"
#include "runtime/CodePage1252.h"
#include "runtime/RtError.h"
#include "support/TestDoubles.h"
#include "support/files/TestFiles.h"
#include "support/program/ProgramState.h"
#include "support/scripteddb/ScriptedDatabase.h"
#include "support/sitedb/SiteDatabase.h"
#include "support/zip/RawZip.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ciphers;
using namespace dravik;

namespace {

// Writer and reader share this key; a package built under it only reads back under it.
const QString Key = QStringLiteral("chave de teste");
// build() appends a distinct Where clause to this prefix on every call.
const QString Query = QStringLiteral("Select * from FicheirosEnviar");

// An outbox row as the scripted database answers it.
struct ScriptedRow
{
    rt::Variant NumRegisto = rt::Variant(42);
    QString Emissor = "0012";
    QString Receptor = "0034";
    QString Tipo = "0101";
    rt::Variant Contribuinte = rt::Variant("501234567");
    // Starts with "0012", which the header takes as field 0. The non-ASCII letters and the euro
    // sign must come back unchanged through ciphering and packing.
    QString Conteudo = "0012Factura 17\r\nsegunda linha çã€";
    // Module 7 reappears as the header's fourth field.
    rt::Variant Modulo = rt::Variant(7);
    // A Null name leaves its attachment out, even when the bytes are set.
    rt::Variant NomeFicheiro1 = rt::Variant::null();
    QByteArray Anexo1;
    rt::Variant NomeFicheiro2 = rt::Variant::null();
    QByteArray Anexo2;
    // Only requests use this column, to keep their earlier name.
    rt::Variant EnviadaNomeFicheiro = rt::Variant::null();
};

// A request on the system channel from the given taxpayer number.
ScriptedRow requestRow(const rt::Variant &contribuinte)
{
    // System code "0000" at both ends and type 9000 make the row a request.
    ScriptedRow row;
    row.Emissor = row.Receptor = "0000";
    row.Tipo = "9000";
    row.Contribuinte = contribuinte;
    // The other fields keep ScriptedRow's defaults, so the content still starts with "0012".
    return row;
}

using testing_support::patterned;
using testing_support::readFile;

// Every file and link under the folder, hidden ones included.
QStringList everythingUnder(const QString &folder)
{
    // Directories are skipped unless they are links, so an empty leftover folder is not listed.
    // Only files and links count.
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!info.isDir() || info.isSymLink())
            found.append(info.filePath());
    }
    return found;
}

using Entry = testing_support::RawZipEntry;

class TransferPackageTest : public testing_support::ProgramStateTest
{
protected:
    void SetUp() override
    {
        // Registered before Open, because the connection string names "scripted:xfer".
        testing_support::ScriptedDatabase::registerDatabase("xfer", db);
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(sandbox.isValid());
        // Packages make their private folders under the sandbox.
        oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(sandbox.path()));
        connection.Open("Provider=SQLOLEDB.1;User ID=sa;Initial Catalog=Parlow;"
                        "Data Source=scripted:xfer",
                        QString(), "pw");
    }
    void TearDown() override
    {
        connection.Close();
        qputenv("TMPDIR", oldTmp);
        testing_support::ScriptedDatabase::unregisterDatabase("xfer");
    }

    std::unique_ptr<TransferPackage> build(const ScriptedRow &r)
    {
        ado::ResultTable t;
        t.hasColumns = true;
        // Names, types and each row's values must stay in the same column order.
        t.names = QStringList {"NumRegisto",   "Emissor",       "Receptor", "Tipo",
                               "Contribuinte", "Conteudo",      "Modulo",   "NomeFicheiro1",
                               "Anexo1",       "NomeFicheiro2", "Anexo2",   "EnviadaNomeFicheiro"};
        t.types = {ado::adNumeric,       ado::adVarChar,     ado::adVarChar,       ado::adVarChar,
                   ado::adVarChar,       ado::adLongVarChar, ado::adInteger,       ado::adVarChar,
                   ado::adLongVarBinary, ado::adVarChar,     ado::adLongVarBinary, ado::adVarChar};
        // A null QByteArray becomes a Null column, while an empty non-null one becomes zero-length
        // bytes.
        const auto blob = [](const QByteArray &b) {
            return b.isNull() ? rt::Variant::null() : rt::Variant::fromBytes(b);
        };
        // The content is stored enciphered with mode 0, as the reader side expects outbox content.
        t.rows = {{r.NumRegisto, rt::Variant(r.Emissor), rt::Variant(r.Receptor),
                   rt::Variant(r.Tipo), r.Contribuinte,
                   rt::Variant(cifra.Encripta(0, Key, r.Conteudo)), r.Modulo, r.NomeFicheiro1,
                   blob(r.Anexo1), r.NomeFicheiro2, blob(r.Anexo2), r.EnviadaNomeFicheiro}};
        testing_support::ScriptedDatabase::Answer answer;
        answer.results = {t};
        // One statement text per row, as the stand-in answers the first rule that matches.
        const QString query = Query + QStringLiteral(" Where NumRegisto>=%1").arg(++queries);
        db->on(query, answer);
        ado::Recordset rs;
        rs.Open(query, connection, ado::adOpenDynamic, ado::adLockOptimistic);
        // FromOutgoingRow throws rt::Error for rows it refuses, and then leaves nothing in the
        // sandbox.
        const OutgoingRow outgoing = OutgoingRow::Read(rs);
        return TransferPackage::FromOutgoingRow(
            outgoing, TransferPackage::OutgoingContent(outgoing, cifra, Key), cifra, Key);
    }

    // A reader's package holding a copy of the given package file.
    std::unique_ptr<TransferPackage> received(const QString &name, const QString &file)
    {
        // The constructor checks the name and creates the private folder; the copy lands at its
        // PackagePath.
        auto p = std::make_unique<TransferPackage>(name);
        EXPECT_TRUE(QFile::copy(file, p->PackagePath()));
        return p;
    }

    // "unzip -Z1" prints one entry name per line. The listing proves that a common zip tool reads
    // the package.
    static QStringList zipToolListing(const QString &path)
    {
        QProcess unzip;
        unzip.start("unzip", {"-Z1", path});
        // Waits up to ten seconds; the exit code must be 0.
        EXPECT_TRUE(unzip.waitForFinished(10000));
        EXPECT_EQ(unzip.exitCode(), 0);
        return QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    // The fixture keeps this handle so build() can add answers after registration.
    std::shared_ptr<testing_support::ScriptedDatabase> db =
        std::make_shared<testing_support::ScriptedDatabase>();
    ado::Connection connection;
    clsEncripta cifra;
    // work holds hand-made archives outside the sandbox, so they never show in sandbox listings.
    QTemporaryDir work;
    QTemporaryDir sandbox;
    QByteArray oldTmp;
    int queries = 0;
    testing_support::RecordingNotifier notifier;
    // Declared after notifier, so notifier is built first and outlives this scope object.
    rt::ScopedNotifier scopedNotifier {&notifier};
};

TEST_F(TransferPackageTest, WhatTheWriterPacksTheReaderGivesBackExactly)
{
    ScriptedRow row;
    row.NomeFicheiro1 = rt::Variant("fatura 17.pdf");
    row.Anexo1 = patterned(40000, 1); // several pieces of the column
    row.NomeFicheiro2 = rt::Variant("notas.txt");
    row.Anexo2 = patterned(100, 2);
    const auto sent = build(row);
    const QString base = "E0012R0034T0101N000000000042";
    // Row number 42 is padded to twelve digits; the taxpayer number is not used for type 0101.
    EXPECT_EQ(sent->Name().Name(), base + ".plw");

    // The standard tool opens it, entries in the order text file, first, second attachment.
    EXPECT_EQ(zipToolListing(sent->PackagePath()),
              QStringList({base + ".txt", "fatura 17.pdf", "notas.txt"}));

    const auto got = received(sent->Name().Name(), sent->PackagePath());
    got->Unpack();
    const QString text = got->ReadText(cifra, Key);
    // The header carries field 0 "0012" from the content, the row's taxpayer, "0" and module 7.
    EXPECT_EQ(text, "0012|501234567|0|7\r\n" + row.Conteudo);
    const TransferHeader header = TransferHeader::Read(text);
    EXPECT_EQ(header.Body, row.Conteudo);
    // The first check passes by code with any taxpayer, and the second by taxpayer with another
    // code.
    EXPECT_TRUE(header.IsValidFor("0012", "x"));
    EXPECT_TRUE(header.IsValidFor("0099", "501234567"));

    const QList<TransferAttachment> attachments = got->Attachments();
    ASSERT_EQ(attachments.size(), 2);
    EXPECT_EQ(attachments[0].Nome, "fatura 17.pdf");
    EXPECT_EQ(attachments[1].Nome, "notas.txt");
    // Attachments travel enciphered.
    EXPECT_NE(readFile(attachments[0].Caminho), row.Anexo1);
    got->DecipherAttachments(cifra, Key);
    // DecipherAttachments rewrites each file in place at its Caminho.
    EXPECT_EQ(readFile(attachments[0].Caminho), row.Anexo1);
    EXPECT_EQ(readFile(attachments[1].Caminho), row.Anexo2);
}

TEST_F(TransferPackageTest, TheMostCompressibleDocumentASenderMakesStillUnpacks)
{
    // A long text of one letter and an attachment of zeros: enciphered, neither shrinks much.
    ScriptedRow row;
    // 2 MiB of content and 3 MiB of zeros check that the reader's unpack limits accept the
    // sender's own output.
    row.Conteudo = "0012" + QString(2 * 1024 * 1024, u'a');
    row.NomeFicheiro1 = rt::Variant("zeros.bin");
    row.Anexo1 = QByteArray(3 * 1024 * 1024, '\0');
    const auto sent = build(row);
    const auto got = received(sent->Name().Name(), sent->PackagePath());
    got->Unpack();
    EXPECT_EQ(TransferHeader::Read(got->ReadText(cifra, Key)).Body, row.Conteudo);
    got->DecipherAttachments(cifra, Key);
    EXPECT_EQ(readFile(got->Attachments().value(0).Caminho), row.Anexo1);
}

TEST_F(TransferPackageTest, PacksARowOfARealOutboxTable)
{
    // A real outbox table replaces the scripted answer, so column types come from the database
    // itself.
    testing_support::SiteDatabase site(true);
    testing_support::OutboxRow row;
    row.Conteudo = cifra.Encripta(0, Key, "0101Encomenda\r\n3 caixas");
    row.NomeFicheiro2 = "guia.pdf";
    row.Anexo2 = patterned(70000, 9);
    // The returned row number becomes the name's number field.
    const int numero = site.addOutboxRow(row);
    const auto c = site.connect();
    ado::Recordset rs;
    rs.Open(
        "Select * from FicheirosEnviar With (RowLock) where Enviada='N' Order By NumRegisto Asc",
        *c, ado::adOpenDynamic, ado::adLockOptimistic);
    const OutgoingRow outgoing = OutgoingRow::Read(rs);
    const auto sent = TransferPackage::FromOutgoingRow(
        outgoing, TransferPackage::OutgoingContent(outgoing, cifra, Key), cifra, Key);
    // The emitter, receiver and type fields in the expected name are the OutboxRow defaults.
    EXPECT_EQ(sent->Name().Name(),
              QStringLiteral("E0101R0202T0001N%1.plw").arg(numero, 12, 10, QChar('0')));

    const auto got = received(sent->Name().Name(), sent->PackagePath());
    got->Unpack();
    // Taxpayer 500100200 and module 1 are that row's values as written to the header.
    EXPECT_EQ(got->ReadText(cifra, Key), "0101|500100200|0|1\r\n0101Encomenda\r\n3 caixas");
    const QList<TransferAttachment> attachments = got->Attachments();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].Nome, "guia.pdf");
    got->DecipherAttachments(cifra, Key);
    EXPECT_EQ(readFile(attachments[0].Caminho), row.Anexo2);
}

TEST_F(TransferPackageTest, AttachmentsTravelOnlyWhenTheirNameIsSet)
{
    struct Case
    {
        rt::Variant nome1;
        rt::Variant nome2;
        QStringList entries; // after the text file
        int source; // the column the reader's first attachment comes from
    };
    // Null and "" both count as unset, and a name shorter than a typical extension still travels.
    const Case cases[] = {
        {rt::Variant::null(), rt::Variant(""), {}, 0},
        {rt::Variant(""), rt::Variant("segundo.bin"), {"segundo.bin"}, 2},
        {rt::Variant("a.b"), rt::Variant::null(), {"a.b"}, 1}, // shorter than an extension
    };
    for (const Case &c : cases) {
        ScriptedRow row;
        row.NomeFicheiro1 = c.nome1;
        // Both attachments always have bytes, so only the name decides whether an entry appears.
        row.Anexo1 = patterned(10, 3); // present but unnamed: never read
        row.NomeFicheiro2 = c.nome2;
        row.Anexo2 = patterned(20, 4);
        const auto sent = build(row);
        EXPECT_EQ(zipToolListing(sent->PackagePath()),
                  QStringList {sent->Name().TextFileName()} + c.entries);
        const auto got = received(sent->Name().Name(), sent->PackagePath());
        got->Unpack();
        const QList<TransferAttachment> attachments = got->Attachments();
        ASSERT_EQ(attachments.size(), c.entries.size());
        if (!attachments.isEmpty()) {
            // The only attachment is the reader's first one.
            got->DecipherAttachments(cifra, Key);
            // source says which column's bytes the single attachment must hold.
            EXPECT_EQ(readFile(attachments[0].Caminho), c.source == 1 ? row.Anexo1 : row.Anexo2);
        }
    }
}

// A row whose attachment no receiver would take under its name is refused before anything is
// built; every name that passes comes back through the reader as that row's attachment.
TEST_F(TransferPackageTest, AnAttachmentNamedLikeItsPackageIsRefusedBeforeItTravels)
{
    const struct
    {
        const char *nome;
        bool refused;
    } cases[] = {
        {"E0012R0034T0101N000000000042.pdf", true},
        {"E0012R0034T0101N000000000042.PLW", true},
        {"E0012R0034T0101N000000000042.txt", true},
        {"E0012R0034T0101N000000000042.docx", false},
        {"E0012R0034T0101N000000000041.pdf", false},
        {"e0012R0034T0101N000000000042.pdf", false},
        {"42.pdf", false},
    };
    for (const auto &c : cases) {
        const QString nome = QString::fromLatin1(c.nome);
        ScriptedRow row;
        row.NomeFicheiro2 = rt::Variant(nome);
        row.Anexo2 = patterned(40, 9);
        // The row is built by hand so Refusal can be checked without the database.
        OutgoingRow outgoing;
        outgoing.NumRegisto = row.NumRegisto.toString();
        outgoing.Emissor = row.Emissor;
        outgoing.Receptor = row.Receptor;
        outgoing.Tipo = row.Tipo;
        outgoing.Contribuinte = row.Contribuinte.toString();
        // Index 1 is the second attachment's name, matching NomeFicheiro2 above.
        outgoing.NomeFicheiro[1] = nome;
        // Refusal gives an empty string to accept, or otherwise a text that names the offending
        // attachment.
        const QString refusal = TransferPackage::Refusal(outgoing, row.Conteudo);
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << c.nome;
        if (c.refused) {
            EXPECT_TRUE(refusal.contains(nome)) << refusal.toStdString();
            // Built all the same, the package is abandoned: nothing of it could reach a server.
            EXPECT_THROW(build(row), rt::Error) << c.nome;
            EXPECT_EQ(everythingUnder(sandbox.path()), QStringList()) << c.nome;
            continue;
        }
        const auto sent = build(row);
        const auto got = received(sent->Name().Name(), sent->PackagePath());
        got->Unpack();
        const QList<TransferAttachment> attachments = got->Attachments();
        ASSERT_EQ(attachments.size(), 1) << c.nome;
        EXPECT_EQ(attachments[0].Nome, nome);
        EXPECT_TRUE(got->DroppedEntries().isEmpty());
        got->DecipherAttachments(cifra, Key);
        EXPECT_EQ(readFile(attachments[0].Caminho), row.Anexo2);
    }
}

TEST_F(TransferPackageTest, RequestsAreNamedByTaxpayerNumberAndRandomDigits)
{
    testing_support::SequenceRandom random({0x20000000u});
    const rt::ScopedRandom scoped(&random);
    ScriptedRow row = requestRow(rt::Variant("5012345"));
    // 0x20000000 gives "125", and "5012345" is padded to "005012345".
    EXPECT_EQ(build(row)->Name().Name(), "E0000R0000T9000N005012345125.plw");
    // A Null taxpayer number adds nothing to the name or the header.
    row.Contribuinte = rt::Variant::null();
    const auto sent = build(row);
    // With a Null taxpayer the nine digits are all zeros.
    EXPECT_EQ(sent->Name().Name(), "E0000R0000T9000N000000000125.plw");
    const auto got = received(sent->Name().Name(), sent->PackagePath());
    got->Unpack();
    // Field 0 "0012" comes from the content, not from the request's "0000" codes; the taxpayer
    // field is empty.
    EXPECT_TRUE(got->ReadText(cifra, Key).startsWith("0012||0|7\r\n"));
}

// A request keeps the name it was first sent under; a name that is not one of its own is not
// taken over.
TEST_F(TransferPackageTest, ARequestSentAgainKeepsItsName)
{
    testing_support::SequenceRandom random({0x20000000u});
    const rt::ScopedRandom scoped(&random);
    ScriptedRow row = requestRow(rt::Variant("501234567"));
    const struct
    {
        const char *earlier;
        const char *name;
    } cases[] = {
        {"E0000R0000T9000N501234567987.plw", "E0000R0000T9000N501234567987.plw"},
        {"E0000R0000T9000N501234568987.plw", "E0000R0000T9000N501234567125.plw"},
        {"E0000R0000T9000N50123456798x.plw", "E0000R0000T9000N501234567125.plw"},
        {"E0012R0000T9000N501234567987.plw", "E0000R0000T9000N501234567125.plw"},
        {"", "E0000R0000T9000N501234567125.plw"},
    };
    for (const auto &c : cases) {
        row.EnviadaNomeFicheiro = rt::Variant(QString::fromLatin1(c.earlier));
        EXPECT_EQ(build(row)->Name().Name(), c.name) << c.earlier;
    }
    // Other types are named by their row's number whatever the column holds.
    row.Tipo = "9001";
    row.NumRegisto = rt::Variant(42);
    row.EnviadaNomeFicheiro = rt::Variant("E0000R0000T9001N501234567987.plw");
    EXPECT_EQ(build(row)->Name().Name(), "E0000R0000T9001N000000000042.plw");
}

TEST_F(TransferPackageTest, EachPackageHasItsOwnFolderRemovedWithIt)
{
    auto first = build(ScriptedRow());
    const auto second = build(ScriptedRow());
    // Same row, same name: only the private folder tells the two packages apart.
    EXPECT_EQ(first->Name().Name(), second->Name().Name());
    EXPECT_NE(first->PackagePath(), second->PackagePath());
    EXPECT_TRUE(QFileInfo(first->PackagePath()).absolutePath().startsWith(sandbox.path() + '/'));
    const QString folder = QFileInfo(first->PackagePath()).absolutePath();
    EXPECT_TRUE(QFileInfo::exists(first->PackagePath()));
    EXPECT_TRUE(QFileInfo::exists(second->PackagePath()));
    // Deleting the second file must not touch the first, so the folders really are separate.
    ASSERT_TRUE(QFile::remove(second->PackagePath())); // the later one is untouched by the first
    EXPECT_TRUE(QFileInfo::exists(first->PackagePath()));
    // Destroying the package removes its whole folder, not just the file.
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(TransferPackageTest, BadNamesAbandonThePackageAndLeaveNothing)
{
    struct Case
    {
        const char *why;
        QString emissor;
        QString nome1;
        QString nome2;
        int error;
    };
    // Each case makes the build fail with error 52, and the check after the catch requires the
    // sandbox to be empty again.
    const Case cases[] = {
        {"sender with a folder part", "../00", "a.bin", "", 52},
        {"attachment outside the folder", "0012", "../../a.bin", "", 52},
        {"attachment in place of the text file", "0012", "E0012R0034T0101N000000000042.txt", "",
         52},
        {"two attachments of one name", "0012", "a.bin", "a.bin", 52},
    };
    for (const Case &c : cases) {
        ScriptedRow row;
        row.Emissor = c.emissor;
        row.NomeFicheiro1 = rt::Variant(c.nome1);
        row.Anexo1 = patterned(30, 7);
        // An empty second name is stored as Null, so only the duplicate case sends two names.
        row.NomeFicheiro2 = c.nome2.isEmpty() ? rt::Variant::null() : rt::Variant(c.nome2);
        row.Anexo2 = patterned(30, 8);
        try {
            build(row);
            ADD_FAILURE() << c.why;
        } catch (const rt::Error &e) {
            EXPECT_EQ(e.number(), c.error) << c.why;
        }
        EXPECT_EQ(everythingUnder(sandbox.path()), QStringList()) << c.why;
    }
}

TEST_F(TransferPackageTest, HostileArchivesNeverWriteOutsideThePrivateFolder)
{
    const QString name = "E0012R0034T0101N000000000042.plw";
    const QByteArray textName = "E0012R0034T0101N000000000042.txt";
    // Half of a valid package is chopped off, so the central directory is gone.
    QByteArray truncated = readFile(build(ScriptedRow())->PackagePath());
    truncated.chop(truncated.size() / 2);

    struct Case
    {
        const char *why;
        QList<Entry> entries; // empty: the truncated package
        bool ok;
        QStringList attachments;
        QByteArray firstContent;
    };
    const QList<Case> cases = {
        {"folder parts, absolute and drive names",
         {{textName, "t"},
          {"../../evil.txt", "1"},
          {"/etc/abs.txt", "2"},
          {"C:\\win\\drive.txt", "3"}},
         true,
         {"evil.txt", "abs.txt"},
         "1"},
        // An entry that cannot be extracted under its name refuses the whole package: its
        // document is never stored without it.
        {"a name that is no file", {{"ok.bin", "0"}, {"sub/../..", "4"}}, false, {}, {}},
        {"links", {{"link.txt", "/etc/passwd", true}, {"ok.bin", "5"}}, false, {}, {}},
        {"repeated names", {{"a.bin", "first"}, {"dir/a.bin", "second"}}, false, {}, {}},
        {"zip bomb", {{"bomb.bin", QByteArray(65 * 1024 * 1024, '\0')}}, false, {}, {}},
        // A few kilobytes that unpack to megabytes: no sender's package does that.
        {"deflated zeros", {{"zeros.bin", QByteArray(8 * 1024 * 1024, '\0')}}, false, {}, {}},
        {"truncated archive", {}, false, {}, {}},
    };
    for (const Case &c : cases) {
        const QString zipPath = work.filePath("hostile.zip");
        if (c.entries.isEmpty()) {
            QFile f(zipPath);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(truncated);
        } else {
            ASSERT_TRUE(testing_support::writeRawZip(zipPath, c.entries)) << c.why;
        }
        {
            const auto got = received(name, zipPath);
            const QString folder = QFileInfo(got->PackagePath()).absolutePath() + '/';
            bool ok = true;
            try {
                got->Unpack();
            } catch (const rt::Error &e) {
                ok = false;
                // The package is at fault, not the disk: the receiver need not fetch it again.
                EXPECT_EQ(e.number(), rt::ErrInvalidFileFormat) << c.why;
                // IsDamage tells a faulty package apart from a local failure.
                EXPECT_TRUE(TransferPackage::IsDamage(e)) << c.why;
            }
            EXPECT_EQ(ok, c.ok) << c.why;
            QStringList names;
            for (const TransferAttachment &a : got->Attachments())
                names.append(a.Nome);
            EXPECT_EQ(names, c.attachments) << c.why;
            if (!c.attachments.isEmpty()) {
                EXPECT_EQ(readFile(got->Attachments()[0].Caminho), c.firstContent) << c.why;
            }
            const QStringList files = everythingUnder(sandbox.path());
            // Every file left must lie in this package's folder and be no link.
            for (const QString &f : files) {
                EXPECT_TRUE(f.startsWith(folder)) << c.why << ": " << f.toStdString();
                EXPECT_FALSE(QFileInfo(f).isSymLink()) << c.why << ": " << f.toStdString();
            }
            // A refused archive leaves only the package file itself.
            if (!c.ok) {
                EXPECT_EQ(files, QStringList {got->PackagePath()}) << c.why;
            }
        }
        // With the package gone, nothing of it may remain in the sandbox.
        EXPECT_EQ(everythingUnder(sandbox.path()), QStringList()) << c.why;
    }
}

// Names another sender may write, which only the extraction's own list keeps apart. An entry
// named like the package is no attachment, and past two attachments the rest are left out:
// each entry no document keeps is named.
TEST_F(TransferPackageTest, AttachmentsKeepTheExactNamesTheyWereExtractedUnder)
{
    const QString name = "E0012R0034T0101N000000000042.plw";
    const QByteArray textName = "E0012R0034T0101N000000000042.txt";
    const struct
    {
        QList<Entry> entries;
        QStringList attachments;
        QStringList dropped;
    } cases[] = {
        {{{textName, "t"}, {"notas.pdf ", "1"}, {"notas.pdf", "2"}},
         {"notas.pdf ", "notas.pdf"},
         {}},
        {{{textName, "t"}, {"a|b", "1"}, {"a", "2"}, {"b", "3"}}, {"a|b", "a"}, {"b"}},
        {{{" notas.pdf", "1"}, {textName, "t"}}, {" notas.pdf"}, {}},
        {{{textName, "t"}, {"E0012R0034T0101N000000000042.pdf", "p"}, {"42.txt", "1"}},
         {"42.txt"},
         {"E0012R0034T0101N000000000042.pdf"}},
        {{{"a.pdf", "1"}, {textName, "t"}, {"b.pdf", "2"}, {"c.pdf", "3"}, {"d.pdf", "4"}},
         {"a.pdf", "b.pdf"},
         {"c.pdf", "d.pdf"}},
    };
    for (const auto &c : cases) {
        const QString zipPath = work.filePath("names.zip");
        ASSERT_TRUE(testing_support::writeRawZip(zipPath, c.entries));
        const auto got = received(name, zipPath);
        got->Unpack();
        QStringList names;
        for (const TransferAttachment &a : got->Attachments()) {
            names.append(a.Nome);
            EXPECT_TRUE(QFileInfo::exists(a.Caminho)) << a.Caminho.toStdString();
        }
        EXPECT_EQ(names, c.attachments);
        EXPECT_EQ(got->DroppedEntries(), c.dropped);
        // Each case's first attachment holds "1".
        EXPECT_EQ(readFile(got->Attachments()[0].Caminho), "1");
    }
}

TEST_F(TransferPackageTest, AnAttachmentThatDoesNotDecipherFailsThePackage)
{
    const QString name = "E0012R0034T0101N000000000042.plw";
    const QString zipPath = work.filePath("clear.zip");
    ASSERT_TRUE(testing_support::writeRawZip(
        zipPath,
        {{"E0012R0034T0101N000000000042.txt", cifra.Encripta(0, Key, "0012|5|0|1\r\nx").toLatin1()},
         {"claro.bin", "12345"}}));
    const auto got = received(name, zipPath);
    got->Unpack();
    ASSERT_EQ(got->Attachments().size(), 1);
    try {
        got->DecipherAttachments(cifra, Key);
        ADD_FAILURE();
    } catch (const rt::Error &e) {
        EXPECT_EQ(e.number(), rt::ErrInvalidFileFormat);
        // The error names the entry that fails to decipher.
        EXPECT_TRUE(e.description().contains("claro.bin"));
    }
    // The failed attachment is left as it was unpacked.
    EXPECT_EQ(readFile(got->Attachments()[0].Caminho), "12345");
}

TEST_F(TransferPackageTest, ReaderNamesMustBePlainFileNames)
{
    for (const QString &name :
         {QStringLiteral("../E0012R0034T0101N000000000042.plw"), QStringLiteral("/tmp/x.plw"),
          QStringLiteral(".plw"), QString(), QString(300, 'E') + QStringLiteral(".plw")}) {
        try {
            TransferPackage p(name);
            ADD_FAILURE() << name.toStdString();
        } catch (const rt::Error &e) {
            EXPECT_EQ(e.number(), 52);
        }
    }
    // A refused name creates no folder.
    EXPECT_EQ(everythingUnder(sandbox.path()), QStringList());
}

} // namespace

namespace {

// A name starting with ":" is a plain file name here; calls like QDir::filePath take it for a
// resource path and give nothing.
TEST_F(TransferPackageTest, NamesStartingWithAColonAreFilesOfThePackagesFolder)
{
    const TransferPackage plain(":x.plw");
    EXPECT_TRUE(plain.PackagePath().endsWith("/:x.plw")) << plain.PackagePath().toStdString();
    EXPECT_TRUE(plain.PackagePath().startsWith(sandbox.path()));

    // A package from a sender that let such an attachment name through.
    const QString base = "E0012R0034T0101N000000000042";
    const QString texto = work.filePath(base + ".txt");
    QFile t(texto);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    // The text file is written as CP1252 bytes of the enciphered text.
    t.write(rt::toCp1252(cifra.Encripta(0, Key, "0012|501234567|0|7\r\ncorpo")));
    t.close();
    const QString anexo = work.path() + "/:nota.pdf";
    const QByteArray conteudo = patterned(3000, 9);
    QFile a(anexo);
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.write(conteudo);
    a.close();
    // Mode 2 enciphers the attachment file in place before it is packed.
    ASSERT_TRUE(cifra.EncryptFile(2, Key, anexo));
    QString erro;
    // Packed directly, because Refusal rejects a name that starts with ":".
    ASSERT_TRUE(platform::ZipArchive::pack(work.filePath("p.plw"), {texto, anexo}, &erro))
        << erro.toStdString();

    const auto got = received(base + ".plw", work.filePath("p.plw"));
    got->Unpack();
    const QList<TransferAttachment> attachments = got->Attachments();
    ASSERT_EQ(attachments.size(), 1);
    // The reader keeps the colon, and its file lies in the package's folder.
    EXPECT_EQ(attachments[0].Nome, ":nota.pdf");
    got->DecipherAttachments(cifra, Key);
    EXPECT_EQ(readFile(attachments[0].Caminho), conteudo);
}

TEST(TransferPackageRefusal, RowsNoReceiverCouldTakeAreNamedWithTheReason)
{
    const struct
    {
        QString conteudo;
        QStringList nomes;
        bool refused;
    } cases[] = {
        {"0012 texto", {"a.pdf", ""}, false},
        {"12", {}, false},
        {"0012", {"", "relatório ção€.pdf"}, false},
        {"", {}, true},
        {"0|12 texto", {}, true},
        {"00\r\n12", {}, true},
        {"001\n", {}, true},
        {"0012 texto", {"fatura|17.pdf"}, true},
        {"0012 texto", {"a.pdf "}, true},
        {"0012 texto", {":a.pdf"}, true},
        {"0012 texto", {"../a.pdf"}, true},
        {"0012 texto", {"a.pdf", "a.pdf"}, true},
        {"0012 texto", {QString(300, 'a')}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(!TransferPackage::Refusal(c.conteudo, c.nomes).isEmpty(), c.refused)
            << c.conteudo.toStdString() << " " << c.nomes.join(',').toStdString();
}

TEST(TransferPackageRefusal, APlainTextInTheOutboxIsRefusedAsNotEnciphered)
{
    clsEncripta cifra;
    OutgoingRow row;
    row.Emissor = "0012";
    row.Receptor = "0034";
    row.Tipo = "0101";
    row.NumRegisto = "7";
    // As an operator might type it, not as the site's programs store it.
    row.Conteudo = "0012 Factura 17";
    // Refusal is fed OutgoingContent's result, the same path a sending worker takes.
    const QString refusal =
        TransferPackage::Refusal(row, TransferPackage::OutgoingContent(row, cifra, Key));
    // The Portuguese message tells the operator the content is not enciphered with the network's
    // key.
    EXPECT_TRUE(refusal.contains("não está cifrado com a chave da rede")) << refusal.toStdString();

    row.Conteudo = cifra.Encripta(0, Key, "0012 Factura 17");
    // Content enciphered under Key with mode 0 passes, giving an empty refusal.
    EXPECT_EQ(TransferPackage::Refusal(row, TransferPackage::OutgoingContent(row, cifra, Key)),
              QString());
}

} // namespace
