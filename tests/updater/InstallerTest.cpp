#include "UpdaterTestSupport.h"
#include "platform/ipc/CloseChannel.h"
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

#include <sys/stat.h>

using namespace rastel;
using namespace testing_support;

namespace {

const QString kCaption = QStringLiteral("Dravikactualiza");

// Every file below a folder with its content, so that "nothing changed" can be checked whole.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path),
                     QFileInfo(path).isDir() ? QByteArray("<pasta>") : readFile(path));
    }
    return files;
}

// The permission bits of a file.
unsigned modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The script of a program that records its start, as a package would carry it.
QByteArray recordingScript()
{
    QTemporaryDir scratch;
    const RecordingProgram program(scratch.filePath("p"));
    return readFile(program.path());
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
        QFile::setPermissions(path("dados.txt"), QFile::ReadOwner | QFile::WriteOwner);
        writeFile(path("Config.xml"), "<Configura/>");
        setup.CaptionPrograma = kCaption;
        setup.NomePrograma = "Dravik";
        setup.PastaInstalacao = install.path();
        setup.closePauseMs = 20;
        setup.closingWaitMs = 500;
        ASSERT_TRUE(writePackage(
            download("Dravik.zip"),
            {{"Dravik", recordingScript()}, {"dados.txt", "novos"}, {"novo.txt", "novo"}}));
        ASSERT_TRUE(writePackage(download("Zobrint.zip"),
                                 {{"zobrint", toolScript(install.filePath("marca.txt"))}}));
    }

    QString path(const QString &name) const { return install.filePath(name); }
    QString download(const QString &name) const { return downloads.filePath(name); }

    // Runs the install on a thread of its own, as the updater does, while this thread answers
    // the close channel.
    PackageInstaller::Outcome run(const QStringList &packages = {"Dravik.zip", "Zobrint.zip"})
    {
        PackageInstaller installer(
            setup, [this](const QString &text, std::int16_t icon, std::int16_t timeout) {
                const QMutexLocker lock(&mutex);
                balloons.append(text);
                icons.append(icon);
                timeouts.append(timeout);
            });
        PackageInstaller::Outcome outcome = PackageInstaller::Outcome::Refused;
        std::unique_ptr<QThread> thread(
            QThread::create([&] { outcome = installer.run(downloads.path(), packages); }));
        thread->start();
        while (!thread->wait(10))
            QCoreApplication::processEvents();
        return outcome;
    }

    bool logHas(const QString &part) const
    {
        return std::any_of(notifier.log.begin(), notifier.log.end(),
                           [&](const QString &line) { return line.contains(part); });
    }

    QTemporaryDir install;
    QTemporaryDir downloads;
    PackageInstaller::Setup setup;
    QMutex mutex;
    QStringList balloons;
    QList<int> icons;
    QList<int> timeouts;
    RecordingNotifier notifier;
    rt::ScopedNotifier scopedNotifier {&notifier};
};

// A program of the install folder that is running: a copy of sleep under its name, and the
// close channel of its window answered by this test.
class RunningProgram
{
public:
    struct Behaviour
    {
        // Its window takes close messages.
        bool listens = true;
        // It ends when asked to close, after this delay; never when negative.
        int closeDelayMs = 0;
        // It ends by itself after this many seconds.
        int lifeSeconds = 60;
    };

    RunningProgram(const QString &folder, bool obeysClose)
        : RunningProgram(folder, Behaviour {true, obeysClose ? 0 : -1})
    {
    }
    RunningProgram(const QString &folder, Behaviour behaviour)
        : m_channel(kCaption, folder, [this, behaviour] {
            ++closes;
            if (behaviour.closeDelayMs == 0)
                m_process.kill();
            else if (behaviour.closeDelayMs > 0)
                QTimer::singleShot(behaviour.closeDelayMs, &m_process,
                                   [this] { m_process.kill(); });
        })
    {
        const QString program = QDir(folder).filePath("Dravik");
        if (copySleepProgram(program))
            m_process.start(program, {QString::number(behaviour.lifeSeconds)});
        m_process.waitForStarted();
        if (behaviour.listens)
            m_channel.listen();
    }
    ~RunningProgram()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    int closes = 0;

private:
    QProcess m_process;
    platform::CloseChannel m_channel;
};

} // namespace

