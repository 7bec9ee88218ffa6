/*
 * Tests packing and unpacking of zip archives through ZipArchive and the WCImportExportFilesDB
 * wrapper. Results are checked against the unzip and zip tools and against archives built raw with
 * libzip. Packing must keep the given order, drop folders, store chosen files uncompressed, write
 * names in Windows-1252 when they fit, and refuse missing files and name clashes. Extraction must
 * keep every file inside the target folder under its last name, skip and log links, folders, dot
 * names, control characters and repeats, and replace links instead of following them. It must also
 * refuse oversized or damaged archives before writing anything, and report names through FileList
 * and ExtractedFiles.
 */
#include "platform/zip/ZipArchive.h"
#include "platform/zip/WCImportExportFilesDB.h"
#include "support/TestDoubles.h"
#include "support/files/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

using platform::WCImportExportFilesDB;
using platform::ZipArchive;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// One entry for writeRawZip; link marks it as a symbolic link whose data is the link target.
struct TestEntry
{
    QByteArray name;
    QByteArray data;
    bool link = false;
};

// Builds an archive entry by entry with libzip itself, so names and attributes can be hostile.
void writeRawZip(const QString &path, const QList<TestEntry> &entries)
{
    // zip_source_buffer is given freep 0, so libzip reads the bytes from the entries' QByteArrays
    // without owning them; those arrays must stay alive until zip_close writes the archive.
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    for (const TestEntry &e : entries) {
        zip_source_t *src = zip_source_buffer(za, e.data.constData(), e.data.size(), 0);
        // ZIP_FL_ENC_RAW stores the name bytes exactly as given, with no encoding flag set.
        const zip_int64_t index = zip_file_add(za, e.name.constData(), src, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << zip_strerror(za);
        if (e.link) {
            const zip_uint32_t mode = S_IFLNK | 0777;
            // Unix mode bits go in the upper 16 bits of the external attributes, where extractors
            // read the link type.
            zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, mode << 16);
        }
    }
    ASSERT_EQ(zip_close(za), 0);
}

// Every path below root, relative, sorted (links included, not followed).
QStringList tree(const QString &root)
{
    QStringList out;
    // Without QDirIterator::FollowSymlinks a link is listed but never entered, so a link to a
    // folder cannot add outside paths.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(root).relativeFilePath(it.next()));
    out.sort();
    return out;
}

QString runUnzip(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), args);
    // On a timeout or a non-zero exit, the stderr text is returned in place of the listing, so a
    // failing comparison shows why.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("unzip failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Each test gets its own temporary folder, and path names a file inside it.
class ZipArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    testing_support::RecordingNotifier notifier;
    // Installed for each test, so messages logged during extraction land in notifier.log.
    rt::ScopedNotifier scopedNotifier {&notifier};
};

TEST_F(ZipArchiveTest, PacksInOrderForTheUnzipToolAndReadsBack)
{
    QDir().mkpath(path("src/sub"));
    const QList<std::pair<QString, QByteArray>> files = {
        {path("src/E0012R0034T0101N000000000042.txt"), "texto cifrado\r\n"},
        {path("src/sub/zeta.bin"), QByteArray(70000, '\x07') + "fim"},
        {path("src/alpha.bin"), QByteArray("\x00\x01\xff", 3)},
    };
    QStringList paths;
    for (const auto &[p, data] : files) {
        writeFile(p, data);
        paths.append(p);
    }
    const QString zip = path("E0012R0034T0101N000000000042.plw");

    WCImportExportFilesDB packer;
    // Zip receives full paths from two folders; the listing below shows each file stored under its
    // name alone.
    ASSERT_TRUE(packer.Zip(paths, zip)) << packer.lastError().toStdString();

    // A standard tool opens it, finds the entries in the given order, without folders.
    EXPECT_EQ(runUnzip({QStringLiteral("-Z1"), zip}),
              "E0012R0034T0101N000000000042.txt\nzeta.bin\nalpha.bin\n");
    // -tq quietly tests every entry's checksum, and its summary reads "No errors" only when all of
    // them pass.
    EXPECT_TRUE(runUnzip({QStringLiteral("-tq"), zip}).contains(QLatin1String("No errors")));

    WCImportExportFilesDB reader;
    ASSERT_TRUE(reader.Unzip(zip, path("out")));
    // FileList joins the extracted names in archive order, with '|' after each name, including the
    // last.
    EXPECT_EQ(reader.FileList(), "E0012R0034T0101N000000000042.txt|zeta.bin|alpha.bin|");
    for (const auto &[p, data] : files)
        EXPECT_EQ(readFile(path("out/") + QFileInfo(p).fileName()), data);
    // A clean pack and unpack logs nothing.
    EXPECT_TRUE(notifier.log.isEmpty());
}

