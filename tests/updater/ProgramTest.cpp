#include "UpdateSite.h"
#include "UpdaterPaths.h"
#include "UpdaterTestSupport.h"
#include "platform/ipc/WorkFolder.h"
#include "support/files/TestFiles.h"
#include "support/ftpserver/FtpTestServer.h"
#include "support/process/RecordingProgram.h"
#include "support/program/ProgramState.h"
#include "updater/core/BuiltInKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace testing_support;

namespace {

// Rastel run as its own program from a folder of its own, with its settings and log there.
class RastelProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
        ASSERT_TRUE(dir.isValid());
        const QString rastel = dir.filePath("Rastel");
        ASSERT_TRUE(QFile::copy(QDir(UpdaterPaths::kProgramFolder).filePath("Rastel"), rastel));
        ASSERT_TRUE(QFile::setPermissions(rastel, QFile::ReadOwner | QFile::ExeOwner));
        ASSERT_TRUE(key.valid());
        ASSERT_TRUE(QFile::copy(key.publicKeyPath(), dir.filePath("chave.pem")));
        writeRastelIni(dir.path(), server, "chave.pem");
        const RecordingProgram old(dir.filePath("Dravik"));
        const QDir downloads(downloadsOf(server));
        ASSERT_TRUE(writePackage(downloads.filePath("Dravik.zip"), {{"Dravik", "novo"}}));
        ASSERT_TRUE(key.publishList(
            downloads.path(),
            {{"Dravik", "3.0.0.46", listedPackages(downloads.path(), {"Dravik.zip"})}}));
    }
    void TearDown() override
    {
        for (QProcess *p : {&first, &second}) {
            p->kill();
            p->waitForFinished();
        }
        // What the killed runs left in the temporary folder.
        platform::WorkFolder::RemoveLeftovers("Rastel", dir.path(), QDir::tempPath());
    }

    void start(QProcess &process, const QString &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The last balloon and the pause before the end are not waited out.
        env.insert("RASTEL_TEST_BALLOON_MS", "200");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(dir.filePath("Rastel"), {arguments});
        ASSERT_TRUE(process.waitForStarted());
    }
    QString line(const QString &mode, const QString &version = "3.0.0.45") const
    {
        return mode + "<@>Dravikactualiza<@>Dravik<@>" + dir.path() + "<@>" + version
            + "<@><@>Dravik.zip";
    }
    QString log() const { return QString::fromUtf8(readFile(dir.filePath("Rastel.log"))); }

    FtpTestServer server;
    SigningKey key;
    QTemporaryDir dir;
    QProcess first;
    QProcess second;
};

} // namespace

// Started by hand, or with a string it cannot use, it ends at once with one line that says who
// starts it, and writes no log.
TEST_F(RastelProgramTest, AStringItCannotUseEndsItAtOnceSayingWhoStartsIt)
{
    for (const QString &arguments : {QStringLiteral("1<@>Dravikactualiza<@>Dravik"), QString(),
                                     QStringLiteral("1<@>C<@>../Dravik<@>/tmp<@>1<@><@>A.zip")}) {
        start(first, arguments);
        ASSERT_TRUE(first.waitForFinished(10000));
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.exitCode(), 0);
        EXPECT_EQ(QString::fromLocal8Bit(first.readAll()),
                  "Rastel: o Rastel é iniciado pelo Dravik quando chega uma actualização; não se "
                  "inicia à mão.\n");
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("Rastel.log")));
}

TEST_F(RastelProgramTest, TheSameVersionSaysSoAndEnds)
{
    start(first, line("1", "3.0.0.46"));
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(log().contains("Balão TEVRA: Não há nenhuma actualização!")) << log().toStdString();
    EXPECT_TRUE(log().contains("Rastel terminado."));
    EXPECT_FALSE(log().contains(server.password()));
    EXPECT_EQ(readFile(dir.filePath("Dravik")).left(9), "#!/bin/sh");
}

// A signed list whose version is not of the program's form ("3.0.45.0" would compare as newer
// than "3.0.0.46", a part past 65535 is no version the program can have) installs nothing and
// says why, at every notice.
TEST_F(RastelProgramTest, AListOfAnotherVersionFormInstallsNothing)
{
    const QDir downloads(downloadsOf(server));
    for (const char *published :
         {"3.0.45", "3.0.45.0", "3.0.0.99999999999999999999999", "3.0.0.65536"}) {
        SCOPED_TRACE(published);
        ASSERT_TRUE(key.publishList(
            downloads.path(),
            {{"Dravik", published, listedPackages(downloads.path(), {"Dravik.zip"})}}));
        QFile::remove(dir.filePath("Rastel.log"));
        start(first, line("1", "3.0.0.46"));
        ASSERT_TRUE(first.waitForFinished(60000));
        EXPECT_TRUE(log().contains(QStringLiteral("Balão TEVRA: 1102 - A versão %1 da lista de "
                                                  "actualizações não tem a forma da versão "
                                                  "instalada 3.0.0.46: nada foi instalado")
                                       .arg(published)))
            << log().toStdString();
        EXPECT_FALSE(log().contains("Existe uma actualização"));
        EXPECT_TRUE(log().contains("Rastel terminado."));
        EXPECT_EQ(readFile(dir.filePath("Dravik")).left(9), "#!/bin/sh");
    }
}