TEST_F(InstallerTest, ClosesInstallsRunsTheToolAndRestarts)
{
    RunningProgram program(install.path(), true);
    ASSERT_TRUE(program.running());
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
    EXPECT_EQ(modeOf(path("dados.txt")), 0600);

    // The tool ran and was waited for before the new program started.
    const QFileInfo marker(path("marca.txt"));
    ASSERT_TRUE(marker.exists());
    EXPECT_TRUE(readFile(marker.filePath()).startsWith("zobrint "));
    ASSERT_EQ(RecordingProgram::argumentsOf(path("Dravik")), QStringList());
    EXPECT_GT(QFileInfo(path("Dravik.args")).lastModified(), marker.lastModified());

    EXPECT_EQ(balloons,
              QStringList({"Instalação em curso a aplicação (Dravik)",
                           "Instalação Terminada para a aplicação (Dravik)"}));
    EXPECT_EQ(icons, QList<int>({1, 1}));
    EXPECT_EQ(timeouts, QList<int>({1000, 1000}));
    EXPECT_TRUE(logHas("O pacote Dravik.zip não foi verificado"));
    EXPECT_TRUE(logHas("O pacote Zobrint.zip não foi verificado"));
    // No staging or backup folder is left behind.
    for (const QString &name : QDir(install.path()).entryList(QDir::AllEntries | QDir::Hidden))
        EXPECT_FALSE(name.startsWith(".rastel")) << name.toStdString();
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(InstallerTest, SignedPackagesAndRestartParameters)
{
    const SigningKey key;
    ASSERT_TRUE(key.valid());
    ASSERT_TRUE(key.sign({download("Dravik.zip"), download("Zobrint.zip")}));
    setup.PublicKey = key.publicKeyPem();
    setup.ParametrosArranque = "ftp.exemplo:2121";

    EXPECT_EQ(run(), PackageInstaller::Outcome::Installed);
    EXPECT_TRUE(logHas("O pacote Dravik.zip tem uma assinatura válida."));
    EXPECT_TRUE(logHas("O pacote Zobrint.zip tem uma assinatura válida."));
    EXPECT_EQ(RecordingProgram::argumentsOf(path("Dravik")), QStringList {"ftp.exemplo:2121"});
}

TEST_F(InstallerTest, RefusedPackagesChangeNothingAndTheProgramGoesOn)
{
    const SigningKey key;
    const SigningKey other;
    ASSERT_TRUE(key.valid() && other.valid());
    const auto hostile = [&](const QByteArray &name, bool link = false) {
        return std::function<void()>([=, this, &key] {
            ASSERT_TRUE(
                writeRawZip(download("Dravik.zip"), {{"Dravik", "novo"}, {name, "fora", link}}));
            ASSERT_TRUE(key.sign({download("Dravik.zip"), download("Zobrint.zip")}));
        });
    };
    struct Case
    {
        const char *name;
        std::function<void()> prepare;
        QString why;
    };
    const QList<Case> cases = {
        {"bad signature",
         [&] {
             ASSERT_TRUE(other.sign({download("Dravik.zip")}));
             ASSERT_TRUE(key.sign({download("Zobrint.zip")}));
         },
         "a assinatura do pacote Dravik.zip não é válida"},
        {"missing signature",
         [&] {
             ASSERT_TRUE(key.sign({download("Dravik.zip")}));
             QFile::remove(download("Zobrint.zip.sig"));
         },
         "o pacote Zobrint.zip não tem assinatura"},
        {"parent folder", hostile("../fora.txt"), "entrada recusada: ../fora.txt"},
        {"absolute", hostile("/tmp/fora.txt"), "entrada recusada: /tmp/fora.txt"},
        {"sub-folder", hostile("pasta/fora.txt"), "entrada recusada: pasta/fora.txt"},
        {"drive", hostile("C:\\fora.txt"), "entrada recusada: C:\\fora.txt"},
        {"link", hostile("ligacao", true), "entrada recusada: ligacao"},
        {"folder entry", hostile("pasta/"), "entrada recusada: pasta/"},
        {"damaged",
         [&] {
             writeFile(download("Dravik.zip"), "não é um zip");
             ASSERT_TRUE(key.sign({download("Dravik.zip"), download("Zobrint.zip")}));
         },
         "danificado"},
    };
    setup.PublicKey = key.publicKeyPem();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        RunningProgram program(install.path(), true);
        ASSERT_TRUE(program.running());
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
        EXPECT_EQ(icons.last(), 3);
        EXPECT_EQ(timeouts.last(), -1);
    }
}

