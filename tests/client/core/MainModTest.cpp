/*
 * Tests MainMod's start and end sequence against a RecordingHost that logs each host call in
 * order. Each test compares that call list, the shared globals() and the site notifier's boxes and
 * log. The MainModTest fixture gives every test a fresh SiteFolder, host and MainMod. Main is the
 * way in; EndApplication, the close channel and GiveBackBeforeLeaving are the ways out. Starts
 * that need a process of their own rerun this test binary as a child, which runs only the
 * StartsInThisProcess case and prints RESULT, BOX and LOG lines for the parent to parse. Tests
 * that call start() again rely on every earlier start, failed or not, having given back its lock
 * and close channel.
 */
#include "client/core/MainMod.h"
#include "SiteFolder.h"
#include "client/core/ConfigFile.h"
#include "client/core/MainHost.h"
#include "client/transfer/TransferPackage.h"
#include "platform/ipc/CloseChannel.h"
#include "platform/ipc/WorkFolder.h"
#include "support/TestChild.h"
#include "support/process/ScopedVariable.h"
#include "support/process/SmallFileSystem.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

#include "runtime/RtError.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace database;

using namespace util;

using namespace testing_support;
using namespace dravik;

namespace {

// Records what the start-up and the end ask of the windows and the process.
class RecordingHost final : public MainHost
{
public:
    // The address of the member int is a distinct non-null pointer per host, and tests only
    // compare GlobalCSql against null.
    CSql *CreateCSql() override
    {
        calls << QStringLiteral("CreateCSql");
        // Never dereferenced: the start-up only keeps and releases it.
        return reinterpret_cast<CSql *>(&m_csql);
    }
    // Tags the call with whether GlobalEDiv is still set, so an expected plain "ReleaseCSql"
    // proves EDiv was cleared before CSql was released.
    void ReleaseCSql() override
    {
        calls << (globals().GlobalEDiv ? QStringLiteral("ReleaseCSql before EDiv")
                                       : QStringLiteral("ReleaseCSql"));
    }
    // Reads the configuration values as the real window load would, then runs loadFails if a test
    // set one, so its throw reaches Main from inside the load.
    void LoadMainWindow() override
    {
        calls << QStringLiteral("LoadMainWindow");
        LoadConfigValues();
        if (loadFails)
            loadFails();
    }
    void ShowConfigWindow() override { calls << QStringLiteral("ShowConfigWindow"); }
    void CloseStartMessages() override { calls << QStringLiteral("CloseStartMessages"); }
    // Tip and text are joined with '|' so a whole notice compares as one string; an empty tip
    // gives a notice that begins with '|'.
    void ShowStartNotice(const QString &tip, const QString &text) override
    {
        calls << QStringLiteral("ShowStartNotice");
        notices << tip + u'|' + text;
    }
    void RemoveTrayIcon() override { calls << QStringLiteral("RemoveTrayIcon"); }
    // Notes whether both program objects were still set when the hook was called, then runs the
    // release itself. A plain "BeforeRelease" therefore shows the hook ran before anything was
    // dropped.
    void BeforeRelease(std::function<void()> release) override
    {
        calls << (globals().GlobalEDiv && globals().GlobalCSql
                      ? QStringLiteral("BeforeRelease")
                      : QStringLiteral("BeforeRelease after the release"));
        release();
    }
    void EndProcess() override { calls << QStringLiteral("EndProcess"); }