TEST_F(ZipArchiveTest, FilesNamedAsStoredGoInUncompressed)
{
    const QString text = path("E0012R0034T0101N000000000042.txt");
    const QString attachment = path("nota.pdf");
    writeFile(text, QByteArray(5000, 't'));
    writeFile(attachment, QByteArray(5000, 'a'));
    const QString zip = path("E0012R0034T0101N000000000042.plw");
    WCImportExportFilesDB packer;
    // The third argument lists the files to store without compression; the rest are deflated.
    ASSERT_TRUE(packer.Zip({text, attachment}, zip, {attachment}))
        << packer.lastError().toStdString();

    // The zip tool's verbose list names each entry's method.
    const QStringList lines = runUnzip({QStringLiteral("-v"), zip}).split(u'\n');
    // Finds the unzip -v row ending with the name and returns its method column, such as Stored or
    // Defl:N. simplified collapses runs of spaces so that column 1 is the method. An empty string
    // is returned when no row matches.
    const auto method = [&lines](const QString &name) {
        for (const QString &line : lines) {
            if (line.endsWith(name))
                return line.simplified().section(u' ', 1, 1);
        }
        return QString();
    };
    EXPECT_TRUE(method("E0012R0034T0101N000000000042.txt").startsWith("Defl"));
    EXPECT_EQ(method("nota.pdf"), "Stored");

    WCImportExportFilesDB reader;
    ASSERT_TRUE(reader.Unzip(zip, path("out")));
    EXPECT_EQ(readFile(path("out/nota.pdf")), QByteArray(5000, 'a'));
}

TEST_F(ZipArchiveTest, EntriesHeldInMemoryGoInBesideFilesUnderTheirGivenNames)
{
    const QString attachment = path("nota.pdf");
    writeFile(attachment, QByteArray(3000, 'a'));
    const QByteArray text = QByteArray("texto cifrado ") + QByteArray(4000, 'x');
    const QString zip = path("E0012R0034T0101N000000000042.plw");
    // Each in-memory entry gives a name, no path and its bytes. anexo.pdf is read from its path,
    // and its fourth value, true, has it stored uncompressed, as the listing below confirms.
    QString error;
    // An empty entry in memory is an empty file, not a missing one.
    ASSERT_TRUE(ZipArchive::pack(zip,
                                 {{QStringLiteral("E0012R0034T0101N000000000042.txt"), {}, text},
                                  {QStringLiteral("anexo.pdf"), attachment, {}, true},
                                  {QStringLiteral("vazio.txt"), {}, QByteArray()}},
                                 &error))
        << error.toStdString();

    EXPECT_EQ(runUnzip({QStringLiteral("-Z1"), zip}),
              "E0012R0034T0101N000000000042.txt\nanexo.pdf\nvazio.txt\n");
    const QString listing = runUnzip({QStringLiteral("-v"), zip});
    EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("Stored.*anexo\\.pdf"))))
        << listing.toStdString();
    EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("Defl.*42\\.txt"))))
        << listing.toStdString();

    WCImportExportFilesDB reader;
    ASSERT_TRUE(reader.Unzip(zip, path("out")));
    EXPECT_EQ(readFile(path("out/E0012R0034T0101N000000000042.txt")), text);
    EXPECT_EQ(readFile(path("out/anexo.pdf")), QByteArray(3000, 'a'));
    // vazio.txt came from an empty QByteArray and must still be written as a file of size 0.
    EXPECT_TRUE(QFileInfo(path("out/vazio.txt")).isFile());
    EXPECT_EQ(QFileInfo(path("out/vazio.txt")).size(), 0);
}

