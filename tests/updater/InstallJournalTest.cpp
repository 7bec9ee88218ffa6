#include "platform/install/InstallJournal.h"
#include "UpdaterPaths.h"
#include "UpdaterTestSupport.h"
#include "platform/ipc/InstanceLock.h"
#include "support/TestDoubles.h"
#include "support/files/TestFiles.h"
#include "support/zip/RawZip.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// The program files of a folder with their contents: the install's own folders, the
// programs' log and lock, and folders left out.
QMap<QString, QByteArray> programFiles(const QString &root)
{
    QMap<QString, QByteArray> files = snapshot(root);
    files.removeIf([](const auto &file) {
        return file.key().startsWith(".rastel-") || file.key().endsWith(".log")
            || file.key().endsWith(".lock") || file.value() == "<pasta>";
    });
    return files;
}

QStringList leftovers(const QString &root)
{
    return QDir(root).entryList({".rastel-*"}, QDir::AllEntries | QDir::Hidden);
}

const QByteArray kOldProgram = "#!/bin/sh\necho antigo\n";
const QByteArray kNewProgram = "#!/bin/sh\necho novo\n";

// A folder with an old version, and the packages of a new one: a replaced program and file,
// a new file, and a file in a new sub-folder.
class InterruptedInstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(downloads.isValid());
        ASSERT_TRUE(writeRawZip(download("Dravik.zip"),
                                {{"Dravik", kNewProgram},
                                 {"dados.txt", "novos"},
                                 {"novo.txt", "novo"},
                                 {"lib/extra.txt", "extra"}}));
        ASSERT_TRUE(writeRawZip(download("Zobrint.zip"), {{"zobrint", "#!/bin/sh\nexit 0\n"}}));
    }

    // A fresh program folder of the old version.
    void oldVersion(const QString &folder)
    {
        writeFile(QDir(folder).filePath("Dravik"), kOldProgram);
        QFile::setPermissions(QDir(folder).filePath("Dravik"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(QDir(folder).filePath("dados.txt"), "antigos");
        writeFile(QDir(folder).filePath("Config.xml"), "<Configura/>");
    }

    // Runs the install in a process of its own that kills itself after that step.
    bool installKilledAt(const QString &folder, int step)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromUtf8(UpdaterPaths::kInstallChild),
                    {folder, downloads.path(), QString::number(step), "Dravik.zip", "Zobrint.zip"});
        return child.waitForFinished(60000) && child.exitStatus() == QProcess::CrashExit;
    }

    QString download(const QString &name) const { return downloads.filePath(name); }

    QTemporaryDir downloads;
    RecordingNotifier notifier;
    rt::ScopedNotifier scopedNotifier {&notifier};
};

} // namespace