    // Every host call in order; tests clear it to check one stage of the run alone.
    QStringList calls;
    QStringList notices; // tip|text of each start notice
    std::function<void()> loadFails; // throws what the window's load would

private:
    // Only its address is used, as the CSql handle.
    int m_csql = 0;
};

// Names the environment variable through which the parent passes the site folder to the child run
// of this binary.
const char *const ChildSiteVariable = "DRAVIK_TEST_SECOND_COPY_SITE";

// What a start in another process of this program gave: its result, its messages and its log.
struct ChildStart
{
    // Stays -1 when the child did not finish within 20 seconds or printed no RESULT line.
    int result = -1;
    QStringList boxes;
    QStringList log;
};

// The start in another process; with a read-only folder, that folder is mounted read-only for
// it (for every user, root included: a mount in a namespace of its own).
ChildStart startInAnotherProcess(const QString &siteFolder, const QString &readOnly = QString())
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ChildSiteVariable), siteFolder);
    child.setProcessEnvironment(env);
    // Reruns this same binary with the arguments childArguments gives for the MainModChild case.
    const QStringList arguments = childArguments("MainModChild.StartsInThisProcess");
    if (readOnly.isEmpty()) {
        child.start(QCoreApplication::applicationFilePath(), arguments);
    } else {
        // Runs the child in new user and mount namespaces with mapped root. The shell binds $1,
        // the read-only folder, onto itself so it becomes a mount of its own, then remounts that
        // read-only. It shifts $1 off and execs the test binary with its arguments, so only the
        // child sees the folder read-only. The "sh" after the script is $0.
        child.start(QStringLiteral("unshare"),
                    QStringList {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"),
                                 QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o "
                                                "remount,bind,ro \"$1\" && shift && exec \"$@\""),
                                 QStringLiteral("sh"), readOnly,
                                 QCoreApplication::applicationFilePath()}
                        + arguments);
    }
    ChildStart start;
    // On a timeout no output is read and the default ChildStart comes back.
    if (!child.waitForFinished(20000))
        return start;
    // Each prefix picks a field, and the prefix lengths 7, 4 and 4 are cut off: "RESULT=2" gives
    // result 2. Other lines, such as the test framework's own output, are skipped.
    for (const QString &line : QString::fromUtf8(child.readAllStandardOutput()).split('\n')) {
        if (line.startsWith(QLatin1String("RESULT=")))
            start.result = line.mid(7).toInt();
        else if (line.startsWith(QLatin1String("BOX=")))
            start.boxes << line.mid(4);
        else if (line.startsWith(QLatin1String("LOG=")))
            start.log << line.mid(4);
    }
    return start;
}

// The other process: a start on the folder the parent names, reported on standard output.
TEST_CHILD(MainModChild, StartsInThisProcess)
{
    // Fails at once when run outside startInAnotherProcess, where the variable is unset.
    const QString folder = qEnvironmentVariable(ChildSiteVariable);
    ASSERT_FALSE(folder.isEmpty());
    // The notifier, in-memory settings and fixed regional source are installed for this process
    // only and removed when their scoped holders go.
    RecordingNotifier notifier;
    rt::ScopedNotifier scopedNotifier(&notifier);
    MemorySettings settings;
    rt::ScopedSettings scopedSettings(&settings);
    FixedRegionalSource regional;
    ScopedRegionalSource scopedRegional(&regional);
    RecordingHost host;
    MainMod mainMod(host);
    const MainMod::Started result = mainMod.Main(folder + QStringLiteral("/Dravik"), {});
    QTextStream out(stdout);
    // Prints each box as text|title|style, the same form in which the parent builds its expected
    // string.
    for (const auto &box : notifier.boxes)
        out << "BOX=" << box.text << '|' << box.title << '|' << box.style << '\n';
    for (const QString &line : notifier.log)
        out << "LOG=" << line << '\n';
    // Printed last, after every box and log line.
    out << "RESULT=" << int(result) << '\n';
}

class MainModTest : public ::testing::Test
{
protected:
    // Main is given the program file inside the site folder and derives the folder from it.
    MainMod::Started start(const QStringList &arguments = {})
    {
        return mainMod.Main(site.file(QStringLiteral("Dravik")), arguments);
    }
    QString config() const { return site.file(QStringLiteral("Config.xml")); }

    SiteFolder site;
    RecordingHost host;
    // Members are built in declaration order, so host exists before mainMod takes it.
    MainMod mainMod {host};
};

TEST(MainModStatic, TheProgramFolderEndsInOneSlash)
{
    // ProgramFolder keeps everything up to and including the last slash: "/Dravik" gives "/", and
    // non-ASCII folder names pass through unchanged.
    const std::pair<const char *, const char *> cases[] = {
        {"/opt/dravik/Dravik", "/opt/dravik/"},
        {"/Dravik", "/"},
        {"/opt/Pasta Ção/Dravik", "/opt/Pasta Ção/"},
    };
    for (const auto &[file, folder] : cases)
        EXPECT_EQ(MainMod::ProgramFolder(QString::fromUtf8(file)), QString::fromUtf8(folder));
}