TEST_F(ZipArchiveTest, ReadsAnArchiveOfTheZipTool)
{
    writeFile(path("a.txt"), "um");
    writeFile(path("b.txt"), "dois");
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral("zip"),
            {QStringLiteral("-q"), QStringLiteral("t.zip"), QStringLiteral("b.txt"),
             QStringLiteral("a.txt")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0);

    // extract returns ok, an error text and the full paths of the files it wrote.
    const auto result = ZipArchive::extract(path("t.zip"), path("out"));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // b.txt was added before a.txt, so this checks that the files are listed in archive order, not
    // name order.
    EXPECT_EQ(result.files, QStringList({path("out/b.txt"), path("out/a.txt")}));
    EXPECT_EQ(readFile(path("out/b.txt")), "dois");
}

// The sites' programs write entry names in Windows-1252 without the UTF-8 flag and read
// unflagged names so; names the code page cannot hold go as flagged UTF-8.
TEST_F(ZipArchiveTest, EntryNamesAreWindows1252UnlessTheCodePageCannotHoldThem)
{
    const QString ansi = QString::fromUtf8("relatório ção€.pdf");
    const QString wide = QString::fromUtf8("fatura ő 日本.pdf");
    const QString ascii = QStringLiteral("plain.txt");
    QDir().mkpath(path("src"));
    QStringList paths;
    for (const QString &name : {ansi, wide, ascii}) {
        writeFile(path("src/") + name, name.toUtf8());
        paths.append(path("src/") + name);
    }
    const QString zip = path("nomes.zip");
    QString error;
    // Here pack takes plain paths and chooses the name encoding for each entry by whether
    // Windows-1252 can hold the name.
    ASSERT_TRUE(ZipArchive::pack(zip, paths, &error)) << error.toStdString();

    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(zip).constData(), ZIP_RDONLY, &code);
    ASSERT_NE(za, nullptr);
    // The archive is opened read-only with libzip to see the raw name bytes and flags that pack
    // wrote.
    const auto raw = [za](int i) {
        return QByteArray(zip_get_name(za, i, ZIP_FL_ENC_RAW));
    };
    // A flagged name reads the same strictly; an unflagged one is taken for code page 437.
    const auto flagged = [za](int i) {
        return qstrcmp(zip_get_name(za, i, ZIP_FL_ENC_RAW), zip_get_name(za, i, ZIP_FL_ENC_STRICT))
            == 0;
    };
    // These are the bytes of ansi in Windows-1252, one byte per character, with no UTF-8 flag.
    EXPECT_EQ(raw(0), QByteArray("relat\xf3rio \xe7\xe3o\x80.pdf"));
    EXPECT_FALSE(flagged(0));
    // ő and the Japanese characters have no Windows-1252 byte, so this name is stored as UTF-8 and
    // flagged.
    EXPECT_EQ(raw(1), wide.toUtf8());
    EXPECT_TRUE(flagged(1));
    // plain.txt is pure ASCII and reads the same either way, so its flag is not checked.
    EXPECT_EQ(raw(2), "plain.txt");
    zip_discard(za);

    const auto result = ZipArchive::extract(zip, path("out"));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // Extraction reads both kinds of names back to the original text, in archive order.
    EXPECT_EQ(result.files,
              QStringList({path("out/") + ansi, path("out/") + wide, path("out/") + ascii}));
    EXPECT_EQ(readFile(path("out/") + ansi), ansi.toUtf8());
}