TEST_F(InstallerTest, AProgramThatDoesNotCloseKeepsItsVersionAndNothingStarts)
{
    RunningProgram program(install.path(), false);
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
    EXPECT_FALSE(QFile::exists(path("marca.txt")));
}

// A program that took the close message is waited for while it finishes its document, well
// beyond the attempts; one whose window never answers is given the attempts only.
TEST_F(InstallerTest, AProgramThatTookTheCloseMessageIsWaitedForUntilItEnds)
{
    // The attempts last well under a second; each program ends three seconds on.
    setup.closingWaitMs = 60 * 1000;
    constexpr int kEndsAfterMs = 3000;
    const struct
    {
        const char *name;
        RunningProgram::Behaviour behaviour;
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
        RunningProgram program(install.path(), c.behaviour);
        ASSERT_TRUE(program.running());
        balloons.clear();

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
            EXPECT_FALSE(QFile::exists(path("Dravik.args")));
            EXPECT_EQ(balloons,
                      QStringList {"Não foi possível actualizar porque não consegui parar a "
                                   "aplicação (Dravik)"});
        }
    }
}

TEST_F(InstallerTest, AFailureWhileReplacingPutsEveryOldFileBackAndRestartsTheOldVersion)
{
    // The second package's file cannot replace the folder of that name.
    ASSERT_TRUE(QDir(install.path()).mkdir("zobrint"));
    writeFile(path("zobrint/dentro.txt"), "fica");
    const QMap<QString, QByteArray> before = snapshot(install.path());

    EXPECT_EQ(run(), PackageInstaller::Outcome::Restored);
    // The old program was started again, and recorded it.
    EXPECT_EQ(RecordingProgram::argumentsOf(path("Dravik")), QStringList());
    QMap<QString, QByteArray> after = snapshot(install.path());
    after.remove("Dravik.args");
    EXPECT_EQ(after, before);
    EXPECT_EQ(modeOf(path("dados.txt")), 0600);
    ASSERT_EQ(balloons.size(), 1);
    EXPECT_TRUE(balloons[0].endsWith(" é uma pasta. A versão anterior foi reposta."))
        << balloons[0].toStdString();
    EXPECT_EQ(icons, QList<int> {3});
    EXPECT_FALSE(QFile::exists(path("marca.txt")));
}

TEST_F(InstallerTest, WithoutTheToolTheInstallGoesOn)
{
    EXPECT_EQ(run({"Dravik.zip"}), PackageInstaller::Outcome::Installed);
    EXPECT_TRUE(logHas("Nenhum pacote trouxe a ferramenta zobrint"));
    EXPECT_EQ(readFile(path("novo.txt")), "novo");
    EXPECT_EQ(balloons.size(), 2);
}

TEST_F(InstallerTest, ALaterPackageReplacesAnEarlierOnesFile)
{
    ASSERT_TRUE(writePackage(download("Extra.zip"), {{"novo.txt", "mais novo"}}));
    EXPECT_EQ(run({"Dravik.zip", "Extra.zip"}), PackageInstaller::Outcome::Installed);
    EXPECT_EQ(readFile(path("novo.txt")), "mais novo");
}