TEST(MainModStatic, TheCommandLineNamesTheFtpHost)
{
    const QString fallback = QStringLiteral("ftp.central.test");
    // Surrounding spaces are trimmed, and an empty or blank line falls back to the default. A host
    // may carry a port, including a bracketed IPv6 address.
    const std::pair<const char *, const char *> valid[] = {
        {" host ", "host"},
        {"", "ftp.central.test"},
        {"   ", "ftp.central.test"},
        {"ftp.posto-2.test:2121", "ftp.posto-2.test:2121"},
        {"10.0.0.7:21", "10.0.0.7:21"},
        {"[::1]:2121", "[::1]:2121"},
    };
    for (const auto &[line, host] : valid)
        EXPECT_EQ(MainMod::FtpHostFor(QString::fromUtf8(line), fallback), QString::fromUtf8(host))
            << line;

    // Rejected: a user part, a path, a scheme, port 0 or 65536, an empty port, a space, a dot
    // before the port, a leading tab and a leading dash. Each must throw an rt::Error whose
    // description names the line.
    const char *const invalid[] = {"user@host", "host/pasta", "ftp://host", "host:0", "host:65536",
                                   "host:",     "a b",        "host.:21",   "\thost", "-host"};
    for (const char *line : invalid) {
        try {
            MainMod::FtpHostFor(QString::fromUtf8(line), fallback);
            // Reached only when FtpHostFor returned instead of throwing.
            ADD_FAILURE() << line << " was taken";
        } catch (const rt::Error &e) {
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(line))) << line;
        }
    }
}

TEST(MainModStatic, AnArgumentStartingWithADashIsAnOptionNotAHost)
{
    // Any argument that starts with a dash is an option, even a lone "-" or one after a host. Only
    // --help, -h and -? ask for help.
    const struct
    {
        QStringList arguments;
        bool option;
        bool help;
    } cases[] = {
        {{}, false, false},
        {{"ftp.central.test"}, false, false},
        {{"ftp.central.test:2121"}, false, false},
        {{"--help"}, true, true},
        {{"-h"}, true, true},
        {{"-?"}, true, true},
        {{"-x"}, true, false},
        {{"ftp.central.test", "--verbose"}, true, false},
        {{"-"}, true, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MainMod::HasOption(c.arguments), c.option) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(MainMod::AsksForHelp(c.arguments), c.help) << c.arguments.join(' ').toStdString();
    }
    EXPECT_TRUE(MainMod::Usage().startsWith("Utilização: Dravik [servidor[:porta]]"));
}

// The default site: the start creates CSql, loads the window and opens the configuration window,
// and fills the globals from the site settings and configuration.
TEST_F(MainModTest, AFirstStartFillsTheProgramStateAndOpensTheConfigurationWindow)
{
    ASSERT_EQ(start(), MainMod::Started::Running);
    EXPECT_EQ(host.calls, QStringList({"CreateCSql", "LoadMainWindow", "ShowConfigWindow"}));
    EXPECT_TRUE(site.notifier.boxes.isEmpty());
    EXPECT_TRUE(site.notifier.log.isEmpty());

    const ProgramGlobals &g = globals();
    EXPECT_NE(g.GlobalEDiv, nullptr);
    EXPECT_NE(g.GlobalCSql, nullptr);
    EXPECT_EQ(g.AppPath, site.path());
    EXPECT_EQ(g.SqlDatabase, QStringLiteral("Parlow"));
    EXPECT_FALSE(g.SqlSegurancaIntegrada);
    EXPECT_TRUE(g.VerdadeiroListView);
    EXPECT_EQ(g.ChaveCifra, QStringLiteral("chave-de-teste"));
    EXPECT_TRUE(g.AccessSuperUsers.isEmpty()) << "nobody unless the site names someone";
    EXPECT_EQ(g.FtpHost, QStringLiteral("ftp.posto.test"));
    EXPECT_EQ(g.FtpUser, QStringLiteral("utilizador"));
    EXPECT_EQ(g.FtpPassword, QStringLiteral("segredo-ftp"));
    EXPECT_EQ(g.FtpPastaEnvio, QStringLiteral("lixo/plwreceive"));
    EXPECT_EQ(g.FtpPastaRecepcao, QStringLiteral("lixo/plwsend"));
    EXPECT_EQ(g.RegionalFormatoData, QStringLiteral("dd-MM-yyyy"));
    EXPECT_EQ(g.TempoVerificacao, 180);
    EXPECT_EQ(g.TipoActivacao, 1);
    EXPECT_EQ(GetConfigValue(QStringLiteral("smtpto")).toString(), QString())
        << "the file is complete";
}