// Killed after each of its steps in turn, the install leaves a whole program, old or new, and
// the next start puts back the old version or, once the install was whole, keeps the new one.
TEST_F(InterruptedInstallTest, KilledAfterEachStepTheFolderKeepsAWholeProgram)
{
    QTemporaryDir newFolder;
    oldVersion(newFolder.path());
    QMap<QString, QByteArray> newVersion;
    {
        // The folder as a whole install leaves it.
        QProcess child;
        child.start(QString::fromUtf8(UpdaterPaths::kInstallChild),
                    {newFolder.path(), downloads.path(), "-1", "Dravik.zip", "Zobrint.zip"});
        ASSERT_TRUE(child.waitForFinished(60000));
        newVersion = programFiles(newFolder.path());
        ASSERT_EQ(newVersion.value("Dravik"), kNewProgram);
        ASSERT_EQ(newVersion.value("lib/extra.txt"), "extra");
    }
    // The journal (0), five renames (1 to 5) and the install marked whole (6); the files go in
    // as the packages hold them, the two old ones (Dravik, dados.txt) first. What the next start
    // says it did.
    constexpr int kFiles = 5;
    const QString undone = QStringLiteral("A instalação interrompida em %1 foi desfeita: %2.");
    const QString restored = QStringLiteral("a versão anterior foi reposta (%1)");
    const QString said[] = {
        undone.arg("%1", "nenhum ficheiro tinha sido substituído, nada precisou de ser reposto"),
        undone.arg("%1", restored.arg("1 ficheiro reposto")),
        undone.arg("%1", restored.arg("2 ficheiros repostos")),
        undone.arg("%1", restored.arg("2 ficheiros repostos, 1 ficheiro novo retirado")),
        undone.arg("%1", restored.arg("2 ficheiros repostos, 2 ficheiros novos retirados")),
        undone.arg("%1", restored.arg("2 ficheiros repostos, 3 ficheiros novos retirados")),
        QStringLiteral("Foi concluída a instalação interrompida em %1."),
    };
    for (int step = 0; step <= kFiles + 1; ++step) {
        SCOPED_TRACE(step);
        QTemporaryDir folder;
        oldVersion(folder.path());
        const QMap<QString, QByteArray> before = programFiles(folder.path());
        ASSERT_TRUE(installKilledAt(folder.path(), step));

        // Whatever the moment, the program's name holds a whole program.
        const QByteArray program = readFile(folder.filePath("Dravik"));
        EXPECT_TRUE(program == kOldProgram || program == kNewProgram) << program.constData();
        EXPECT_TRUE(QFileInfo(folder.filePath("Dravik")).isExecutable());
        EXPECT_FALSE(leftovers(folder.path()).isEmpty());

        const QStringList lines = platform::InstallJournal::recoverAtStart(folder.path());
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0], said[step].arg(folder.path()));
        EXPECT_EQ(programFiles(folder.path()), step <= kFiles ? before : newVersion);
        EXPECT_TRUE(leftovers(folder.path()).isEmpty())
            << leftovers(folder.path()).join(' ').toStdString();
        EXPECT_FALSE(QDir(folder.filePath("lib")).exists() && step <= kFiles);
        // A second start finds nothing left to do.
        EXPECT_TRUE(platform::InstallJournal::recoverAtStart(folder.path()).isEmpty());
    }
}

// The updater's own start puts things right before it reads its arguments.
TEST_F(InterruptedInstallTest, RastelsNextStartUndoesTheInterruptedInstall)
{
    QTemporaryDir folder;
    oldVersion(folder.path());
    const QMap<QString, QByteArray> before = programFiles(folder.path());
    ASSERT_TRUE(QFile::copy(QDir(UpdaterPaths::kProgramFolder).filePath("Rastel"),
                            folder.filePath("Rastel")));
    ASSERT_TRUE(installKilledAt(folder.path(), 3));
    EXPECT_NE(programFiles(folder.path()), before);

    QProcess rastel;
    rastel.start(folder.filePath("Rastel"), {"uma linha que não serve"});
    ASSERT_TRUE(rastel.waitForFinished(30000));
    QMap<QString, QByteArray> after = programFiles(folder.path());
    after.remove("Rastel");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(leftovers(folder.path()).isEmpty());
    EXPECT_TRUE(
        QString::fromUtf8(readFile(folder.filePath("Rastel.log"))).contains("foi desfeita"));
}

// While an updater holds the folder, a start leaves its install alone.
TEST_F(InterruptedInstallTest, ARunningUpdatersInstallIsLeftAlone)
{
    QTemporaryDir folder;
    oldVersion(folder.path());
    ASSERT_TRUE(installKilledAt(folder.path(), 2));
    const QMap<QString, QByteArray> cut = programFiles(folder.path());
    {
        platform::InstanceLock updater("Rastel", folder.path());
        ASSERT_TRUE(updater.tryLock());
        EXPECT_TRUE(platform::InstallJournal::recoverAtStart(folder.path()).isEmpty());
        EXPECT_EQ(programFiles(folder.path()), cut);
        EXPECT_FALSE(leftovers(folder.path()).isEmpty());
    }
    EXPECT_EQ(platform::InstallJournal::recoverAtStart(folder.path()).size(), 1);
}