TEST_F(RastelProgramTest, ByHandItAnnouncesTheUpdateAndWaitsAloneInItsFolder)
{
    start(first, line("0"));
    const QString announced = "Balão TEVRA: Existe uma actualização programa (DRAVIK) de "
                              "07-12-2006 10:30 com a versão 3.0.0.46  Clique aqui para "
                              "iniciar o download.";
    ASSERT_TRUE(waitUntil([&] { return log().contains(announced); })) << log().toStdString();
    // It waits for the user; a second one for the same folder ends at once.
    start(second, line("1"));
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(log().contains("Rastel: já há uma actualização em curso em " + dir.path()));
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_FALSE(log().contains("Download terminado"));
}

// A killed run leaves its download folder behind; the next run for the program folder removes
// it, and never the folder of a run that is alive.
TEST_F(RastelProgramTest, AKilledRunsDownloadFolderGoesAtTheNextStart)
{
    const QString prefix = platform::WorkFolder::namePrefix("Rastel", dir.path());
    const auto downloadFolders = [&] {
        return QDir(QDir::tempPath())
            .entryList({prefix + "*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    // A run alive in this process, for the same program folder.
    const platform::WorkFolder alive("Rastel", dir.path(), QDir::tempPath());
    ASSERT_TRUE(alive.isValid()) << alive.errorString().toStdString();
    const QStringList before = downloadFolders();
    ASSERT_EQ(before.size(), 1);

    const QString announced = "Balão TEVRA: Existe uma actualização programa (DRAVIK)";
    start(first, line("0"));
    ASSERT_TRUE(waitUntil([&] { return log().count(announced) == 1; })) << log().toStdString();
    QStringList killed = downloadFolders();
    for (const QString &name : before)
        killed.removeAll(name);
    ASSERT_EQ(killed.size(), 1);
    first.kill();
    ASSERT_TRUE(first.waitForFinished());
    EXPECT_TRUE(downloadFolders().contains(killed[0]));

    start(second, line("0"));
    ASSERT_TRUE(waitUntil([&] { return log().count(announced) == 2; })) << log().toStdString();
    const QStringList now = downloadFolders();
    EXPECT_FALSE(now.contains(killed[0]));
    EXPECT_TRUE(now.contains(QFileInfo(alive.path()).fileName()));
    EXPECT_EQ(now.size(), 2);
}

// Unattended, a site without the publisher's key installs nothing and says so in a balloon.
TEST_F(RastelProgramTest, WithoutAKeyAnywhereNothingIsInstalled)
{
    if (!rastel::BuiltInPublicKey().isEmpty())
        GTEST_SKIP() << "this build has a key built in (DRAVIK_UPDATE_KEY)";
    writeRastelIni(dir.path(), server);
    start(first, line("1"));
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_TRUE(log().contains("Balão TEVRA: Não foi possível verificar as actualizações: não há "
                               "chave pública do editor"))
        << log().toStdString();
    EXPECT_TRUE(log().contains("Rastel terminado."));
    EXPECT_EQ(readFile(dir.filePath("Dravik")).left(9), "#!/bin/sh");
}

// Unattended, a settings file it must refuse is a balloon and a log line, never a box that
// would wait for ever with the folder locked; the log itself is private.
TEST_F(RastelProgramTest, ARefusedSettingsFileIsABalloonWhenUnattended)
{
    QFile::setPermissions(dir.filePath("Rastel.ini"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    const mode_t previous = ::umask(022);
    start(first, line("1"));
    ::umask(previous);
    ASSERT_TRUE(first.waitForFinished(60000)) << log().toStdString();
    EXPECT_EQ(first.exitCode(), 1);
    EXPECT_TRUE(log().contains("Balão TEVRA: O ficheiro de definições \""
                               + dir.filePath("Rastel.ini")
                               + "\" pode ser lido por outros utilizadores"))
        << log().toStdString();
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("Rastel.log")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(dir.filePath("Dravik")).left(9), "#!/bin/sh");
}

// A folder where no lock file can be made is said to be one, not taken for a second run.
TEST_F(RastelProgramTest, AFolderWithoutRoomForItsLockSaysSo)
{
    // No one, not even the administrator, creates files in /proc.
    const QString folder = QStringLiteral("/proc");
    start(first, "1<@>Dravikactualiza<@>Dravik<@>" + folder + "<@>3.0.0.45<@><@>Dravik.zip");
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 1);
    EXPECT_TRUE(log().contains("Rastel: Não foi possível criar o ficheiro de bloqueio \"" + folder
                               + "/Rastel.lock\": "))
        << log().toStdString();
    EXPECT_FALSE(log().contains("já há uma actualização em curso")) << log().toStdString();
}

// The whole update on this machine: a notice reaches the site's Dravik, which hands over to
// Rastel; Rastel closes it, fetches and checks the newer build, installs it, runs the tool and
// starts it; the new Dravik, given the next notice, hands over with its new version.
TEST(DravikUpdate, ANoticeEndsWithTheNewVersionRunning)
{
    const ProgramState program;
    UpdateSite site(UpdaterPaths::kProgramFolder, UpdaterPaths::kNewerProgramFolder,
                    UpdaterPaths::kInstalledVersion, UpdaterPaths::kNewerVersion);
    QString error;
    ASSERT_TRUE(site.prepare(error)) << error.toStdString();
    ASSERT_TRUE(site.start(error)) << error.toStdString();
    ASSERT_TRUE(site.sendNotice(error)) << error.toStdString();

    const bool updated = site.waitForLog("Rastel terminado.", 1, std::chrono::seconds(180));
    ASSERT_TRUE(updated) << site.report().join(u'\n').toStdString() << "\n"
                         << site.programOutput().toStdString();
    const QString installed = UpdaterPaths::kInstalledVersion;
    const QString newer = UpdaterPaths::kNewerVersion;
    EXPECT_TRUE(site.logLines().contains(
        QStringLiteral("Rastel: Dravik %1 em %2, modo automático.").arg(installed, site.folder())));
    EXPECT_TRUE(site.firstProgramEndedCleanly());
    EXPECT_TRUE(site.programReplaced());
    EXPECT_TRUE(site.logLines().contains("A lista de actualizações tem uma assinatura válida."));
    EXPECT_TRUE(site.logLines().contains(
        "O pacote Dravik.zip corresponde à lista de actualizações assinada."));
    const QStringList balloons = site.balloons();
    ASSERT_EQ(balloons.size(), 4) << balloons.join(u'\n').toStdString();
    EXPECT_TRUE(balloons[0].startsWith("Existe uma actualização programa (DRAVIK) de "));
    EXPECT_TRUE(balloons[0].endsWith(" com a versão " + newer));
    EXPECT_EQ(balloons.mid(1),
              QStringList({"Download terminado para o programa (DRAVIK)",
                           "Instalação em curso a aplicação (Dravik)",
                           "Instalação Terminada para a aplicação (Dravik)"}));
    ASSERT_TRUE(waitUntil([&] { return site.runningProgram() != 0; }));
    EXPECT_GT(site.toolRanAt(), 0);
    // Both times count clock ticks of 10 ms: the tool's end and the start can share one.
    EXPECT_LE(site.toolRanAt(), site.runningProgramStartedAt());

    // The new program hands over with its own version: nothing newer is published.
    ASSERT_TRUE(site.sendNotice(error)) << error.toStdString();
    EXPECT_TRUE(site.waitForLog("Rastel terminado.", 2, std::chrono::seconds(120)))
        << site.programOutput().toStdString();
    EXPECT_TRUE(site.logLines().contains(
        QStringLiteral("Rastel: Dravik %1 em %2, modo automático.").arg(newer, site.folder())));
    EXPECT_EQ(site.balloons().last(), "Não há nenhuma actualização!");
    EXPECT_TRUE(site.stop());
}

// The same where another user has taken the user's own folder in the shared temporary folder,
// the session gives no runtime folder, and the program folder's path is long (140 bytes): the
// running Dravik still hears the close message, and the update installs.
TEST(DravikUpdate, ATakenTemporaryFolderAndALongProgramFolder)
{
    const ProgramState program;
    UpdateSite site(UpdaterPaths::kProgramFolder, UpdaterPaths::kNewerProgramFolder,
                    UpdaterPaths::kInstalledVersion, UpdaterPaths::kNewerVersion,
                    {.programFolderLength = 140, .temporaryFolderTaken = true});
    QString error;
    ASSERT_TRUE(site.prepare(error)) << error.toStdString();
    ASSERT_GE(QFile::encodeName(site.folder()).size(), 140);
    ASSERT_TRUE(site.start(error)) << error.toStdString();
    ASSERT_TRUE(site.sendNotice(error)) << error.toStdString();

    ASSERT_TRUE(site.waitForLog("Rastel terminado.", 1, std::chrono::seconds(180)))
        << site.report().join(u'\n').toStdString() << "\n"
        << site.programOutput().toStdString();
    EXPECT_FALSE(site.programOutput().contains("Não foi possível abrir o canal de fecho"))
        << site.programOutput().toStdString();
    EXPECT_TRUE(site.firstProgramEndedCleanly()) << site.programOutput().toStdString();
    EXPECT_TRUE(site.programReplaced());
    EXPECT_EQ(site.balloons().mid(1),
              QStringList({"Download terminado para o programa (DRAVIK)",
                           "Instalação em curso a aplicação (Dravik)",
                           "Instalação Terminada para a aplicação (Dravik)"}))
        << site.balloons().join(u'\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return site.runningProgram() != 0; }));
    EXPECT_TRUE(site.stop());
}