TEST_F(MainModTest, TheSitesSuperUsersReachTheAccessChecks)
{
    // The super users are given comma-separated with a space; the start splits and trims them into
    // two names.
    site.writeSiteSettings("FtpHost=ftp.posto.test\nFtpUser=utilizador\nFtpPassword=segredo-ftp\n"
                           "ChaveCifra=chave-de-teste\nSuperUtilizadores=DIROR, Chefe\n");
    ASSERT_EQ(start(), MainMod::Started::Running);
    EXPECT_EQ(globals().AccessSuperUsers, QStringList({"DIROR", "Chefe"}));
}

TEST_F(MainModTest, AnOlderFileIsCompletedBeforeItsKeysAreRead)
{
    // An older Config.xml with only some keys, its password encoded by ConfigPasswordText. The
    // start must add the missing keys (TipoActivacao, TempoActiva and TempoRecebe come out 1) and
    // still read the stored ones, such as 90 and the decoded password.
    writeFile(config(),
              QStringLiteral("<Configura><tipocliente>0</tipocliente>"
                             "<tempoverificacao>90</tempoverificacao><server>sqlite:</server>"
                             "<login>sa</login><password>%1</password></Configura>")
                  .arg(ConfigPasswordText(QStringLiteral("zq-secreta")))
                  .toUtf8());
    // The host from the command line, trimmed, takes the place of the site's FtpHost.
    ASSERT_EQ(start({QStringLiteral(" ftp.outro.test:2121 ")}), MainMod::Started::Running);
    // Unlike the default site, no configuration window opens here.
    EXPECT_EQ(host.calls, QStringList({"CreateCSql", "LoadMainWindow"}));
    const ProgramGlobals &g = globals();
    EXPECT_EQ(g.FtpHost, QStringLiteral("ftp.outro.test:2121"));
    EXPECT_EQ(g.TempoVerificacao, 90);
    EXPECT_EQ(g.TipoActivacao, 1);
    EXPECT_EQ(g.TempoActiva, 1);
    EXPECT_EQ(g.TempoRecebe, 1);
    EXPECT_EQ(g.SqlServer, QStringLiteral("sqlite:"));
    EXPECT_EQ(g.SqlLogin, QStringLiteral("sa"));
    EXPECT_EQ(g.SqlPassword, QStringLiteral("zq-secreta"));
}

TEST_F(MainModTest, ASecondCopyOnTheFolderIsRefusedAndTouchesNothing)
{
    ASSERT_EQ(start(), MainMod::Started::Running);
    const QByteArray configBefore = readFile(config());
    // The running copy's lock file must hold something, so the comparison after the refused child
    // means something.
    const QString lockFile = site.file(QStringLiteral("Dravik.lock"));
    const QByteArray lockBefore = readFile(lockFile);
    ASSERT_FALSE(lockBefore.isEmpty());

    // A child on the same folder must meet the lock, return Refused and show one critical box with
    // the application title.
    const ChildStart second = startInAnotherProcess(site.dir.path());
    EXPECT_EQ(second.result, int(MainMod::Started::Refused));
    EXPECT_EQ(second.boxes,
              QStringList(QStringLiteral("Não Pode  Iniciar Duas Instâncias da Aplicação!|%1|%2")
                              .arg(rt::applicationTitle())
                              .arg(rt::mb::OkOnly | rt::mb::Critical)));
    // The refused copy changed neither file, and the parent's host saw no new call.
    EXPECT_EQ(readFile(config()), configBefore);
    EXPECT_EQ(readFile(lockFile), lockBefore);
    EXPECT_EQ(host.calls, QStringList({"CreateCSql", "LoadMainWindow", "ShowConfigWindow"}));

    // Another site's folder starts beside it.
    SiteFolder other;
    // A separate SiteFolder has its own lock, so a child there runs and writes its Config.xml.
    const ChildStart otherSite = startInAnotherProcess(other.dir.path());
    EXPECT_EQ(otherSite.result, int(MainMod::Started::Running));
    EXPECT_TRUE(otherSite.boxes.isEmpty()) << otherSite.boxes.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(other.file(QStringLiteral("Config.xml"))));
}

