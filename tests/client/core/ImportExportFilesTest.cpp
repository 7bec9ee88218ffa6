/*
 * Tests cImportExportFilesDB, which stores a file as Base64 text of a zip archive in a column of
 * the row a condition picks (ImportFile) and writes the archive's files back into a folder
 * (ExportFile). The first fixture works on a real SQLite site database and checks round trips,
 * which row is changed or added, failures shown as message boxes through the RecordingNotifier,
 * and damaged stored texts that raise rt::Error and leave the target folder as it was. The second
 * fixture replays a ScriptedDatabase registered under "documentos", so the exact statements and
 * bound values sent can be compared. It also checks that names that are not plain are refused
 * before any statement goes out.
 */
#include "documents/cImportExportFilesDB.h"
#include "platform/ado/Connection.h"
#include "platform/zip/ZipArchive.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "support/TestDoubles.h"
#include "support/files/TestFiles.h"
#include "support/program/ProgramState.h"
#include "support/scripteddb/ScriptedDatabase.h"
#include "support/sitedb/SiteDatabase.h"
#include "support/zip/RawZip.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <random>

using namespace documents;

using testing_support::patterned;
using testing_support::readFile;
using testing_support::ScriptedDatabase;
using testing_support::writeFile;

namespace {

// The title that every information box of the class is expected to carry; critical boxes are
// checked by their text instead.
const QString kWarningTitle = QStringLiteral("Atenção:");

// Everything in a folder, hidden work folders included.
QStringList contentsOf(const QString &folder)
{
    // Hidden and system entries are listed too, so a work folder left behind by a failed export
    // would show up and fail the emptiness checks.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

// Bytes that do not compress, so the archive's text is as long as the data's.
QByteArray noise(int size)
{
    // The fixed seed gives the same bytes on every run; random bytes barely compress, so 6000 of
    // them make an archive whose Base64 text is over 8000 characters.
    std::mt19937 generator(20261207);
    QByteArray data(size, Qt::Uninitialized);
    for (char &b : data)
        b = char(generator() & 0xFF);
    return data;
}

// Splits the Base64 text into lines of 76 characters, each ended by lineEnd, with a shorter last
// line. For example, 100 bytes give 136 characters, so a line of 76 and a line of 60. Empty data
// gives an empty text, because the loop never runs.
QString base64Lines(const QByteArray &data, const QString &lineEnd)
{
    const QByteArray encoded = data.toBase64();
    QString text;
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        text += QString::fromLatin1(encoded.mid(at, 76)) + lineEnd;
    return text;
}

// Documents on a real SQLite site database: a table with the system's key and a table of
// another program without one.
class ImportExportFilesTest : public testing_support::ProgramStateTest
{
protected:
    // Documentos has an autoincrement key and Arquivo has none, so both ways of telling rows apart
    // are exercised. The target folder is made up front because ExportFile fails on a missing
    // folder.
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(site.exec("create table Documentos (NumRegisto INTEGER PRIMARY KEY "
                              "AUTOINCREMENT NOT NULL, Chave varchar (10), Doc text)"));
        ASSERT_TRUE(site.exec("create table Arquivo (Codigo varchar (10), Conteudo text)"));
        conn = site.connect();
        ASSERT_TRUE(QDir().mkpath(target()));
    }

    QString source(const QString &name) const { return work.filePath("origem/" + name); }
    QString target() const { return work.filePath("destino"); }
    // The first column of the first row the query answers, as text.
    QString stored(const QString &sql) const { return site.scalar(sql).toString(); }
    int rowCount(const QString &table) const
    {
        return site.scalar("select count(*) from " + table).toInt();
    }
    // Stores a value as another program might have, bypassing the class.
    void storeRaw(const QString &value)
    {
        // The value goes into the statement between single quotes, so it must not contain one; the
        // Base64 and test texts used here do not.
        ASSERT_TRUE(site.exec("delete from Documentos"));
        ASSERT_TRUE(site.exec("insert into Documentos (Chave, Doc) values ('A', '" + value + "')"));
    }
    QByteArray archiveOf(const QString &name, const QByteArray &data)
    {
        // Packs one file with the same zip code the program uses and returns the archive's bytes,
        // so tests can store the form ImportFile would have made.
        writeFile(source(name), data);
        const QString zipPath = work.filePath("pacote.zip");
        EXPECT_TRUE(platform::ZipArchive::pack(zipPath, {source(name)}));
        return readFile(zipPath);
    }

    // Declared before scopedNotifier, so the recorder is built first and outlives the scope that
    // routes boxes and log lines to it.
    testing_support::RecordingNotifier notifier;
    rt::ScopedNotifier scopedNotifier {&notifier};
    testing_support::SiteDatabase site;
    // Declared after site, so the connection is destroyed before the site database it was opened
    // on.
    std::unique_ptr<ado::Connection> conn;
    QTemporaryDir work;
    cImportExportFilesDB documents;
};

TEST_F(ImportExportFilesTest, FilesRoundTripThroughTheTextColumn)
{
    struct Case
    {
        const char *why;
        QString name;
        QByteArray data;
        bool longText = false;
    };
    const Case cases[] = {
        {"empty file", "vazio.txt", {}},
        {"short text", "nota.txt", "Fatura 2026/0001\r\nTotal: 100,00 \x80\r\n"},
        {"archive text well over 4000 characters", "Relatório de ação.pdf", noise(6000), true},
        {"repetitive data", "linhas.csv", QByteArray("1;2;3;4\r\n").repeated(20000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Both the table and the target folder are emptied per case, so the checks below see only
        // this case's row and file.
        ASSERT_TRUE(site.exec("delete from Documentos"));
        for (const QString &f : contentsOf(target()))
            ASSERT_TRUE(QFile::remove(QDir(target()).filePath(f)));
        writeFile(source(c.name), c.data);

        // No row has Chave 'A', so this import adds one. The added row holds only the document
        // column, which is why it is later found by "Chave is null".
        ASSERT_TRUE(
            documents.ImportFile(*conn, "Documentos", "Doc", "Chave = 'A'", source(c.name)));
        // The condition now matches the row just added, so the count of one below shows an update
        // rather than a second insert.
        ASSERT_TRUE(
            documents.ImportFile(*conn, "Documentos", "Doc", "Doc is not null", source(c.name)))
            << "a second import replaces the row's document";
        EXPECT_EQ(rowCount("Documentos"), 1);

        // The stored form: Base64 in lines of 76 characters, each ended by CR LF.
        const QString text = stored("select Doc from Documentos");
        ASSERT_TRUE(text.endsWith("\r\n"));
        const QStringList lines = text.chopped(2).split("\r\n");
        // Each line but the last must be exactly 76 characters; the last may be shorter.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            ASSERT_EQ(lines[i].size(), 76) << "line " << i;
        EXPECT_LE(lines.last().size(), 76);
        if (c.longText) {
            EXPECT_GT(text.size(), 4000);
        }

        // Export is expected to write exactly the one original file name with its bytes unchanged,
        // including the empty file.
        ASSERT_TRUE(documents.ExportFile(*conn, "Documentos", "Doc", "Chave is null", target()));
        EXPECT_EQ(contentsOf(target()), QStringList {c.name});
        EXPECT_EQ(readFile(QDir(target()).filePath(c.name)), c.data);
    }
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(ImportExportFilesTest, ImportChangesTheFirstRowOrAddsOne)
{
    writeFile(source("a.txt"), "documento");
    ASSERT_TRUE(site.exec("insert into Documentos (Chave, Doc) values ('A', 'antigo1'), "
                          "('A', 'antigo2'), ('B', 'outro')"));
    ASSERT_TRUE(site.exec("insert into Arquivo (Codigo, Conteudo) values ('X', 'antigo')"));

    // Two rows match Chave 'A'; only the first, NumRegisto 1, may change, and rows 2 and 3 keep
    // their old texts.
    ASSERT_TRUE(documents.ImportFile(*conn, "Documentos", "Doc", "Chave = 'A'", source("a.txt")));
    EXPECT_NE(stored("select Doc from Documentos where NumRegisto = 1"), "antigo1");
    EXPECT_EQ(stored("select Doc from Documentos where NumRegisto = 2"), "antigo2");
    EXPECT_EQ(stored("select Doc from Documentos where NumRegisto = 3"), "outro");

    // A table without the key: its one matching row changes, and a new row holds only the
    // column.
    ASSERT_TRUE(
        documents.ImportFile(*conn, "Arquivo", "Conteudo", "Codigo = 'X'", source("a.txt")));
    ASSERT_TRUE(
        documents.ImportFile(*conn, "Arquivo", "Conteudo", "Codigo = 'Y'", source("a.txt")));
    EXPECT_EQ(rowCount("Arquivo"), 2);
    // The row added for 'Y' has a null Codigo and the same stored text as the updated 'X' row, so
    // this count is 1 only if both hold the same document.
    EXPECT_EQ(stored("select count(*) from Arquivo where Codigo is null and Conteudo = "
                     "(select Conteudo from Arquivo where Codigo = 'X')"),
              "1");
    EXPECT_TRUE(notifier.boxes.isEmpty());

    ASSERT_TRUE(documents.ExportFile(*conn, "Arquivo", "Conteudo", "Codigo is null", target()));
    EXPECT_EQ(readFile(QDir(target()).filePath("a.txt")), "documento");
}

TEST_F(ImportExportFilesTest, ImportFailuresAreShownAndStoreNothing)
{
    writeFile(source("a.txt"), "documento");
    ASSERT_TRUE(site.exec("insert into Arquivo (Codigo, Conteudo) values ('X', 'um'), "
                          "('X', 'dois')"));
    // Resizing an empty file makes it one byte over the zip limit, likely without writing that
    // many bytes; the import must refuse it.
    const QString sparse = source("grande.bin");
    writeFile(sparse);
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(platform::ZipArchive::kDefaultMaxTotalSize + 1));
    }
    struct Case
    {
        const char *why;
        QString table;
        QString column;
        QString condition;
        QString path;
        QString message; // the start of the message
        int style;
    };
    // Information cases are refused before any database work; Critical cases fail in the database
    // or the zip layer, and their text holds a number and a description joined by " - ".
    const Case cases[] = {
        {"missing file", "Arquivo", "Conteudo", "1=1", source("nada.txt"),
         "Ficheiro Inválido ou Não Encontrado!", rt::mb::Information},
        {"a folder", "Arquivo", "Conteudo", "1=1", work.filePath("origem"),
         "Ficheiro Inválido ou Não Encontrado!", rt::mb::Information},
        {"bad table name", "Arquivo; delete from Arquivo", "Conteudo", "1=1", source("a.txt"),
         "Nome de Tabela ou Campo Inválido!", rt::mb::Information},
        {"unknown column", "Arquivo", "Documento", "Codigo = 'Z'", source("a.txt"), "",
         rt::mb::Critical},
        {"several rows and no key to tell them apart", "Arquivo", "Conteudo", "Codigo = 'X'",
         source("a.txt"), "", rt::mb::Critical},
        {"too large to extract again", "Arquivo", "Conteudo", "Codigo = 'Z'", sparse,
         "57 - Zip - Ficheiro excede o tamanho máximo", rt::mb::Critical},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        notifier.boxes.clear();
        EXPECT_FALSE(documents.ImportFile(*conn, c.table, c.column, c.condition, c.path));
        ASSERT_EQ(notifier.boxes.size(), 1);
        EXPECT_TRUE(notifier.boxes[0].text.startsWith(c.message))
            << notifier.boxes[0].text.toStdString();
        EXPECT_EQ(notifier.boxes[0].style, c.style);
        if (c.style == rt::mb::Information) {
            EXPECT_EQ(notifier.boxes[0].title, kWarningTitle);
        } else {
            EXPECT_TRUE(notifier.boxes[0].text.contains(" - "));
        }
        // After every failure Arquivo must still hold exactly its two original texts, in order:
        // nothing stored, nothing deleted.
        EXPECT_EQ(rowCount("Arquivo"), 2);
        EXPECT_EQ(stored("select group_concat(Conteudo, ',') from Arquivo"), "um,dois");
    }
}

TEST_F(ImportExportFilesTest, ExportOfAMissingRowOrFolderFailsAndWritesNothing)
{
    writeFile(source("a.txt"), "documento");
    ASSERT_TRUE(documents.ImportFile(*conn, "Documentos", "Doc", "Chave = 'A'", source("a.txt")));

    // Chave 'B' matches no row, so the export shows a box and writes nothing into the folder.
    EXPECT_FALSE(documents.ExportFile(*conn, "Documentos", "Doc", "Chave = 'B'", target()));
    ASSERT_EQ(notifier.boxes.size(), 1);
    EXPECT_EQ(notifier.boxes[0].text, "Registo Não Encontrado!");
    EXPECT_EQ(notifier.boxes[0].title, kWarningTitle);
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::Information);
    EXPECT_TRUE(contentsOf(target()).isEmpty());

    // A missing target folder is reported and is not created.
    EXPECT_FALSE(
        documents.ExportFile(*conn, "Documentos", "Doc", "1=1", work.filePath("nao-existe")));
    ASSERT_EQ(notifier.boxes.size(), 2);
    EXPECT_EQ(notifier.boxes[1].text, "Directório Não Encontrado!");
    EXPECT_FALSE(QFileInfo::exists(work.filePath("nao-existe")));
}

TEST_F(ImportExportFilesTest, StoredTextIsReadInEveryLayout)
{
    const QByteArray archive = archiveOf("a.txt", "documento guardado");
    const QString bare = QString::fromLatin1(archive.toBase64());
    const struct
    {
        const char *why;
        QString text;
    } cases[] = {
        {"the stored form", base64Lines(archive, "\r\n")},
        {"one line", bare},
        {"line feeds only", base64Lines(archive, "\n")},
        {"between quotes, with a line end", '"' + base64Lines(archive, "\r\n") + "\"\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // The file from the previous case is removed, so each export is checked on its own.
        QFile::remove(QDir(target()).filePath("a.txt"));
        storeRaw(c.text);
        ASSERT_TRUE(documents.ExportFile(*conn, "Documentos", "Doc", "Chave = 'A'", target()));
        EXPECT_EQ(readFile(QDir(target()).filePath("a.txt")), "documento guardado");
    }
}

TEST_F(ImportExportFilesTest, DamagedDocumentsRaiseAndWriteNothing)
{
    const QByteArray archive = archiveOf("a.txt", patterned(5000));
    const QString linkZip = work.filePath("ligacao.zip");
    // An archive whose only entry is written with the third field set, as the case named "only a
    // link" uses it.
    ASSERT_TRUE(testing_support::writeRawZip(linkZip, {{"a.txt", "/etc/passwd", true}}));
    const struct
    {
        const char *why;
        QString text;
    } cases[] = {
        {"not Base64", "isto não é um documento"},
        {"stray characters", base64Lines(archive, "\r\n").insert(100, "*")},
        {"not an archive", QString::fromLatin1(QByteArray("texto simples").toBase64())},
        {"cut short", base64Lines(archive.left(archive.size() / 2), "\r\n")},
        {"a changed byte",
         [&] {
             QByteArray bad = archive;
             // XOR with 0x55 always changes the byte, so the archive is damaged a third of the way
             // in.
             bad[bad.size() / 3] = char(bad[bad.size() / 3] ^ 0x55);
             return base64Lines(bad, "\r\n");
         }()},
        {"only a link", base64Lines(readFile(linkZip), "\r\n")},
        {"empty", ""},
    };
    // Every damaged text must raise rt::ErrDeviceIO with a description, and must leave the target
    // folder empty, hidden work folders included.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        storeRaw(c.text);
        try {
            documents.ExportFile(*conn, "Documentos", "Doc", "Chave = 'A'", target());
            ADD_FAILURE() << "no error raised";
        } catch (const rt::Error &e) {
            EXPECT_EQ(e.number(), rt::ErrDeviceIO);
            EXPECT_FALSE(e.description().isEmpty());
        }
        EXPECT_TRUE(contentsOf(target()).isEmpty()) << contentsOf(target()).join(',').toStdString();
    }

    // Null as well as empty.
    ASSERT_TRUE(site.exec("update Documentos set Doc = null"));
    EXPECT_THROW(documents.ExportFile(*conn, "Documentos", "Doc", "Chave = 'A'", target()),
                 rt::Error);
    EXPECT_TRUE(contentsOf(target()).isEmpty());
}

// A failed export leaves the folder as it was: here the second entry is named like a sub-folder
// the target holds, after a first entry that would replace a file of the folder.
TEST_F(ImportExportFilesTest, AFailedExportLeavesTheFolderUntouched)
{
    const QString zipPath = work.filePath("pasta.zip");
    // novo.txt would replace a file the user has in the target, and "pasta" names a sub-folder
    // already there, so extraction fails on the third entry after the first has been read.
    ASSERT_TRUE(testing_support::writeRawZip(
        zipPath, {{"novo.txt", "novo conteúdo"}, {"c.txt", "mais"}, {"pasta", "um ficheiro"}}));
    storeRaw(base64Lines(readFile(zipPath), "\r\n"));
    writeFile(QDir(target()).filePath("novo.txt"), "o que o utilizador tinha");
    writeFile(QDir(target()).filePath("pasta/dentro.txt"), "dentro");
    const QStringList before = contentsOf(target());

    try {
        documents.ExportFile(*conn, "Documentos", "Doc", "Chave = 'A'", target());
        ADD_FAILURE() << "no error raised";
    } catch (const rt::Error &e) {
        EXPECT_EQ(e.number(), rt::ErrDeviceIO);
        EXPECT_TRUE(e.description().contains("pasta")) << e.description().toStdString();
    }
    // The folder's listing and both files must be unchanged: the first entry must not have
    // replaced novo.txt before the failure on "pasta".
    EXPECT_EQ(contentsOf(target()), before);
    EXPECT_EQ(readFile(QDir(target()).filePath("novo.txt")), "o que o utilizador tinha");
    EXPECT_EQ(readFile(QDir(target()).filePath("pasta/dentro.txt")), "dentro");
}

// A file whose name is a blank is a file like any other: it is stored and given back.
TEST_F(ImportExportFilesTest, AFileNamedByABlankComesBack)
{
    // A name that is a single blank, and one with blanks around it, must come back exactly, not
    // trimmed.
    for (const QString &name : {QStringLiteral(" "), QStringLiteral("  nota.txt  ")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(site.exec("delete from Documentos"));
        for (const QString &f : contentsOf(target()))
            ASSERT_TRUE(QFile::remove(QDir(target()).filePath(f)));
        writeFile(source(name), "conteúdo");
        ASSERT_TRUE(documents.ImportFile(*conn, "Documentos", "Doc", "Chave = 'A'", source(name)));
        ASSERT_TRUE(documents.ExportFile(*conn, "Documentos", "Doc", "Doc is not null", target()));
        EXPECT_EQ(contentsOf(target()), QStringList {name});
        EXPECT_EQ(readFile(QDir(target()).filePath(name)), "conteúdo");
    }
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

// The statements as SQL Server receives them, on the scripted server.
class ImportExportStatementsTest : public testing_support::ProgramStateTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        // The connection below reaches this scripted server through "scripted:documentos";
        // TearDown closes it before unregistering the name.
        ScriptedDatabase::registerDatabase("documentos", db);
        conn.Open("Provider=SQLOLEDB.1;User ID=sa;Data Source=scripted:documentos", QString(),
                  "pw");
        writeFile(work.filePath("a.txt"), "documento");
    }
    void TearDown() override
    {
        conn.Close();
        ScriptedDatabase::unregisterDatabase("documentos");
    }

    testing_support::RecordingNotifier notifier;
    rt::ScopedNotifier scopedNotifier {&notifier};
    std::shared_ptr<ScriptedDatabase> db = std::make_shared<ScriptedDatabase>();
    ado::Connection conn;
    QTemporaryDir work;
    cImportExportFilesDB documents;
};

TEST_F(ImportExportStatementsTest, NamesAreBracketedAndTheDocumentIsBound)
{
    // The condition names the number of rows the count answers.
    struct Case
    {
        int rows;
        QStringList statements;
    };
    // The answer to the count picks the path: 0 rows gives an insert of the column alone, 1 an
    // update with the caller's condition, and 2 a lookup of keys followed by an update of the
    // first key only.
    const Case cases[] = {
        {0,
         {"Select Count(*) as Linhas from [Documentos] Where Chave = '0'",
          "Insert Into [Documentos] ([Doc]) Values (?)"}},
        {1,
         {"Select Count(*) as Linhas from [Documentos] Where Chave = '1'",
          "Update [Documentos] Set [Doc] = ? Where Chave = '1'"}},
        {2,
         {"Select Count(*) as Linhas from [Documentos] Where Chave = '2'",
          "Select NumRegisto from [Documentos] Where Chave = '2'",
          "Update [Documentos] Set [Doc] = ? Where NumRegisto = ?"}},
    };
    // Registered once for all cases; only the two-row case sends this lookup, whose first key, 7,
    // must be the one bound in the update.
    db->on("Select NumRegisto from [Documentos] Where Chave = '2'",
           ScriptedDatabase::rows({"NumRegisto"}, {{rt::Variant(7)}, {rt::Variant(9)}}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        db->clearRecorded();
        // The count statement is answered per case with the number the case's condition names.
        db->on(c.statements.first(), ScriptedDatabase::rows({"Linhas"}, {{rt::Variant(c.rows)}}));
        const QString condition = QStringLiteral("Chave = '%1'").arg(c.rows);
        ASSERT_TRUE(
            documents.ImportFile(conn, "Documentos", "Doc", condition, work.filePath("a.txt")));
        EXPECT_EQ(db->statements().join('\n').toStdString(), c.statements.join('\n').toStdString());
        const auto binds = db->boundValues().last();
        ASSERT_FALSE(binds.isEmpty());
        // The document is sent as a bound value, never inside the statement text, and ends with CR
        // LF like the stored form.
        EXPECT_TRUE(binds[0].value.toString().endsWith("\r\n"));
        if (c.rows == 2) {
            ASSERT_EQ(binds.size(), 2);
            EXPECT_EQ(binds[1].value.toInt32(), 7);
        }
    }

    db->clearRecorded();
    // An empty result makes the export fail after the single select, with no other statement sent.
    db->on("Select [Doc] as Doc From [Documentos] Where Chave = 'A'",
           ScriptedDatabase::empty({"Doc"}));
    EXPECT_FALSE(documents.ExportFile(conn, "Documentos", "Doc", "Chave = 'A'", work.path()));
    EXPECT_EQ(db->statements(),
              QStringList {"Select [Doc] as Doc From [Documentos] Where Chave = 'A'"});
}

TEST_F(ImportExportStatementsTest, NamesThatAreNotPlainSendNothing)
{
    // Empty, a statement tail, brackets, a schema prefix, a leading digit, a trailing comment, a
    // line end and a non-ASCII letter: each is refused whether given as table or as column.
    const QString bad[] = {"",
                           "Documentos; drop table Documentos",
                           "Doc]",
                           "[Doc]",
                           "dbo.Documentos",
                           "1Doc",
                           "Doc --",
                           "Doc\n",
                           QString::fromUtf8("Coluna\u00e7")};
    for (const QString &name : bad) {
        SCOPED_TRACE(name.toStdString());
        notifier.boxes.clear();
        EXPECT_FALSE(documents.ImportFile(conn, name, "Doc", "1=1", work.filePath("a.txt")));
        EXPECT_FALSE(documents.ImportFile(conn, "Documentos", name, "1=1", work.filePath("a.txt")));
        EXPECT_FALSE(documents.ExportFile(conn, name, "Doc", "1=1", work.path()));
        EXPECT_FALSE(documents.ExportFile(conn, "Documentos", name, "1=1", work.path()));
        // Each of the four calls shows exactly one box, so the refusal happens once per call.
        ASSERT_EQ(notifier.boxes.size(), 4);
        for (const auto &box : notifier.boxes) {
            EXPECT_EQ(box.text, "Nome de Tabela ou Campo Inválido!");
            EXPECT_EQ(box.title, kWarningTitle);
        }
    }
    // No statement reached the server, and the work folder still holds only the source file, so
    // the exports wrote nothing either.
    EXPECT_TRUE(db->statements().isEmpty());
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList {"a.txt"});
}

} // namespace
