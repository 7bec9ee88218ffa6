/*
 * Tests of PackageInstaller against a temporary program folder holding an old version and a
 * download folder holding packages that the fixture lists as signed. Each test adjusts the Setup,
 * the packages or the folder, then calls run(). run() drives the installer on a worker thread
 * while the test thread keeps processing events, and collects every balloon with its icon and
 * timeout. The tests then compare outcomes, balloons, log lines and folder snapshots. The zip
 * helpers below write archive bytes by hand so that headers can declare sizes that differ from the
 * data, which normal writers refuse to produce.
 */
#include "UpdaterTestSupport.h"
#include "platform/ipc/CloseChannel.h"
#include "platform/zip/ZipArchive.h"
#include "support/TestDoubles.h"
#include "support/files/TestFiles.h"
#include "support/process/RecordingProgram.h"
#include "support/zip/RawZip.h"
#include "updater/core/PackageInstaller.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace rastel;
using namespace testing_support;

namespace {

// The permission bits of a file.
unsigned modeOf(const QString &path)
{
    // stat follows links, and a failed stat reads as mode 0; masking with 07777 keeps the
    // permission, setuid, setgid and sticky bits, so a regular file with mode 0100600 gives 0600.
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class InstallerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install.isValid() && downloads.isValid());
        // The old version: a program that records its starts, a private file, settings.
        const RecordingProgram old(path("Dravik"));
        writeFile(path("dados.txt"), "antigos");
        // Owner-only modes give the later checks at 646 and 901 something to compare: a replaced
        // or restored dados.txt must still be 0600.
        QFile::setPermissions(path("dados.txt"), QFile::ReadOwner | QFile::WriteOwner);
        writeFile(path("Config.xml"), "<Configura/>");
        setup.CaptionPrograma = kProgramCaption;
        setup.NomePrograma = "Dravik";
        setup.PastaInstalacao = install.path();
        // Short close timings keep each test quick; the test for programs that take the close
        // message raises closingWaitMs and closeAttempts for its own cases.
        setup.closePauseMs = 20;
        setup.closingWaitMs = 500;
        ASSERT_TRUE(writePackage(
            download("Dravik.zip"),
            {{"Dravik", recordingScript()}, {"dados.txt", "novos"}, {"novo.txt", "novo"}}));
        ASSERT_TRUE(writePackage(download("Zobrint.zip"),
                                 {{"zobrint", toolScript(install.filePath("marca.txt"))}}));
        // The listed size and SHA-256 come from the files as they are now, so a test that rewrites
        // a package must call list() again or the package no longer matches; the "older package"
        // case relies on this by listing before rewriting.
        list({"Dravik.zip", "Zobrint.zip"});
    }

    // The packages as the signed list names them: what is in the download folder now.
    void list(const QStringList &packages)
    {
        // Clearing first lets a shorter list drop a package, as in the "not in the list" case,
        // instead of keeping its earlier entry.
        setup.listed.clear();
        for (const UpdatePackage &p : listedPackages(downloads.path(), packages))
            setup.listed.insert(p.nome, p);
    }

    QString path(const QString &name) const { return install.filePath(name); }
    QString download(const QString &name) const { return downloads.filePath(name); }

    // Runs the install on a thread of its own, as the updater does, while this thread answers
    // the close channel.
    PackageInstaller::Outcome run(const QStringList &packages = {"Dravik.zip", "Zobrint.zip"})
    {
        PackageInstaller installer(
            setup, [this](const QString &text, std::int16_t icon, std::int16_t timeout) {
                // The callback runs on the installer's thread, so the lock guards the three lists,
                // and appending to all three at once keeps index i of each about the same balloon.
                const QMutexLocker lock(&mutex);
                balloons.append(text);
                icons.append(icon);
                timeouts.append(timeout);
            });
        PackageInstaller::Outcome outcome = PackageInstaller::Outcome::Refused;
        std::unique_ptr<QThread> thread(
            QThread::create([&] { outcome = installer.run(downloads.path(), packages); }));
        thread->start();
        // A short wait in a loop, rather than one blocking wait, keeps this thread's event loop
        // running throughout the install.
        while (!thread->wait(10))
            QCoreApplication::processEvents();
        // Installed and Restored are the outcomes after which a program was started again (the new
        // one or the restored old one), which TearDown then checks.
        started = outcome == PackageInstaller::Outcome::Installed
            || outcome == PackageInstaller::Outcome::Restored;
        return outcome;
    }

    // The program that an install started ends before its folder goes.
    void TearDown() override
    {
        if (started) {
            // Checked before the temporary folders are removed, so the program's recorded start is
            // tied to this test.
            EXPECT_TRUE(RecordingProgram::argumentsOf(path("Dravik")));
        }
    }

    bool logHas(const QString &part) const
    {
        return std::any_of(notifier.log.begin(), notifier.log.end(),
                           [&](const QString &line) { return line.contains(part); });
    }

    QTemporaryDir install;
    QTemporaryDir downloads;
    bool started = false; // the last install started the program
    PackageInstaller::Setup setup;
    QMutex mutex;
    QStringList balloons;
    QList<int> icons;
    QList<int> timeouts;
    RecordingNotifier notifier;
    rt::ScopedNotifier scopedNotifier {&notifier};
};