TEST_F(ZipArchiveTest, UnflaggedNamesOfTheSitesProgramsReadAsWindows1252)
{
    const QString zip = path("site.zip");
    // Neither entry carries the UTF-8 flag. The first holds Windows-1252 bytes and the second
    // UTF-8 bytes, and both must come out under their intended names.
    writeRawZip(zip,
                {{"relat\xf3rio \xe7\xe3o\x80.pdf", "pdf"}, {"a\xc3\xa7\xc3\xa3o.txt", "utf"}});
    const auto result = ZipArchive::extract(zip, path("out"));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.files,
              QStringList({path("out/") + QString::fromUtf8("relatório ção€.pdf"),
                           path("out/") + QString::fromUtf8("ação.txt")}));
}

TEST_F(ZipArchiveTest, PackRefusesMissingFilesAndNameClashes)
{
    QDir().mkpath(path("x"));
    QDir().mkpath(path("y"));
    writeFile(path("x/a.txt"), "1");
    writeFile(path("y/a.txt"), "2");
    QString error;
    EXPECT_FALSE(ZipArchive::pack(path("1.zip"), {path("x/a.txt"), path("nada.txt")}, &error));
    EXPECT_TRUE(error.contains(QLatin1String("nada.txt")));
    // Two files of one name could not both come back out of the archive.
    EXPECT_FALSE(ZipArchive::pack(path("2.zip"), {path("x/a.txt"), path("y/a.txt")}, &error));
    // An empty list is refused as well.
    EXPECT_FALSE(ZipArchive::pack(path("3.zip"), QStringList {}, &error));
    // Neither refused pack leaves a partial archive behind.
    EXPECT_FALSE(QFileInfo::exists(path("1.zip")));
    EXPECT_FALSE(QFileInfo::exists(path("2.zip")));
}

TEST(ZipEntryFileName, KeepsOnlyASafeLastPart)
{
    // Only the part after the last slash, backslash or drive prefix is kept. A name that is empty,
    // "." or "..", or that holds a control character such as a line feed, ESC or U+0085, yields an
    // empty string.
    const QList<std::pair<QString, QString>> cases = {
        {"a.txt", "a.txt"},
        {"pasta/a.txt", "a.txt"},
        {"../../a.txt", "a.txt"},
        {"/etc/passwd", "passwd"},
        {"C:\\T\\a.txt", "a.txt"},
        {"C:a.txt", "a.txt"},
        {"\\\\server\\share\\a.txt", "a.txt"},
        {"a b.txt", "a b.txt"},
        {"ação.txt", "ação.txt"},
        {"pasta/", ""},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"x/..", ""},
        {"C:", ""},
        {"a\nb.txt", ""},
        {QString("a") + QChar(0x1b) + "b", ""},
        {QString("a") + QChar(0x85), ""},
    };
    for (const auto &[entry, expected] : cases)
        EXPECT_EQ(ZipArchive::entryFileName(entry), expected) << entry.toStdString();
}

TEST_F(ZipArchiveTest, HostileNamesStayInsideTheFolder)
{
    const QString outside = path("outside-abs.txt");
    const QString zip = path("hostil.zip");
    // outside is an absolute path inside this temporary folder, so an extractor that kept paths
    // would write beside out rather than in it.
    writeRawZip(zip,
                {
                    {"../fuga.txt", "fuga"},
                    {QFile::encodeName(outside), "absoluto"},
                    {"C:\\Windows\\win.ini", "janela"},
                    {"ligacao", "/etc/passwd", true},
                    {"pasta/", ""},
                    {"..", "pontos"},
                    {"ctl\n.txt", "controlo"},
                    {"c1\xc2\x85.txt", "controlo"},
                    {"a/rep.txt", "primeiro"},
                    {"b/rep.txt", "segundo"},
                });
    QDir().mkpath(path("out"));

    WCImportExportFilesDB reader;
    // Skipped entries do not fail the extraction, so Unzip still returns true.
    ASSERT_TRUE(reader.Unzip(zip, path("out"))) << reader.lastError().toStdString();

    // Only four entries are written: the ones with paths go under their last names, and of the two
    // rep.txt entries only the first is written.
    EXPECT_EQ(reader.FileList(), "fuga.txt|outside-abs.txt|win.ini|rep.txt|");
    // tree of the whole temporary folder shows that nothing was written outside out.
    EXPECT_EQ(tree(dir.path()),
              QStringList({"hostil.zip", "out", "out/fuga.txt", "out/outside-abs.txt",
                           "out/rep.txt", "out/win.ini"}));
    EXPECT_EQ(readFile(path("out/rep.txt")), "primeiro");
    EXPECT_EQ(readFile(path("out/outside-abs.txt")), "absoluto");
    // The link, the folder, "..", the control characters and the repeated name are logged.
    ASSERT_EQ(notifier.log.size(), 6) << notifier.log.join(u'\n').toStdString();
    EXPECT_TRUE(notifier.log.at(0).contains(QLatin1String("ligacao")));
    EXPECT_TRUE(notifier.log.at(3).contains(QLatin1String("ctl?.txt")));
    EXPECT_TRUE(notifier.log.at(4).contains(QLatin1String("c1?.txt")));
    EXPECT_TRUE(notifier.log.at(5).contains(QLatin1String("b/rep.txt")));
    // All six lines use the same colour value.
    EXPECT_EQ(notifier.colours, QList<int>(6, 255));
}