TEST_F(MainModTest, SiteSettingsThatCannotBeUsedStopTheStartWithAMessage)
{
    // Settings without ChaveCifra stop the start with one critical box that names the key and the
    // Dravik.ini path. CSql is released, no Config.xml is written and GlobalEDiv stays null.
    site.writeSiteSettings("FtpHost=h\nFtpUser=u\nFtpPassword=p\n");
    EXPECT_EQ(start(), MainMod::Started::Failed);
    ASSERT_EQ(site.notifier.boxes.size(), 1);
    EXPECT_TRUE(site.notifier.boxes.first().text.contains(QStringLiteral("\"ChaveCifra\"")));
    EXPECT_TRUE(site.notifier.boxes.first().text.contains(site.file(QStringLiteral("Dravik.ini"))));
    EXPECT_EQ(site.notifier.boxes.first().style, rt::mb::OkOnly | rt::mb::Critical);
    EXPECT_EQ(host.calls, QStringList({"CreateCSql", "ReleaseCSql"}));
    EXPECT_FALSE(QFileInfo::exists(config()));
    EXPECT_EQ(globals().GlobalEDiv, nullptr);

    // A bad host on the command line stops it too; the lock was given back each time.
    site.writeSiteSettings();
    // FtpHostFor rejects "user@host". The start right after it runs, which proves both failed
    // starts gave the lock back.
    EXPECT_EQ(start({QStringLiteral("user@host")}), MainMod::Started::Failed);
    EXPECT_EQ(start(), MainMod::Started::Running);
}

TEST_F(MainModTest, AnyFailureOfTheStartIsAMessageNotAnAbort)
{
    // Each pair is what the window load throws and the message tail expected. A std::exception
    // adds ": " and its what(); anything else adds only a full stop.
    const std::pair<std::function<void()>, QString> failures[] = {
        {[] { throw std::length_error("cannot create std::vector larger than max_size()"); },
         QStringLiteral(": cannot create std::vector larger than max_size()")},
        {[] { throw 42; }, QStringLiteral(".")},
    };
    // Calls and boxes are cleared each round. Each round must still release CSql after the load
    // and leave EDiv null.
    for (const auto &[failure, detail] : failures) {
        host.loadFails = failure;
        host.calls.clear();
        site.notifier.boxes.clear();
        EXPECT_EQ(start(), MainMod::Started::Failed);
        ASSERT_EQ(site.notifier.boxes.size(), 1);
        EXPECT_EQ(site.notifier.boxes.first().text,
                  QStringLiteral("O programa não pôde iniciar por um erro inesperado") + detail);
        EXPECT_EQ(site.notifier.boxes.first().style, rt::mb::OkOnly | rt::mb::Critical);
        EXPECT_EQ(host.calls, QStringList({"CreateCSql", "LoadMainWindow", "ReleaseCSql"}));
        EXPECT_EQ(globals().GlobalEDiv, nullptr);
    }

    // The lock and the close channel were given back.
    host.loadFails = nullptr;
    // Runs only if both failed starts gave back the lock and the close channel.
    EXPECT_EQ(start(), MainMod::Started::Running);
}