// Archives written byte by byte, with headers no zip library would write.
void put16(QByteArray &out, quint16 v)
{
    // Little-endian, low byte first: 0x0145 is written as 0x45 then 0x01.
    out.append(char(v & 0xff)).append(char(v >> 8));
}

void put32(QByteArray &out, quint32 v)
{
    // Two little-endian halves, low half first, so the signature 0x04034b50 is written as 50 4b 03
    // 04.
    put16(out, quint16(v & 0xffff));
    put16(out, quint16(v >> 16));
}

void put64(QByteArray &out, quint64 v)
{
    // The same split one size up, low 32 bits first, as zip64 fields expect.
    put32(out, quint32(v & 0xffffffffu));
    put32(out, quint32(v >> 32));
}

// The fields that a local and a central header share, from the version needed on, for a
// deflated entry whose sizes are in its zip64 extra field.
void sharedFields(QByteArray &out, const QByteArray &name)
{
    // Version needed 45 (zip64), no flags, method 8 (deflate), time 0, and a fixed date value.
    for (const quint16 v : {quint16(45), quint16(0), quint16(8), quint16(0), quint16(0x21)})
        put16(out, v);
    // A CRC of 0, which matches data that inflates to nothing, and both 32-bit sizes set to
    // 0xffffffff so that readers take the sizes from the zip64 extra field.
    for (const quint32 v : {0u, 0xffffffffu, 0xffffffffu})
        put32(out, v);
    put16(out, quint16(name.size()));
    // The extra field's length is 20: a 4-byte header plus two 8-byte sizes.
    put16(out, 20);
}

// The zip64 extra field: the declared size, then the stored one.
void zip64Sizes(QByteArray &out, quint64 declared, quint64 stored)
{
    // Header ID 1 marks the zip64 extended information, and 16 is its data size, holding the two
    // 8-byte values.
    put16(out, 1);
    put16(out, 16);
    put64(out, declared);
    put64(out, stored);
}

// Appends the central directory of that many entries and its end record to the entries.
void finishArchive(QByteArray &archive, const QByteArray &central, int entries)
{
    // The central directory starts right after the entries, so its offset is the archive's size so
    // far.
    const quint32 centralOffset = quint32(archive.size());
    archive.append(central);
    // The end-of-central-directory record: disk numbers 0, the entry count twice (this disk and in
    // total), the directory's size and offset, and an empty comment.
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, quint16(entries));
    put16(archive, quint16(entries));
    put32(archive, quint32(central.size()));
    put32(archive, centralOffset);
    put16(archive, 0);
}

