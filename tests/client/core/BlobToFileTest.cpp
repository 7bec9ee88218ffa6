/*
 * Tests how the document helpers move column data between files and record sets. BlobToFile and
 * FileToBlob are checked against one-row record sets served by a scripted database, and against a
 * real site table for round trips. Each test uses a fresh temporary folder and a connection opened
 * on the scripted "blob" source. Cases cover null and empty values, sizes on either side of the
 * piece and threshold limits, single-byte text conversion, failing writes, and missing or
 * unreadable files. DeleteFileIfExists is checked on read-only, missing and non-file paths.
 */
#include "documents/ModBlobToFile.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Recordset.h"
#include "runtime/CodePage1252.h"
#include "runtime/RtError.h"
#include "support/files/TestFiles.h"
#include "support/scripteddb/ScriptedDatabase.h"
#include "support/sitedb/SiteDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace documents;

namespace {

using testing_support::patterned;
using testing_support::readFile;
using testing_support::ScopedFileSizeLimit;
using testing_support::writeFile;

class BlobToFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The database must be registered before Open, because the data source "scripted:blob"
        // resolves to it by name.
        testing_support::ScriptedDatabase::registerDatabase("blob", db);
        connection.Open("Provider=SQLOLEDB.1;User ID=sa;Data Source=scripted:blob", QString(),
                        "pw");
    }
    void TearDown() override
    {
        // Closing before unregistering keeps the connection from outliving the database it was
        // opened on.
        connection.Close();
        testing_support::ScriptedDatabase::unregisterDatabase("blob");
    }

    // A one-row, one-column record set of the given column type.
    ado::Recordset &rowOf(int type, const rt::Variant &value)
    {
        // The first column sits beside Anexo1, so the tests reach the field by name rather than by
        // position.
        ado::ResultTable t;
        t.hasColumns = true;
        t.names = {"NumRegisto", "Anexo1"};
        t.types = {ado::adInteger, type};
        t.rows = {{rt::Variant(1), value}};
        testing_support::ScriptedDatabase::Answer answer;
        answer.results = {t};
        // The counter gives each call its own query text, so a new answer never collides with one
        // an earlier call registered.
        const QString query = QStringLiteral("Select Anexo1 from T Where N=%1").arg(++queries);
        db->on(query, answer);
        // Replacing rs destroys the previous record set, so a Field reference from an earlier call
        // must not be used after the next call.
        rs = std::make_unique<ado::Recordset>();
        rs->Open(query, connection, ado::adOpenDynamic, ado::adLockOptimistic);
        return *rs;
    }

    std::shared_ptr<testing_support::ScriptedDatabase> db =
        std::make_shared<testing_support::ScriptedDatabase>();
    ado::Connection connection;
    std::unique_ptr<ado::Recordset> rs;
    QTemporaryDir dir;
    int queries = 0;
};

TEST_F(BlobToFileTest, WritesLongColumnsWholeOrInPieces)
{
    const QString text = QString::fromUtf8("Olá, ação € 100\r\n").repeated(1500); // > 16384
    struct Case
    {
        const char *why;
        int type;
        rt::Variant value;
        qint64 size;
        QByteArray expected;
    };
    // The sizes straddle the limits: 16384 bytes versus 40000, and 1048576 (equal to the
    // threshold) versus 1048577 (one byte over). Null values and short text columns are expected
    // to write an empty file.
    const Case cases[] = {
        {"Null binary, size unknown", ado::adLongVarBinary, rt::Variant::null(), -1, {}},
        {"exactly one piece", ado::adLongVarBinary, rt::Variant::fromBytes(patterned(16384)), -1,
         patterned(16384)},
        {"several pieces, size unknown", ado::adLongVarBinary,
         rt::Variant::fromBytes(patterned(40000)), -1, patterned(40000)},
        {"known size at the threshold", ado::adLongVarBinary,
         rt::Variant::fromBytes(patterned(1048576)), 1048576, patterned(1048576)},
        {"known size above the threshold", ado::adLongVarBinary,
         rt::Variant::fromBytes(patterned(1048577)), 1048577, patterned(1048577)},
        {"long text, size unknown", ado::adLongVarChar, rt::Variant(text), -1, rt::toCp1252(text)},
        {"long wide text, known size", ado::adLongVarWChar, rt::Variant(text), text.size(),
         rt::toCp1252(text)},
        {"long text above the threshold", ado::adLongVarChar, rt::Variant(text), text.size(),
         rt::toCp1252(text)},
        {"short text column moves nothing", ado::adVarChar, rt::Variant("abc"), -1, {}},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath("anexo.bin");
        // Each case overwrites a 2,000,000-byte file, so any leftover 'x' bytes would show that
        // the old content was not truncated.
        writeFile(path, QByteArray(2'000'000, 'x')); // a longer old file leaves no tail
        // Only long narrow text with a known size gets a 100 threshold. For example, its 25500
        // characters exceed 100, so that case takes the above-threshold path. Every other case
        // uses 1048576.
        const qint64 threshold = c.type == ado::adLongVarChar && c.size > 0 ? 100 : 1048576;
        BlobToFile(rowOf(c.type, c.value).Fields("Anexo1"), path, c.size, threshold);
        // Text columns are compared with their Windows-1252 bytes, so the file holds one byte per
        // character, not UTF-8.
        EXPECT_EQ(readFile(path), c.expected) << c.why;
    }
}