TEST_F(ZipArchiveTest, EntriesAreListedAsStoredWithoutUnpacking)
{
    const QString zip = path("lista.zip");
    writeRawZip(zip,
                {{"Prog", "programa"},
                 {"../fuga.txt", "fuga"},
                 {"pasta/", ""},
                 {"ligacao", "/etc/passwd", true},
                 {"C:\\x.txt", ""}});
    QList<platform::ZipEntryInfo> list;
    QString error;
    // entries reports each entry's stored name and uncompressed size without cleaning the name or
    // extracting anything.
    ASSERT_TRUE(ZipArchive::entries(zip, &list, &error)) << error.toStdString();
    ASSERT_EQ(list.size(), 5);
    const QStringList names = {"Prog", "../fuga.txt", "pasta/", "ligacao", "C:\\x.txt"};
    // The link's size is its data: the 11 bytes of its target path.
    const QList<qint64> sizes = {8, 4, 0, 11, 0};
    for (int i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].name, names[i]);
        EXPECT_EQ(list[i].size, sizes[i]) << i;
        EXPECT_EQ(list[i].link, i == 3) << i;
    }
    // Only the archive exists afterwards, so listing wrote nothing.
    EXPECT_EQ(tree(dir.path()), QStringList {"lista.zip"});

    writeFile(path("texto.zip"), "isto não é um zip");
    EXPECT_FALSE(ZipArchive::entries(path("texto.zip"), &list, &error));
    // On failure the list is emptied, even though it still held the previous archive's five
    // entries.
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(error.contains(u"danificado"_qs)) << error.toStdString();
}

TEST_F(ZipArchiveTest, ReplacesALinkInTheFolderInsteadOfFollowingIt)
{
    writeRawZip(path("z.zip"), {{"a.txt", "novo a"}, {"b.txt", "novo b"}});
    // Staged into a folder of the caller's, and in place into a private one alike.
    for (const bool staged : {true, false}) {
        const QString out = path(staged ? "staged" : "inplace");
        // alvo.txt is rewritten on each round, so the second pass checks the link afresh.
        writeFile(path("alvo.txt"), "intacto");
        QDir().mkpath(out);
        // a.txt in the target is a link to alvo.txt, which lies outside the target; writing
        // through the link would overwrite alvo.txt.
        ASSERT_TRUE(QFile::link(path("alvo.txt"), out + "/a.txt"));
        writeFile(out + "/b.txt", "velho");

        const auto result =
            ZipArchive::extract(path("z.zip"), out, ZipArchive::kDefaultMaxTotalSize, staged);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(readFile(path("alvo.txt")), "intacto") << staged;
        EXPECT_FALSE(QFileInfo(out + "/a.txt").isSymLink()) << staged;
        EXPECT_EQ(readFile(out + "/a.txt"), "novo a") << staged;
        EXPECT_EQ(readFile(out + "/b.txt"), "novo b") << staged;
        EXPECT_EQ(result.files, QStringList({out + "/a.txt", out + "/b.txt"})) << staged;
        // Only the two extracted names remain, so no staging or temporary files are left in out.
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList({"a.txt", "b.txt"}))
            << staged;
    }
}