// The close message is heard from the moment the copy owns its folder: one that arrives while
// the start-up runs ends the program as soon as the main window is loaded.
TEST_F(MainModTest, ACloseMessageDuringTheStartEndsTheProgramOnceLoaded)
{
    // Posts the close message from inside the window load, while Main is still running, and pumps
    // events so the channel can take it.
    host.loadFails = [this] {
        ASSERT_TRUE(
            platform::CloseChannel::postClose(MainMod::actualizaCaption(), site.dir.path()));
        QElapsedTimer waited; // only keeps a broken build from hanging
        waited.start();
        while (!host.calls.contains("CloseStartMessages") && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    // The close is acted on only after the load: the configuration window still opens, the end
    // sequence follows, and Main still reports Running.
    EXPECT_EQ(start(), MainMod::Started::Running);
    EXPECT_EQ(host.calls,
              QStringList({"CreateCSql", "LoadMainWindow", "CloseStartMessages", "ShowConfigWindow",
                           "RemoveTrayIcon", "BeforeRelease", "ReleaseCSql", "EndProcess"}));
    EXPECT_EQ(globals().GlobalEDiv, nullptr);
    EXPECT_TRUE(site.notifier.boxes.isEmpty());
}

TEST_F(MainModTest, AFolderWhereNoLockCanBeMadeIsNotTakenForASecondCopy)
{
    // The lock file cannot be made in a folder that does not exist, so the start fails with a box
    // naming that lock path instead of the second-copy refusal.
    const QString missing = site.file(QStringLiteral("não existe/Dravik"));
    EXPECT_EQ(mainMod.Main(missing, {}), MainMod::Started::Failed);
    ASSERT_EQ(site.notifier.boxes.size(), 1);
    EXPECT_TRUE(site.notifier.boxes.first().text.contains(
        site.file(QStringLiteral("não existe/Dravik.lock"))));
    EXPECT_EQ(host.calls, QStringList({"CreateCSql", "ReleaseCSql"}));
}

TEST_F(MainModTest, EndApplicationReleasesTheProgramObjectsAndEnds)
{
    ASSERT_EQ(start(), MainMod::Started::Running);
    host.calls.clear();
    mainMod.EndApplication();
    // BeforeRelease runs with both objects still set, CSql is released after EDiv is cleared, and
    // EndProcess comes last.
    EXPECT_EQ(host.calls, QStringList({"BeforeRelease", "ReleaseCSql", "EndProcess"}));
    EXPECT_EQ(globals().GlobalEDiv, nullptr);
    EXPECT_EQ(globals().GlobalCSql, nullptr);
}

TEST_F(MainModTest, TheCloseMessageRunsTheCloseHandlerAndNothingElseDoes)
{
    ASSERT_EQ(start(), MainMod::Started::Running);
    host.calls.clear();

    // Anything but the close message is ignored.
    {
        // A raw connection to the close channel that sends a line other than the close message.
        QLocalSocket socket;
        socket.connectToServer(
            platform::CloseChannel::serverName(MainMod::actualizaCaption(), site.dir.path()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write("QUIT\n");
        socket.waitForBytesWritten(5000);
        socket.disconnectFromServer();
    }
    // No server listens under another caption, so postClose returns false.
    EXPECT_FALSE(platform::CloseChannel::postClose(QStringLiteral("Dravik"), site.dir.path()));
    // Gives the channel five turns of the event loop to act on the stray line before checking that
    // nothing ran.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(host.calls.isEmpty()) << host.calls.join(',').toStdString();
    EXPECT_NE(globals().GlobalEDiv, nullptr);

    // Only the real close message runs the end: tray icon first, then the release, then
    // EndProcess.
    ASSERT_TRUE(platform::CloseChannel::postClose(MainMod::actualizaCaption(), site.dir.path()));
    QElapsedTimer waited; // only keeps a broken build from hanging
    waited.start();
    while (!host.calls.contains("EndProcess") && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(host.calls,
              QStringList({"RemoveTrayIcon", "BeforeRelease", "ReleaseCSql", "EndProcess"}));
    EXPECT_EQ(globals().GlobalEDiv, nullptr);
    EXPECT_EQ(globals().GlobalCSql, nullptr);
}

// The run works in a private folder of its own, which the packages use and which goes with the
// run; the folders that killed runs of this program folder left behind go at the start, those
// of a run that still lives stay.
TEST_F(MainModTest, TheRunWorksInAPrivateFolderAndWhatKilledRunsLeftGoes)
{
    QTemporaryDir temporary;
    // TMPDIR points at a fresh folder so the work folders are made there. The prefix is the name
    // start that WorkFolder uses for this program name and site path.
    const ScopedVariable tmpdir("TMPDIR", temporary.path());
    const QString prefix = platform::WorkFolder::namePrefix("Dravik", site.path());
    // A folder left by a killed run, with a file in it, must be gone after the start.
    const QString killed = temporary.filePath(prefix + "morto1");
    writeFile(killed + "/pacote-abc123/anexo.pdf", "documento em claro");
    // A live WorkFolder held here stands for a run that still lives; its folder must stay.
    const platform::WorkFolder living("Dravik", site.path(), temporary.path());
    ASSERT_TRUE(living.isValid());

    ASSERT_EQ(start(), MainMod::Started::Running);
    const QString work = mainMod.workFolder();
    ASSERT_TRUE(work.startsWith(temporary.filePath(prefix))) << work.toStdString();
    EXPECT_TRUE(QFileInfo(work).isDir());
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_TRUE(QFileInfo(living.path()).isDir());
    {
        // A package builds its path inside the run's own work folder.
        const TransferPackage package("E0012R0034T0101N000000000001.plw");
        EXPECT_TRUE(package.PackagePath().startsWith(work + "/"));
    }

    // Given back on the way out of a process that cannot end normally, and by a failed start.
    mainMod.GiveBackBeforeLeaving();
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(mainMod.workFolder().isEmpty());
    // Settings with only FtpHost make the start fail. A failed start leaves no work folder, so
    // only the living one still matches the prefix.
    site.writeSiteSettings("FtpHost=h\n");
    EXPECT_EQ(start(), MainMod::Started::Failed);
    EXPECT_TRUE(mainMod.workFolder().isEmpty());
    EXPECT_EQ(QDir(temporary.path()).entryList({prefix + "*"}, QDir::Dirs),
              QStringList {QFileInfo(living.path()).fileName()});
}

// "Config.xml" holds passwords that the network's key deciphers: one that others may read is
// made its owner's alone at the start, and the log says so; a private one is left as it is.
TEST_F(MainModTest, AConfigurationFileOthersMayReadIsMadePrivateAtTheStart)
{
    // A complete file, so only its mode is at stake. Modes go from readable by others to private.
    writeFile(config(),
              "<Configura><tipocliente>0</tipocliente><tempoverificacao>180"
              "</tempoverificacao><server/><login>sa</login><password/></Configura>");
    for (const int mode : {0644, 0640, 0600}) {
        SCOPED_TRACE(mode);
        // The mode is set before each start, and each start must leave 0600. One log line names
        // the file for 0644 and 0640; none is written for 0600.
        ASSERT_EQ(::chmod(QFile::encodeName(config()).constData(), mode_t(mode)), 0);
        site.notifier.log.clear();
        ASSERT_EQ(start(), MainMod::Started::Running);
        EXPECT_EQ(fileMode(config()), 0600);
        const QStringList said = site.notifier.log.filter(config());
        if (mode == 0600) {
            EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
        } else {
            ASSERT_EQ(said.size(), 1) << site.notifier.log.join('\n').toStdString();
            EXPECT_TRUE(
                said.first().contains(QStringLiteral("passou a ser só do seu dono (modo 0600)")))
                << said.first().toStdString();
        }
        // Gives back the lock and the channel so the next round can start again.
        mainMod.GiveBackBeforeLeaving();
    }
}

// A configuration file the program can read but not write back (a link into a folder the site's
// user cannot write) keeps the start going with the settings it holds, and the log says why it
// was not written; a link to no file there cannot be made one, and stops the start as before.
TEST_F(MainModTest, AConfigurationFileThatCannotBeWrittenIsUsedAndTheLogSaysWhy)
{
    QString why;
    // Skips where SmallFileSystem is unavailable; why holds the reason.
    if (!SmallFileSystem::available(&why))
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString target = elsewhere.filePath(QStringLiteral("Config.xml"));
    // Config.xml becomes a link to a file in another folder, which the child sees read-only.
    ASSERT_TRUE(QFile::link(target, config()));
    {
        // The target does not exist yet, so the child cannot make it and fails with one box.
        const ChildStart start = startInAnotherProcess(site.path(), elsewhere.path());
        EXPECT_EQ(start.result, int(MainMod::Started::Failed))
            << start.log.join('\n').toStdString();
        EXPECT_EQ(start.boxes.size(), 1);
    }
    writeFile(target,
              "<Configura><tipocliente>0</tipocliente><tempoverificacao>60"
              "</tempoverificacao><server>sqlite:</server><login/><password/>"
              "</Configura>");
    const QByteArray before = readFile(target);
    // With a complete target, the child runs on those settings and logs once that the file could
    // not be written and why.
    const ChildStart start = startInAnotherProcess(site.path(), elsewhere.path());
    EXPECT_EQ(start.result, int(MainMod::Started::Running)) << start.boxes.join('\n').toStdString();
    EXPECT_TRUE(start.boxes.isEmpty()) << start.boxes.join('\n').toStdString();
    const QStringList said = start.log.filter(QStringLiteral("O programa usa a configuração"));
    ASSERT_EQ(said.size(), 1) << start.log.join('\n').toStdString();
    EXPECT_TRUE(said.first().startsWith(QStringLiteral("Não foi possível gravar ")))
        << said.first().toStdString();
    EXPECT_TRUE(said.first().contains(QStringLiteral("Config.xml: ")))
        << said.first().toStdString();
    // The target's bytes are unchanged.
    EXPECT_EQ(readFile(target), before);
}

// The embedded site database holds every document and attachment: a start says, once, which of
// its files any user of the machine may read; files in a folder others cannot enter, or private
// ones, are no matter.
TEST_F(MainModTest, ASiteDatabaseOthersMayReadIsSaidOnceAtTheStart)
{
    writeFile(config(),
              "<Configura><tipocliente>0</tipocliente><tempoverificacao>180"
              "</tempoverificacao><server>sqlite:</server><login/><password/>"
              "</Configura>");
    // The configuration is complete and private, so only the database message can appear in the
    // log.
    QFile::setPermissions(config(), QFile::ReadOwner | QFile::WriteOwner);
    const QString database = site.file(QStringLiteral("Parlow.sqlite"));
    const struct
    {
        const char *why;
        int folderMode, databaseMode, walMode; // a wal mode of 0: no such file
        QStringList named;
    } cases[] = {
        {"as the README's steps leave it", 0755, 0644, 0, {database}},
        {"with its log open to others", 0755, 0600, 0644, {database + "-wal"}},
        {"private", 0755, 0600, 0600, {}},
        {"in a folder others cannot enter", 0700, 0644, 0644, {}},
    };
    // Each case rewrites the database and removes any old WAL. It makes a WAL only for a nonzero
    // mode, then sets the file modes.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        writeFile(database, "SQLite format 3");
        QFile::remove(database + "-wal");
        if (c.walMode != 0) {
            writeFile(database + "-wal", "");
            ASSERT_EQ(::chmod(QFile::encodeName(database + "-wal").constData(), mode_t(c.walMode)),
                      0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(database).constData(), mode_t(c.databaseMode)), 0);
        // The folder mode is set last; 0700 keeps others out, and then no file is named.
        ASSERT_EQ(::chmod(QFile::encodeName(site.dir.path()).constData(), mode_t(c.folderMode)), 0);
        site.notifier.log.clear();
        ASSERT_EQ(start(), MainMod::Started::Running);
        const QStringList said =
            site.notifier.log.filter(QStringLiteral("A base de dados do posto"));
        if (c.named.isEmpty()) {
            EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
        } else {
            ASSERT_EQ(said.size(), 1) << site.notifier.log.join('\n').toStdString();
            EXPECT_TRUE(said.first().contains("pode ser lida por outros utilizadores"));
            // The one message must name exactly the files in the case's list, checked for the
            // database and its -wal and -shm files.
            for (const QString &file : {database, database + "-wal", database + "-shm"})
                EXPECT_EQ(said.first().contains("\"" + file + "\""), c.named.contains(file))
                    << said.first().toStdString();
        }
        // Gives back the lock and the channel so the next case can start.
        mainMod.GiveBackBeforeLeaving();
    }
    ::chmod(QFile::encodeName(site.dir.path()).constData(), 0700);
}

// Where no private folder can hold the close channel, the updater could not end the program:
// the start says so in the log and in a balloon, once the main window is there.
TEST_F(MainModTest, ACloseChannelThatCannotBeOpenedIsSaidInTheLogAndABalloon)
{
    QTemporaryDir shared;
    // A shared sticky TMPDIR with no XDG_RUNTIME_DIR. The user's dravik-<uid> folder there is
    // already writable by everyone, so none of these temporary folders is private.
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const ScopedVariable tmpdir("TMPDIR", shared.path());
    const ScopedVariable noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const QString own = shared.filePath(QStringLiteral("dravik-%1").arg(::getuid()));
    ASSERT_TRUE(QDir().mkdir(own));
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0777), 0);
    // The user's own folder in the home is another user's too.
    QTemporaryDir home;
    // HOME's .dravik folder is writable by everyone as well.
    const ScopedVariable homeVariable("HOME", home.path());
    ASSERT_TRUE(QDir().mkdir(home.filePath(QStringLiteral(".dravik"))));
    ASSERT_EQ(
        ::chmod(QFile::encodeName(home.filePath(QStringLiteral(".dravik"))).constData(), 0777), 0);
    // A program folder where others may create names.
    const QString program = site.dir.path() + u'/' + QString(110, u'p');
    ASSERT_TRUE(QDir().mkpath(program));
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0777), 0);
    // Copies Dravik.ini so the start finds the site settings in the new program folder.
    QFile::copy(site.file(QStringLiteral("Dravik.ini")), program + QStringLiteral("/Dravik.ini"));

    ASSERT_EQ(mainMod.Main(program + QStringLiteral("/Dravik"), {}), MainMod::Started::Running);
    // One log line about the close channel must name the program folder.
    const QStringList said = site.notifier.log.filter(QStringLiteral("canal de fecho"));
    ASSERT_EQ(said.size(), 1) << site.notifier.log.join('\n').toStdString();
    EXPECT_TRUE(said.first().contains(program)) << said.first().toStdString();
    ASSERT_EQ(host.notices.size(), 1);
    // The notice carries the same text as the log line with an empty tip, and it is shown only
    // after the window load.
    EXPECT_EQ(host.notices.first(), u'|' + said.first());
    EXPECT_GT(host.calls.indexOf("ShowStartNotice"), host.calls.indexOf("LoadMainWindow"));
}

} // namespace