TEST_F(BlobToFileTest, AWriteThatFailsIsAnErrorAndKeepsTheOldFile)
{
    // Small enough to wait in the file's buffer until the end: the failure shows only there.
    const QString path = dir.filePath("anexo.bin");
    writeFile(path, "old");
    {
        // The 1024-byte limit ends with this block, so the check on the old file below runs
        // without it.
        const ScopedFileSizeLimit fullDisk(1024);
        EXPECT_THROW(BlobToFile(rowOf(ado::adLongVarBinary, rt::Variant::fromBytes(patterned(4000)))
                                    .Fields("Anexo1"),
                                path, -1, 1048576),
                     rt::Error);
    }
    // A failed write must leave the earlier file whole.
    EXPECT_EQ(readFile(path), "old");
}

TEST_F(BlobToFileTest, FileToBlobStoresFilesWholeOrInPiecesAndBack)
{
    // This test uses a real site database with one inserted row, NumRegisto 1, in place of the
    // scripted answers.
    testing_support::SiteDatabase site(true);
    site.exec("insert into FicheirosRecebe (Emissor) values ('0012')");
    const auto c = site.connect();
    struct Case
    {
        const char *why;
        const char *column;
        QByteArray file;
        qint64 threshold;
    };
    const Case cases[] = {
        {"binary, whole", "Anexo1", patterned(40000), 1048576},
        {"binary, in pieces", "Anexo1", patterned(40000), 100},
        {"binary, empty file", "Anexo2", QByteArray(""), 1048576},
    };
    for (const Case &k : cases) {
        const QString path = dir.filePath("anexo.bin");
        writeFile(path, k.file);
        {
            ado::Recordset stored;
            stored.Open("Select * from FicheirosRecebe Where NumRegisto=1", *c, ado::adOpenDynamic,
                        ado::adLockOptimistic);
            FileToBlob(path, stored.Fields(k.column), k.threshold);
            // The field change reaches the table only through Update, before the record set closes
            // at the end of this block.
            stored.Update();
        }
        // Read back through the same helpers the send cycle uses.
        ado::Recordset back;
        // The record set is reopened read-only, so the check reads what was stored, not what is
        // still held in memory.
        back.Open("Select * from FicheirosRecebe Where NumRegisto=1", *c);
        const QString copy = dir.filePath("copia.bin");
        BlobToFile(back.Fields(k.column), copy, -1, 1048576);
        EXPECT_EQ(readFile(copy), k.file) << k.why;
    }
    // After the loop, Anexo1 holds the last binary case and Anexo2 the empty file. The empty file
    // is stored as empty bytes, which reads back differently from null.
    EXPECT_EQ(site.scalar("select Anexo1 from FicheirosRecebe").toByteArray(), patterned(40000));
    EXPECT_EQ(site.scalar("select Anexo2 from FicheirosRecebe").toByteArray(), QByteArray(""));
}

TEST_F(BlobToFileTest, FileToBlobReadsLongTextAsSingleByteCharacters)
{
    const QString text = QString::fromUtf8("Olá, ação €\r\n").repeated(3000); // > 16384
    const QString path = dir.filePath("texto.txt");
    writeFile(path, rt::toCp1252(text));
    // Both narrow and wide long text columns must decode the single-byte file back to the original
    // text, whether the file is moved whole or in pieces.
    for (const int type : {ado::adLongVarChar, ado::adLongVarWChar}) {
        for (const qint64 threshold : {qint64(1048576), qint64(100)}) {
            // The field comes from a fresh record set on each pass. It is used before the next
            // rowOf call replaces that set.
            ado::Field &field = rowOf(type, rt::Variant::null()).Fields("Anexo1");
            FileToBlob(path, field, threshold);
            EXPECT_EQ(field.Value().toString(), text) << type << " " << threshold;
        }
    }
    // A short text column moves nothing.
    ado::Field &field = rowOf(ado::adVarChar, rt::Variant("old")).Fields("Anexo1");
    FileToBlob(path, field, 1048576);
    EXPECT_EQ(field.Value().toString(), "old");
}

TEST_F(BlobToFileTest, FileToBlobOfAMissingOrUnreadableFileIsAnError)
{
    ado::Field &field = rowOf(ado::adLongVarBinary, rt::Variant::fromBytes("old")).Fields("Anexo1");
    const struct
    {
        QString path;
        int error;
    } cases[] = {{dir.filePath("missing.bin"), rt::ErrFileNotFound}, {dir.path(), 75}};
    for (const auto &c : cases) {
        try {
            FileToBlob(c.path, field, 1048576);
            ADD_FAILURE() << c.path.toStdString();
        } catch (const rt::Error &e) {
            EXPECT_EQ(e.number(), c.error) << c.path.toStdString();
        }
        // A failed read must leave the field's earlier value unchanged.
        EXPECT_EQ(field.Value().toBytes(), QByteArray("old"));
    }
    // Nor is an empty file left behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.bin")));
}

TEST_F(BlobToFileTest, DeleteFileIfExistsRemovesReadOnlyFilesAndIgnoresTheRest)
{
    const QString path = dir.filePath("ro.bin");
    writeFile(path, "x");
    // The file is made read-only for the owner, so the call must remove it despite the missing
    // write permission.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    DeleteFileIfExists(path);
    EXPECT_FALSE(QFile::exists(path));
    DeleteFileIfExists(path); // missing: nothing happens
    // An empty path must be ignored rather than raise an error.
    DeleteFileIfExists(QString());
    DeleteFileIfExists(dir.path()); // a folder is no file
    EXPECT_TRUE(QFile::exists(dir.path()));
}

} // namespace