// An archive whose entries each declare to unpack to about 2^62 bytes (zip64 sizes), with an
// empty deflate stream as their data: only the declared sizes are large.
QByteArray hugeDeclaredSizes(int entries)
{
    // Two of these sizes already add up to 2^63, one past the largest signed 64-bit value; three
    // of them pass the unsigned range as well.
    const quint64 declared = quint64(1) << 62;
    // Two bytes that make up the empty deflate stream described above, so each entry's stored size
    // is 2.
    const QByteArray data("\x03\x00", 2);
    QByteArray archive;
    QByteArray central;
    for (int i = 0; i < entries; ++i) {
        const QByteArray name = "grande" + QByteArray::number(i) + ".bin";
        // The local header's offset is kept so that the central entry can point back to it.
        const quint32 offset = quint32(archive.size());
        put32(archive, 0x04034b50);
        sharedFields(archive, name);
        archive.append(name);
        zip64Sizes(archive, declared, quint64(data.size()));
        archive.append(data);

        put32(central, 0x02014b50);
        // Version made by 45, then the same fields as the local header.
        put16(central, 45);
        sharedFields(central, name);
        for (int field = 0; field < 3; ++field)
            put16(central, 0); // comment, disk, internal attributes
        // External attributes 0, then the offset of this entry's local header.
        put32(central, 0);
        put32(central, offset);
        central.append(name);
        zip64Sizes(central, declared, quint64(data.size()));
    }
    finishArchive(archive, central, entries);
    return archive;
}