// A staged extraction that cannot place every file places none: a target that is a folder
// stops it before the first move, and the files it would have replaced stay as they were.
TEST_F(ZipArchiveTest, AStagedExtractionThatFailsLeavesTheFolderAsItWas)
{
    // pasta is a file in the archive but a folder on disk, so placing it fails. It comes after
    // novo.txt and b.txt, so any earlier moves would show up in tree.
    writeRawZip(path("z.zip"), {{"novo.txt", "novo"}, {"b.txt", "b"}, {"pasta", "ficheiro"}});
    const QString out = path("destino");
    writeFile(out + "/novo.txt", "do utilizador");
    writeFile(out + "/pasta/dentro.txt", "dentro");
    const QStringList before = tree(out);

    const auto result = ZipArchive::extract(path("z.zip"), out);
    EXPECT_FALSE(result.ok);
    // No files are reported, and the error names the clashing path.
    EXPECT_TRUE(result.files.isEmpty());
    EXPECT_TRUE(result.error.contains(out + "/pasta")) << result.error.toStdString();
    // The folder matches its listing from before the call: novo.txt keeps the user's text and
    // b.txt was not added.
    EXPECT_EQ(tree(out), before);
    EXPECT_EQ(readFile(out + "/novo.txt"), "do utilizador");
}

TEST_F(ZipArchiveTest, ZipBombsAreRefusedBeforeWriting)
{
    const QByteArray mib(1024 * 1024, '\0');
    // One entry past the limit, and many entries that pass it together.
    QList<TestEntry> many;
    // The 65 entries of 1 MiB each pass the total limit together even though none is large on its
    // own. grande.zip holds a single entry of 65 MiB.
    for (int i = 0; i < 65; ++i)
        many.append({"parte" + QByteArray::number(i), mib});
    writeRawZip(path("muitos.zip"), many);
    writeRawZip(path("grande.zip"), {{"a.txt", "pequeno"}, {"zeros", mib.repeated(65)}});

    for (const QString name : {"muitos.zip", "grande.zip"}) {
        WCImportExportFilesDB reader;
        // Each archive is refused before any file is written, so out holds no entry.
        EXPECT_FALSE(reader.Unzip(path(name), path("out")));
        EXPECT_TRUE(reader.lastError().contains(u"tamanho máximo"_qs));
        EXPECT_EQ(reader.FileList(), "");
        EXPECT_TRUE(tree(path("out")).isEmpty()) << name.toStdString();
    }
    // A refused archive is reported through lastError, not through the notifier.
    EXPECT_TRUE(notifier.log.isEmpty());
}

// Overwrites a little-endian 32-bit field at every header of the given signature.
void patchHeaders(QByteArray &zip, const QByteArray &signature, int offset, quint32 value)
{
    // The search restarts four bytes past each match, the signature's length, so every header is
    // patched exactly once.
    for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
        // The value is written low byte first, since zip fields are little-endian.
        for (int i = 0; i < 4; ++i)
            zip[at + offset + i] = char((value >> (8 * i)) & 0xff);
    }
}