// A journal that names paths outside the folder is no journal: nothing outside is touched.
TEST_F(InterruptedInstallTest, AJournalThatLeavesTheFolderIsIgnored)
{
    QTemporaryDir root;
    const QString folder = root.filePath("programa");
    ASSERT_TRUE(QDir().mkpath(folder + "/.rastel-anterior-x"));
    ASSERT_TRUE(QDir().mkpath(folder + "/.rastel-novo-x"));
    writeFile(root.filePath("fora.txt"), "fora");
    writeFile(folder + "/.rastel-anterior-x/diario",
              "rastel-diario 1\nnovo .rastel-novo-x\nficheiro 0 ..%2Ffora.txt\nfim\n");
    platform::InstallJournal::recoverAtStart(folder);
    EXPECT_EQ(readFile(root.filePath("fora.txt")), "fora");
    EXPECT_TRUE(leftovers(folder).isEmpty());
}

// A journal found at a start is held to the installer's own rules: only program files, no link
// followed on the way, an old file put back only from a plain backup, and a file removed only
// when it is the one the install brought. Whatever the journal says, the program stays whole,
// nothing outside the folder changes, and the journal's folders go.
TEST_F(InterruptedInstallTest, AHostileJournalChangesNothing)
{
    struct Case
    {
        const char *name;
        QByteArray lines; // between the journal's first two lines and its end
        // Puts what the journal relies on in place, in the program folder and its backup.
        std::function<void(const QDir &program, const QDir &backup, const QDir &outside)> prepare;
        QString said; // part of a line that recovery logs
        // How its first line ends: what was done.
        QString summary = QStringLiteral("não foi desfeita por inteiro: nada foi reposto, 1 "
                                         "ficheiro ficou como estava:");
    };
    const QString nothingNeeded =
        QStringLiteral("foi desfeita: nenhum ficheiro tinha sido substituído, nada precisou de "
                       "ser reposto.");
    const auto linkTo = [](const QString &target, const QString &link) {
        ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();
    };
    const QList<Case> cases = {
        {"a backup that is a link", "ficheiro 1 Dravik\n",
         [&](const QDir &, const QDir &backup, const QDir &outside) {
             linkTo(outside.filePath("fora.txt"), backup.filePath("Dravik"));
         },
         "/Dravik ficou como estava: a cópia guardada não é um ficheiro."},
        {"a backup that is a pipe", "ficheiro 1 Dravik\n",
         [&](const QDir &, const QDir &backup, const QDir &) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(backup.filePath("Dravik")).constData(), 0600), 0);
         },
         "/Dravik ficou como estava: a cópia guardada não é um ficheiro."},
        {"a linked folder to write through", "ficheiro 1 lib/fora.txt\n",
         [&](const QDir &program, const QDir &backup, const QDir &outside) {
             linkTo(outside.path(), program.filePath("lib"));
             ASSERT_TRUE(backup.mkpath("lib"));
             writeFile(backup.filePath("lib/fora.txt"), "por cima");
         },
         "/lib/fora.txt ficou como estava: o caminho não é o de um ficheiro do programa."},
        {"a linked folder to delete through", "ficheiro 0 lib/fora.txt\n",
         [&](const QDir &program, const QDir &backup, const QDir &outside) {
             linkTo(outside.path(), program.filePath("lib"));
             // Even the outside file's twin in the backup does not make it the install's.
             ASSERT_TRUE(backup.mkpath(".rastel-novos/lib"));
             ASSERT_EQ(
                 ::link(
                     QFile::encodeName(outside.filePath("fora.txt")).constData(),
                     QFile::encodeName(backup.filePath(".rastel-novos/lib/fora.txt")).constData()),
                 0);
         },
         "/lib/fora.txt ficou como estava: o caminho não é o de um ficheiro do programa."},
        {"a new folder through a link", "pasta lib/vazia\n",
         [&](const QDir &program, const QDir &, const QDir &outside) {
             linkTo(outside.path(), program.filePath("lib"));
         },
         nothingNeeded, nothingNeeded},
        {"the program called new",
         "ficheiro 0 Dravik\n",
         {},
         "/Dravik ficou como estava: não é o ficheiro que a instalação trouxe."},
        {"a new file whose twin is another file", "ficheiro 0 dados.txt\n",
         [&](const QDir &, const QDir &backup, const QDir &) {
             ASSERT_TRUE(backup.mkpath(".rastel-novos"));
             writeFile(backup.filePath(".rastel-novos/dados.txt"), "antigos");
         },
         "/dados.txt ficou como estava: não é o ficheiro que a instalação trouxe."},
        {"a missing backup", "ficheiro 1 Dravik\n", {}, nothingNeeded, nothingNeeded},
        {"an old file put back beside one left alone", "ficheiro 1 dados.txt\nficheiro 0 Dravik\n",
         [&](const QDir &program, const QDir &backup, const QDir &) {
             ASSERT_TRUE(
                 QFile::rename(program.filePath("dados.txt"), backup.filePath("dados.txt")));
             writeFile(program.filePath("dados.txt"), "novos");
         },
         "/Dravik ficou como estava: não é o ficheiro que a instalação trouxe.",
         "não foi desfeita por inteiro: a versão anterior foi reposta só em parte (1 ficheiro "
         "reposto), 1 ficheiro ficou como estava:"},
        {"the settings", "ficheiro 1 Config.xml\n",
         [&](const QDir &, const QDir &backup, const QDir &) {
             writeFile(backup.filePath("Config.xml"), "<Outra/>");
         },
         "não é válido: foi posto de parte sem mudar nada.", "sem mudar nada."},
        {"the database", "ficheiro 0 Parlow.sqlite\n", {}, "não é válido", "sem mudar nada."},
        {"the settings in another case",
         "ficheiro 0 lib%2Fdravik.INI\n",
         {},
         "não é válido",
         "sem mudar nada."},
        {"a parent folder",
         "ficheiro 0 ..%2Ffora%2Ffora.txt\n",
         {},
         "não é válido",
         "sem mudar nada."},
        {"an absolute path",
         "ficheiro 0 %2Ftmp%2Ffora.txt\n",
         {},
         "não é válido",
         "sem mudar nada."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QDir outside(root.filePath("fora"));
        ASSERT_TRUE(outside.mkpath("vazia"));
        writeFile(outside.filePath("fora.txt"), "fora");
        const QDir program(root.filePath("programa"));
        ASSERT_TRUE(program.mkpath("."));
        oldVersion(program.path());
        writeFile(program.filePath("Parlow.sqlite"), "documentos");
        const QDir backup(program.filePath(".rastel-anterior-x"));
        ASSERT_TRUE(backup.mkpath("."));
        ASSERT_TRUE(program.mkpath(".rastel-novo-x"));
        writeFile(backup.filePath("diario"),
                  "rastel-diario 1\nnovo .rastel-novo-x\n" + c.lines + "fim\n");
        const QMap<QString, QByteArray> before = programFiles(program.path());
        const QMap<QString, QByteArray> outsideBefore = snapshot(outside.path());
        if (c.prepare)
            c.prepare(program, backup, outside);

        const QStringList said = platform::InstallJournal::recoverAtStart(program.path());

        // A plain file first: a pipe in its place would hang the reading.
        struct stat st = {};
        ASSERT_EQ(::lstat(QFile::encodeName(program.filePath("Dravik")).constData(), &st), 0);
        ASSERT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(readFile(program.filePath("Dravik")), kOldProgram);
        EXPECT_EQ(programFiles(program.path()), before);
        EXPECT_EQ(snapshot(outside.path()), outsideBefore);
        EXPECT_TRUE(leftovers(program.path()).isEmpty())
            << leftovers(program.path()).join(' ').toStdString();
        EXPECT_TRUE(said.join('\n').contains(c.said)) << said.join('\n').toStdString();
        ASSERT_FALSE(said.isEmpty());
        EXPECT_TRUE(said[0].endsWith(c.summary)) << said[0].toStdString();
    }
}