// The CRC-32 that zip headers carry.
quint32 crc32Of(const QByteArray &data)
{
    // Reflected CRC-32 with polynomial 0xedb88320, starting from all ones and inverted at the end;
    // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // XORed in without a branch.
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= uchar(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// An archive of one entry whose headers declare another size than its data unpacks to; its CRC
// is the data's own, so only the size tells.
QByteArray misdeclaredEntry(const QByteArray &name, const QByteArray &content, quint32 declared,
                            bool deflated)
{
    // qCompress: a 4-byte length, a 2-byte zlib header, the deflate stream, a 4-byte checksum.
    const QByteArray compressed = qCompress(content);
    // Dropping the 6 leading bytes (length and zlib header) and the 4 trailing checksum bytes, 10
    // in all, leaves the raw deflate stream; a stored entry keeps the content as it is.
    const QByteArray data = deflated ? compressed.mid(6, compressed.size() - 10) : content;
    const auto fields = [&](QByteArray &out) {
        for (const quint16 v :
             {quint16(20), quint16(0), quint16(deflated ? 8 : 0), quint16(0), quint16(0x21)})
            put16(out, v);
        // The CRC and the compressed size are true to the data, and only the uncompressed size is
        // the declared one, so a reader can catch the lie only by counting bytes as it unpacks.
        put32(out, crc32Of(content));
        put32(out, quint32(data.size()));
        put32(out, declared);
        put16(out, quint16(name.size()));
        // No extra field here, unlike the zip64 helper.
        put16(out, 0);
    };
    QByteArray archive;
    put32(archive, 0x04034b50);
    fields(archive);
    archive.append(name).append(data);
    QByteArray central;
    put32(central, 0x02014b50);
    put16(central, 20);
    fields(central);
    for (int field = 0; field < 3; ++field)
        put16(central, 0); // comment, disk, internal attributes
    put32(central, 0);
    // The only entry starts at offset 0.
    put32(central, 0);
    central.append(name);
    finishArchive(archive, central, 1);
    return archive;
}

} // namespace

TEST_F(InstallerTest, ClosesInstallsRunsTheToolAndRestarts)
{
    ClosableProgram program(install.path(), true);
    ASSERT_TRUE(program.running());
    // Removing any earlier record means a Dravik.args found later was written during this install;
    // 653 then compares its time with the tool's marker.
    QFile::remove(path("Dravik.args"));

    EXPECT_EQ(run(), PackageInstaller::Outcome::Installed);
    EXPECT_EQ(program.closes, 1);
    EXPECT_FALSE(program.running());
    EXPECT_EQ(readFile(path("Dravik")), recordingScript());
    EXPECT_EQ(readFile(path("dados.txt")), "novos");
    EXPECT_EQ(readFile(path("novo.txt")), "novo");
    EXPECT_EQ(readFile(path("Config.xml")), "<Configura/>");
    // The program and the tool run; a replaced file keeps its private modes.
    EXPECT_TRUE(QFileInfo(path("Dravik")).isExecutable());
    EXPECT_TRUE(QFileInfo(path("zobrint")).isExecutable());
    // The package carries dados.txt with its own mode, yet the replaced file keeps the 0600 that
    // SetUp gave the old one.
    EXPECT_EQ(modeOf(path("dados.txt")), 0600);

    // The tool ran and was waited for before the new program started.
    const QFileInfo marker(path("marca.txt"));
    ASSERT_TRUE(marker.exists());
    EXPECT_TRUE(readFile(marker.filePath()).startsWith("zobrint "));
    ASSERT_EQ(RecordingProgram::argumentsOf(path("Dravik")), QStringList());
    // The program's record is newer than the tool's marker, so the tool had finished before the
    // program started.
    EXPECT_GT(QFileInfo(path("Dravik.args")).lastModified(), marker.lastModified());

    EXPECT_EQ(balloons,
              QStringList({"Instalação em curso a aplicação (Dravik)",
                           "Instalação Terminada para a aplicação (Dravik)"}));
    EXPECT_EQ(icons, QList<int>({1, 1}));
    EXPECT_EQ(timeouts, QList<int>({1000, 1000}));
    EXPECT_TRUE(logHas("O pacote Dravik.zip corresponde à lista de actualizações assinada."));
    EXPECT_TRUE(logHas("O pacote Zobrint.zip corresponde à lista de actualizações assinada."));
    EXPECT_TRUE(logHas("A ferramenta zobrint terminou."));
    // No staging or backup folder is left behind.
    for (const QString &name : QDir(install.path()).entryList(QDir::AllEntries | QDir::Hidden))
        EXPECT_FALSE(name.startsWith(".rastel")) << name.toStdString();
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(InstallerTest, RestartParametersReachTheNewProgram)
{
    // The whole parameter string reaches the program as a single argument.
    setup.ParametrosArranque = "ftp.exemplo:2121";
    EXPECT_EQ(run(), PackageInstaller::Outcome::Installed);
    EXPECT_EQ(RecordingProgram::argumentsOf(path("Dravik")), QStringList {"ftp.exemplo:2121"});
}

// Program files go into the folder and its sub-folders, new ones made as needed.
TEST_F(InstallerTest, APackageWithSubFoldersInstalls)
{
    // An existing sub-folder with a file that the package replaces, next to the new folders lib/
    // and share/doc that the install has to create.
    ASSERT_TRUE(QDir(install.path()).mkdir("lib"));
    writeFile(path("lib/velho.txt"), "velho");
    ASSERT_TRUE(writeRawZip(download("Dravik.zip"),
                            {{"Dravik", recordingScript()},
                             {"lib/", ""},
                             {"lib/extra.txt", "extra"},
                             {"lib/velho.txt", "renovado"},
                             {"share/doc/leia.txt", "leia"}}));
    list({"Dravik.zip", "Zobrint.zip"});

    EXPECT_EQ(run(), PackageInstaller::Outcome::Installed);
    EXPECT_EQ(readFile(path("lib/extra.txt")), "extra");
    EXPECT_EQ(readFile(path("lib/velho.txt")), "renovado");
    EXPECT_EQ(readFile(path("share/doc/leia.txt")), "leia");
    EXPECT_EQ(readFile(path("Dravik")), recordingScript());
}

TEST_F(InstallerTest, RefusedPackagesChangeNothingAndTheProgramGoesOn)
{
    // Each case rewrites the package and lists it again, so the package matches the signed list
    // and only its content can cause the refusal.
    const auto hostile = [&](const QList<RawZipEntry> &entries) {
        return std::function<void()>([=, this] {
            ASSERT_TRUE(writeRawZip(download("Dravik.zip"), entries));
            list({"Dravik.zip", "Zobrint.zip"});
        });
    };
    // A valid Dravik entry next to the hostile one; with link set, the hostile entry is written as
    // a symbolic link.
    const auto entry = [&](const QByteArray &name, bool link = false) {
        return hostile({{"Dravik", "novo"}, {name, "fora", link}});
    };
    // 5000 bytes of content with a false declared size: 8000 makes the entry short and 3000 makes
    // it long.
    const auto misdeclared = [&](quint32 declared, bool deflated) {
        return std::function<void()>([=, this] {
            writeFile(download("Dravik.zip"),
                      misdeclaredEntry("leia.txt", patterned(5000), declared, deflated));
            list({"Dravik.zip", "Zobrint.zip"});
        });
    };
    // The key path becomes protected only through this setting, and the "key" case expects it
    // refused.
    setup.protectedPaths = {"chaves/actualizacoes.pem"};
    struct Case
    {
        const char *name;
        std::function<void()> prepare;
        QString why;
    };
    const QList<Case> cases = {
        {"not in the list", [&] { list({"Dravik.zip"}); },
         "o pacote Zobrint.zip não consta da lista de actualizações assinada"},
        {"swapped",
         [&] {
             // Swapping the two files makes each fail its listed hash; the message names
             // Dravik.zip, the first package run() is given.
             QFile::rename(download("Dravik.zip"), download("troca"));
             QFile::rename(download("Zobrint.zip"), download("Dravik.zip"));
             QFile::rename(download("troca"), download("Zobrint.zip"));
         },
         "o pacote Dravik.zip não corresponde à lista de actualizações assinada"},
        {"truncated",
         [&] {
             QFile(download("Zobrint.zip")).resize(QFileInfo(download("Zobrint.zip")).size() - 1);
         },
         "o pacote Zobrint.zip não corresponde à lista de actualizações assinada"},
        {"older package",
         [&] {
             // Listing before rewriting leaves the list holding the earlier hash, so the rewritten
             // package no longer matches.
             list({"Dravik.zip", "Zobrint.zip"});
             ASSERT_TRUE(writePackage(download("Dravik.zip"), {{"Dravik", "velho"}}));
         },
         "o pacote Dravik.zip não corresponde à lista de actualizações assinada"},
        {"parent folder", entry("../fora.txt"), "entrada recusada: ../fora.txt"},
        {"inner parent", entry("lib/../../fora.txt"), "entrada recusada: lib/../../fora.txt"},
        {"absolute", entry("/tmp/fora.txt"), "entrada recusada: /tmp/fora.txt"},
        {"drive", entry("C:\\fora.txt"), "entrada recusada: C:\\fora.txt"},
        {"resource name", entry(":leia-me"), "entrada recusada: :leia-me"},
        {"link", entry("ligacao", true), "entrada recusada: ligacao"},
        {"Dravik.ini", entry("Dravik.ini"), "traz Dravik.ini, que é da instalação"},
        {"Config.xml", entry("config.XML"), "traz config.XML, que é da instalação"},
        {"Rastel.ini below", entry("lib/Rastel.ini"), "traz lib/Rastel.ini"},
        {"database", entry("Parlow.sqlite"), "traz Parlow.sqlite"},
        {"log", entry("Rastel.log"), "traz Rastel.log"},
        {"lock", entry("Dravik.lock"), "traz Dravik.lock"},
        {"key", entry("chaves/actualizacoes.pem"), "traz chaves/actualizacoes.pem"},
        {"install folder", entry(".rastel-novo-x/a"), "traz .rastel-novo-x/a"},
        {"damaged",
         [&] {
             writeFile(download("Dravik.zip"), "não é um zip");
             list({"Dravik.zip", "Zobrint.zip"});
         },
         "danificado"},
        // An entry that unpacks to fewer or more bytes than it declares; only its size tells.
        {"short entry, stored", misdeclared(8000, false), "o pacote está danificado: "},
        {"short entry, deflated", misdeclared(8000, true),
         "leia.txt tem 5000 bytes e o pacote declara 8000"},
        {"long entry, stored", misdeclared(3000, false),
         "leia.txt passa dos 3000 bytes que o pacote declara"},
        {"long entry, deflated", misdeclared(3000, true),
         "leia.txt passa dos 3000 bytes que o pacote declara"},
        {"a folder where a file goes",
         [&] { ASSERT_TRUE(QDir(install.path()).mkpath("zobrint/dentro")); },
         "zobrint é uma pasta"},
        {"a file where a folder goes",
         [&] {
             // The folder cases share the install folder, so each one clears what the case before
             // it left: here the zobrint folder, and at 782 the file named lib.
             QDir(path("zobrint")).removeRecursively();
             writeFile(path("lib"), "ficheiro");
             hostile({{"Dravik", "novo"}, {"lib/extra.txt", "extra"}})();
         },
         "lib não é uma pasta"},
        {"a linked folder",
         [&] {
             QFile::remove(path("lib"));
             ASSERT_TRUE(QFile::link(downloads.path(), path("lib")));
             hostile({{"Dravik", "novo"}, {"lib/extra.txt", "extra"}})();
         },
         "lib não é uma pasta"},
    };
    // Each case starts from valid packages and a fresh list, but changes its prepare step makes to
    // the install folder stay in place for the cases after it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writePackage(download("Dravik.zip"), {{"Dravik", recordingScript()}}));
        ASSERT_TRUE(writePackage(download("Zobrint.zip"),
                                 {{"zobrint", toolScript(install.filePath("marca.txt"))}}));
        list({"Dravik.zip", "Zobrint.zip"});
        c.prepare();
        ClosableProgram program(install.path(), true);
        ASSERT_TRUE(program.running());
        // A refused install must leave every file and mode as they were, and the program still
        // running without a close request.
        const QMap<QString, QByteArray> before = snapshot(install.path());
        balloons.clear();

        EXPECT_EQ(run(), PackageInstaller::Outcome::Refused);
        EXPECT_EQ(snapshot(install.path()), before);
        EXPECT_TRUE(program.running());
        EXPECT_EQ(program.closes, 0);
        ASSERT_EQ(balloons.size(), 1);
        EXPECT_TRUE(balloons[0].startsWith("Não foi possível actualizar a aplicação (Dravik): "))
            << balloons[0].toStdString();
        EXPECT_TRUE(balloons[0].contains(c.why)) << balloons[0].toStdString();
        // Failures show icon 3 with timeout -1, where the progress balloons use 1 and 1000.
        EXPECT_EQ(icons.last(), 3);
        EXPECT_EQ(timeouts.last(), -1);
    }
}

TEST_F(InstallerTest, AProgramThatDoesNotCloseKeepsItsVersionAndNothingStarts)
{
    // A program that never closes: after one request the install gives up with NotStopped and
    // changes nothing.
    ClosableProgram program(install.path(), false);
    ASSERT_TRUE(program.running());
    const QMap<QString, QByteArray> before = snapshot(install.path());

    EXPECT_EQ(run(), PackageInstaller::Outcome::NotStopped);
    EXPECT_EQ(balloons,
              QStringList {"Não foi possível actualizar porque não consegui parar a "
                           "aplicação (Dravik)"});
    EXPECT_EQ(icons, QList<int> {3});
    EXPECT_EQ(timeouts, QList<int> {-1});
    // Asked once, then waited for over every attempt and the closing wait.
    EXPECT_EQ(program.closes, 1);
    EXPECT_TRUE(program.running());
    EXPECT_EQ(snapshot(install.path()), before);
    // The marker is missing, so the tool never ran.
    EXPECT_FALSE(QFile::exists(path("marca.txt")));
}

// A program that took the close message is waited for while it finishes its document, well
// beyond the attempts; one whose window never answers is given the attempts only.
TEST_F(InstallerTest, AProgramThatTookTheCloseMessageIsWaitedForUntilItEnds)
{
    // The attempts last a tenth of a second; each program ends a second on, long after them.
    setup.closingWaitMs = 60 * 1000;
    // Five attempts of closePauseMs 20 come to 100 ms, the tenth of a second mentioned above.
    setup.closeAttempts = 5;
    constexpr int kEndsAfterMs = 1000;
    const struct
    {
        const char *name;
        ClosableProgram::Behaviour behaviour;
        PackageInstaller::Outcome outcome;
        int closes;
    } cases[] = {
        {"took the message", {true, kEndsAfterMs, 60}, PackageInstaller::Outcome::Installed, 1},
        {"never answers",
         {false, -1, kEndsAfterMs / 1000},
         PackageInstaller::Outcome::NotStopped,
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("Dravik.args"));
        ClosableProgram program(install.path(), c.behaviour);
        ASSERT_TRUE(program.running());
        balloons.clear();

        // Only the main package, so the tool plays no part in the timing.
        EXPECT_EQ(run({"Dravik.zip"}), c.outcome);
        EXPECT_EQ(program.closes, c.closes);
        if (c.outcome == PackageInstaller::Outcome::Installed) {
            EXPECT_FALSE(program.running());
            EXPECT_EQ(readFile(path("Dravik")), recordingScript());
            // The new program was started.
            EXPECT_EQ(RecordingProgram::argumentsOf(path("Dravik")), QStringList());
            EXPECT_EQ(balloons.size(), 2);
        } else {
            EXPECT_TRUE(program.running());
            // No args file means no program was started.
            EXPECT_FALSE(QFile::exists(path("Dravik.args")));
            EXPECT_EQ(balloons,
                      QStringList {"Não foi possível actualizar porque não consegui parar a "
                                   "aplicação (Dravik)"});
        }
    }
}

TEST_F(InstallerTest, AFailureWhileReplacingPutsEveryOldFileBackAndRestartsTheOldVersion)
{
    ASSERT_TRUE(writeRawZip(
        download("Dravik.zip"),
        {{"Dravik", recordingScript()}, {"dados.txt", "novos"}, {"lib/extra.txt", "extra"}}));
    list({"Dravik.zip", "Zobrint.zip"});
    const QMap<QString, QByteArray> before = snapshot(install.path());
    // After the first file is in, the next staged one is taken away: its rename fails.
    setup.afterStep = [this](int step) {
        if (step != 1)
            return;
        const QStringList staging =
            QDir(install.path()).entryList({".rastel-novo-*"}, QDir::Dirs | QDir::Hidden);
        // Exactly one staging folder is expected, so the removal hits the install in progress.
        ASSERT_EQ(staging.size(), 1);
        QFile::remove(path(staging[0] + "/dados.txt"));
    };

    EXPECT_EQ(run(), PackageInstaller::Outcome::Restored);
    // The old version's program was started again, and recorded it.
    EXPECT_EQ(RecordingProgram::argumentsOf(path("Dravik")), QStringList());
    QMap<QString, QByteArray> after = snapshot(install.path());
    // The restarted old program writes Dravik.args; apart from that file the folder must match its
    // state before the install.
    after.remove("Dravik.args");
    EXPECT_EQ(after, before);
    EXPECT_EQ(modeOf(path("dados.txt")), 0600);
    ASSERT_EQ(balloons.size(), 1);
    EXPECT_TRUE(
        balloons[0].endsWith("/dados.txt. A versão anterior foi reposta (1 ficheiro reposto)."))
        << balloons[0].toStdString();
    EXPECT_EQ(icons, QList<int> {3});
    EXPECT_FALSE(QFile::exists(path("marca.txt")));
}

TEST_F(InstallerTest, WithoutTheToolTheInstallGoesOn)
{
    // Without Zobrint.zip the tool step is only logged, and both progress balloons still appear.
    EXPECT_EQ(run({"Dravik.zip"}), PackageInstaller::Outcome::Installed);
    EXPECT_TRUE(logHas("Nenhum pacote trouxe a ferramenta zobrint"));
    EXPECT_EQ(readFile(path("novo.txt")), "novo");
    EXPECT_EQ(balloons.size(), 2);
}

// The tool is given its time and no more; a failing tool is logged and the program starts.
// A tool stopped at its limit takes the processes it started with it.
TEST_F(InstallerTest, AToolThatFailsOrHangsIsLoggedAndTheProgramStarts)
{
    // One second; the log line then reads "1 segundos", as the expected text shows.
    setup.toolTimeLimitMs = 1000;
    // The third script writes its background child's pid here so that the test can check the child
    // ended with the tool.
    const QString childPid = downloads.filePath("filho.pid");
    const struct
    {
        const char *name;
        QByteArray script;
        QString logged;
    } cases[] = {
        {"fails", "#!/bin/sh\nexit 3\n", "A ferramenta zobrint falhou (código 3)."},
        {"hangs", "#!/bin/sh\nexec sleep 60\n",
         "A ferramenta zobrint não terminou em 1 segundos e foi interrompida."},
        {"hangs waiting for its child",
         "#!/bin/sh\nsleep 60 &\necho $! > '" + childPid.toUtf8() + "'\nwait\n",
         "A ferramenta zobrint não terminou em 1 segundos e foi interrompida."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writePackage(download("Zobrint.zip"), {{"zobrint", c.script}}));
        list({"Dravik.zip", "Zobrint.zip"});
        QFile::remove(path("Dravik.args"));
        QFile::remove(childPid);
        notifier.log.clear();
        EXPECT_EQ(run(), PackageInstaller::Outcome::Installed);
        EXPECT_TRUE(logHas(c.logged)) << notifier.log.join('\n').toStdString();
        EXPECT_EQ(RecordingProgram::argumentsOf(path("Dravik")), QStringList());
        // Only the third case writes the pid file.
        if (QFile::exists(childPid)) {
            const qint64 pid = readFile(childPid).trimmed().toLongLong();
            ASSERT_GT(pid, 0);
            // Gone, or a zombie that only waits for its new parent to collect it.
            EXPECT_TRUE(waitUntil(
                [&] {
                    const QString proc = QStringLiteral("/proc/%1/stat").arg(pid);
                    const QByteArray stat = readFile(proc);
                    // The state letter follows ") " after the command name in /proc/<pid>/stat, so
                    // it sits two characters after the last ')'; "Z" means a zombie, which counts
                    // as ended.
                    return !QFile::exists(proc) || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
                },
                10000))
                << "the tool's child still runs";
            ::kill(pid_t(pid), SIGKILL);
        }
    }
}

TEST_F(InstallerTest, ALaterPackageReplacesAnEarlierOnesFile)
{
    ASSERT_TRUE(writePackage(download("Extra.zip"), {{"novo.txt", "mais novo"}}));
    list({"Dravik.zip", "Extra.zip"});
    // The packages are given in this order, so Extra.zip comes after Dravik.zip and its novo.txt
    // is the one that stays.
    EXPECT_EQ(run({"Dravik.zip", "Extra.zip"}), PackageInstaller::Outcome::Installed);
    EXPECT_EQ(readFile(path("novo.txt")), "mais novo");
}

// Sizes declared near 2^62 would overflow a running total and pass the limits: the sum stops
// as soon as it passes the limit.
TEST_F(InstallerTest, DeclaredSizesThatWouldOverflowTheTotalAreRefused)
{
    writeFile(download("Dravik.zip"), hugeDeclaredSizes(3));
    QList<platform::ZipEntryInfo> entries;
    QString why;
    // The archive reads without error, so the refusal has to come from the size total and not from
    // a damaged archive.
    ASSERT_TRUE(platform::ZipArchive::entries(download("Dravik.zip"), &entries, &why))
        << why.toStdString();
    ASSERT_EQ(entries.size(), 3);
    list({"Dravik.zip", "Zobrint.zip"});
    const QMap<QString, QByteArray> before = snapshot(install.path());

    EXPECT_EQ(run(), PackageInstaller::Outcome::Refused);
    EXPECT_EQ(snapshot(install.path()), before);
    ASSERT_EQ(balloons.size(), 1);
    // 1073741824 is 2^30 bytes; the sum of the declared sizes is refused once it passes this
    // limit, before it can overflow.
    EXPECT_TRUE(balloons[0].contains("os pacotes ocupam mais do que os 1073741824 bytes "
                                     "permitidos"))
        << balloons[0].toStdString();
}