TEST_F(ZipArchiveTest, DamagedArchivesAreErrorsWithoutAPartialList)
{
    writeRawZip(path("bom.zip"),
                {{"a.txt", QByteArray(5000, 'a')},
                 {"b.txt", QByteArray("b").repeated(5000)},
                 {"c.txt", "ccc"}});
    const QByteArray good = readFile(path("bom.zip"));

    QByteArray truncated = good.left(good.size() / 2);
    QByteArray corrupt = good;
    // XOR with 0x55 flips four bits of the byte ten past the first occurrence of the name b.txt.
    corrupt[good.indexOf("b.txt") + 10] = corrupt[good.indexOf("b.txt") + 10] ^ 0x55;
    // A bomb that lies: the headers claim 10 bytes for an entry that inflates to 5000.
    QByteArray lying = good;
    // Offset 22 of a local header and offset 24 of a central directory header hold the
    // uncompressed size; both are set to 10 for every entry.
    patchHeaders(lying, QByteArray("PK\x03\x04", 4), 22, 10);
    patchHeaders(lying, QByteArray("PK\x01\x02", 4), 24, 10);

    const QList<std::pair<const char *, QByteArray>> cases = {
        {"truncado", truncated}, {"corrompido", corrupt},        {"mentiroso", lying},
        {"vazio", QByteArray()}, {"texto", "isto não é um zip"},
    };
    // Every damaged form must fail with a message, list no file and leave out empty.
    for (const auto &[name, bytes] : cases) {
        const QString zip = path(QString::fromLatin1(name) + ".zip");
        writeFile(zip, bytes);
        WCImportExportFilesDB reader;
        EXPECT_FALSE(reader.Unzip(zip, path("out"))) << name;
        EXPECT_FALSE(reader.lastError().isEmpty()) << name;
        EXPECT_EQ(reader.FileList(), "") << name;
        EXPECT_TRUE(tree(path("out")).isEmpty()) << name;
    }
    // A missing archive also fails while the intact one still extracts, so the failures above come
    // from the damaged bytes.
    EXPECT_FALSE(ZipArchive::extract(path("nao-existe.zip"), path("out")).ok);
    EXPECT_TRUE(ZipArchive::extract(path("bom.zip"), path("out")).ok);
}

TEST(WCImportExportFilesDBEvents, FileListHoldsEachExactNameOnce)
{
    WCImportExportFilesDB host;
    host.FileExtracted(QStringLiteral("C:\\T\\a.txt"));
    // Only the part after the last backslash is listed.
    EXPECT_EQ(host.FileList(), "a.txt|");
    host.FileExtracted(QStringLiteral("C:\\T\\a.txt"));
    // The same name again adds nothing.
    EXPECT_EQ(host.FileList(), "a.txt|");
    host.FileExtracted(QStringLiteral("sem-pasta.txt"));
    host.FileExtracted(QStringLiteral("/tmp/pasta/"));
    // A name with no folder part and a path ending in a slash are both left out.
    EXPECT_EQ(host.FileList(), "a.txt|");

    // A name inside an earlier name is still its own attachment.
    WCImportExportFilesDB pkg;
    // Spaces around the path are trimmed before the name is taken.
    pkg.FileExtracted(QStringLiteral(" /tmp/p/E0012R0034T0101N000000000042.txt "));
    pkg.FileExtracted(QStringLiteral("/tmp/p/42.txt"));
    pkg.FileExtracted(QStringLiteral("/tmp/p/xa.txt"));
    pkg.FileExtracted(QStringLiteral("/tmp/p/a.txt"));
    // Names are compared whole, so 42.txt and a.txt are both listed even though each ends an
    // earlier name.
    EXPECT_EQ(pkg.FileList(), "E0012R0034T0101N000000000042.txt|42.txt|xa.txt|a.txt|");
}

// FileList trims and joins names; the extracted files themselves are kept as written.
TEST_F(ZipArchiveTest, TheExtractedFilesAreKeptAsWritten)
{
    // The names are a lone space, one holding the pipe that FileList uses as its separator, and
    // one with a trailing space.
    writeRawZip(path("z.zip"), {{" ", "branco"}, {"a|b", "barra"}, {"c.txt ", "c"}});
    WCImportExportFilesDB host;
    ASSERT_TRUE(host.Unzip(path("z.zip"), path("out")));
    // ExtractedFiles gives full paths in archive order, with each name left exactly as stored.
    EXPECT_EQ(host.ExtractedFiles(),
              QStringList({path("out") + "/ ", path("out") + "/a|b", path("out") + "/c.txt "}));
    EXPECT_EQ(readFile(path("out") + "/ "), "branco");
}

} // namespace
