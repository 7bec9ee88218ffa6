#include "platform/ipc/CloseChannel.h"
#include "platform/ipc/FolderHash.h"
#include "platform/ipc/InstanceLock.h"
#include "platform/ipc/WorkFolder.h"
#include "support/TestChild.h"
#include "support/files/TestFiles.h"
#include "support/process/ScopedVariable.h"
#include "support/process/SmallFileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using platform::CloseChannel;
using platform::InstanceLock;
using platform::WorkFolder;
using testing_support::readFile;
using testing_support::ScopedVariable;
using testing_support::writeFile;

namespace {

constexpr QFile::Permissions kOthersOrGroup = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
    | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// Runs the event loop until the condition holds; the bound only keeps a broken build from hanging.
bool processEventsUntil(const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

TEST(InstanceLock, OneRunningCopyPerProgramFolder)
{
    QTemporaryDir site1;
    QTemporaryDir site2;
    InstanceLock first(QStringLiteral("Dravik"), site1.path());
    ASSERT_TRUE(first.tryLock());
    const QByteArray held = readFile(first.lockFilePath());

    InstanceLock second(QStringLiteral("Dravik"), site1.path() + QStringLiteral("/"));
    EXPECT_FALSE(second.tryLock());
    EXPECT_FALSE(second.isLocked());
    EXPECT_TRUE(second.heldByOtherCopy());
    EXPECT_EQ(readFile(first.lockFilePath()), held);
    EXPECT_TRUE(first.isLocked());

    InstanceLock otherSite(QStringLiteral("Dravik"), site2.path());
    EXPECT_TRUE(otherSite.tryLock());

    first.unlock();
    EXPECT_TRUE(second.tryLock());

    InstanceLock nowhere(QStringLiteral("Dravik"), site1.path() + QStringLiteral("/nao-existe"));
    EXPECT_FALSE(nowhere.tryLock());
    EXPECT_FALSE(nowhere.heldByOtherCopy());
}

// Why no lock file could be made, and what to do, by what the program folder is.
TEST(InstanceLock, AFailureSaysItsCauseAndTheRemedy)
{
    const QString lock = QStringLiteral("/opt/dravik/Dravik.lock");
    const QString folder = QStringLiteral("/opt/dravik");
    const struct
    {
        bool exists, isFolder, writable;
        const char *says;
    } cases[] = {
        {false, false, false, "não existe"},
        {true, false, false, "não existe"},
        {true, true, false, "não permite escrita"},
        {true, true, true, "verifique o espaço livre"},
    };
    for (const auto &c : cases) {
        const QString text =
            InstanceLock::failureText(lock, folder, c.exists, c.isFolder, c.writable);
        EXPECT_TRUE(text.startsWith("Não foi possível criar o ficheiro de bloqueio \"" + lock))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
        EXPECT_TRUE(text.contains("\"" + folder + "\"")) << text.toStdString();
    }
    EXPECT_TRUE(InstanceLock::failureText(lock, folder, true, true, false)
                    .contains("permissão de escrita nessa pasta"));

    QTemporaryDir site;
    InstanceLock nowhere(QStringLiteral("Dravik"), site.path() + QStringLiteral("/nao-existe"));
    EXPECT_FALSE(nowhere.tryLock());
    EXPECT_TRUE(nowhere.failureText().contains(site.path() + "/nao-existe\" não existe"));
}

TEST(InstanceLock, TakesOverTheLockOfACopyThatDied)
{
    QTemporaryDir site;
    QTemporaryDir scratch;
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());

    // A genuine lock file whose holder is the finished process.
    QByteArray content;
    {
        QLockFile model(scratch.filePath(QStringLiteral("model.lock")));
        ASSERT_TRUE(model.tryLock(0));
        content = readFile(scratch.filePath(QStringLiteral("model.lock")));
    }
    content = QByteArray::number(deadPid) + content.mid(content.indexOf('\n'));
    InstanceLock lock(QStringLiteral("Dravik"), site.path());
    {
        QFile f(lock.lockFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const mode_t previous = ::umask(022);
    EXPECT_TRUE(lock.tryLock());
    ::umask(previous);
    EXPECT_TRUE(readFile(lock.lockFilePath())
                    .startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
    EXPECT_EQ((QFileInfo(lock.lockFilePath()).permissions() & kOthersOrGroup).toInt(), 0);
}

// The lock file is the user's own, whatever the umask the program was started with.
TEST(InstanceLock, TheLockFileIsTheUsersAlone)
{
    for (const mode_t mask : {mode_t(022), mode_t(0), mode_t(077), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        QTemporaryDir site;
        const mode_t previous = ::umask(mask);
        InstanceLock lock(QStringLiteral("Dravik"), site.path());
        const bool locked = lock.tryLock();
        ::umask(previous);
        ASSERT_TRUE(locked);
        struct stat st = {};
        ASSERT_EQ(::lstat(QFile::encodeName(lock.lockFilePath()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // Still a lock: a second copy is refused.
        InstanceLock second(QStringLiteral("Dravik"), site.path());
        EXPECT_FALSE(second.tryLock());
        EXPECT_TRUE(second.heldByOtherCopy());
    }
}

// Whether the holder a lock file names still runs: the process lives on this machine and runs
// the program that wrote the lock. A lock of another machine cannot be asked, nor one that does
// not read.
TEST(InstanceLock, AHolderRunsOnlyWhileItsProcessRunsItsProgram)
{
    QTemporaryDir site;
    QTemporaryDir scratch;
    QByteArray model;
    {
        QLockFile lock(scratch.filePath(QStringLiteral("model.lock")));
        ASSERT_TRUE(lock.tryLock(0));
        model = readFile(scratch.filePath(QStringLiteral("model.lock")));
    }
    QList<QByteArray> lines = model.split('\n');
    ASSERT_GE(lines.size(), 3);
    const QByteArray ownProgram = lines.at(1);
    const QByteArray host = lines.at(2);
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(gone.waitForStarted());
    const QByteArray deadPid = QByteArray::number(gone.processId());
    ASSERT_TRUE(gone.waitForFinished());
    QProcess other; // a living process of another program
    other.start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(other.waitForStarted());
    const QByteArray otherPid = QByteArray::number(other.processId());
    const QByteArray ownPid = QByteArray::number(QCoreApplication::applicationPid());

    const struct
    {
        const char *why;
        QByteArray pid, program, machine;
        bool runs;
    } cases[] = {
        {"this very process", ownPid, ownProgram, host, true},
        {"a process that ended", deadPid, ownProgram, host, false},
        {"a process of another program under that id", otherPid, ownProgram, host, false},
        {"a process of the program the lock names", otherPid, "sleep", host, true},
        {"another machine's copy", deadPid, ownProgram, "outra-maquina", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        lines[0] = c.pid;
        lines[1] = c.program;
        lines[2] = c.machine;
        InstanceLock lock(QStringLiteral("Dravik"), site.path());
        writeFile(lock.lockFilePath(), lines.join('\n'));
        EXPECT_EQ(lock.holderRuns(), c.runs);
        EXPECT_TRUE(lock.staleLockText().contains("(processo " + QString::fromLatin1(c.pid) + ")"));
    }
    InstanceLock unreadable(QStringLiteral("Dravik"), site.path());
    writeFile(unreadable.lockFilePath(), "");
    EXPECT_TRUE(unreadable.holderRuns()) << "nothing tells it from a running copy";
    other.kill();
    other.waitForFinished();
}

class CloseChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(channel.listen()) << channel.errorString().toStdString();
        QObject::connect(&channel, &CloseChannel::rejected, [this] { ++rejected; });
    }

    QTemporaryDir folder;
    int closed = 0;
    int rejected = 0;
    CloseChannel channel {QStringLiteral("Dravikactualiza"), folder.path(), [this] {
                              ++closed;
                          }};
};

TEST_F(CloseChannelTest, TheCloseMessageRunsTheHandler)
{
    // Another folder or another caption reaches no window.
    QTemporaryDir otherFolder;
    EXPECT_FALSE(CloseChannel::postClose(QStringLiteral("Dravikactualiza"), otherFolder.path()));
    EXPECT_FALSE(CloseChannel::postClose(QStringLiteral("Outra"), folder.path()));

    ASSERT_TRUE(CloseChannel::postClose(QStringLiteral("Dravikactualiza"), folder.path() + "/./"));
    EXPECT_TRUE(processEventsUntil([this] { return closed == 1; }));
    EXPECT_EQ(rejected, 0);
}

TEST_F(CloseChannelTest, NothingElseOnTheChannelDoesAnything)
{
    const QByteArray message = CloseChannel::closeMessage();
    const QList<QByteArray> garbage = {
        QByteArray(),
        message.left(message.size() - 1),
        message + message,
        message + 'x',
        message.toLower(),
        'x' + message,
        QByteArray(1 << 20, 'x'),
    };
    for (const QByteArray &payload : garbage) {
        const int before = rejected;
        QLocalSocket socket;
        socket.connectToServer(
            CloseChannel::serverName(QStringLiteral("Dravikactualiza"), folder.path()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(payload);
        // Send what the kernel takes now, then leave; the server may cut a long one off first.
        socket.flush();
        socket.disconnectFromServer();
        EXPECT_TRUE(processEventsUntil([&] {
            return rejected == before + 1 && socket.state() == QLocalSocket::UnconnectedState;
        })) << payload.left(16).toStdString();
    }
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(rejected, garbage.size());
}

// A socket file with nobody listening on it, as a copy that was killed leaves it.
bool leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || name.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    std::copy(name.begin(), name.end(), address.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// The socket lives where only the user can create names: the runtime folder the session gives,
// else a 0700 folder of the user's own in the temporary folder, else the program folder; a
// folder that anyone else may enter, or that is a link, is passed over.
TEST(CloseChannelPlace, OnlyWhereTheUserAloneCanCreateNames)
{
    QTemporaryDir runtime; // 0700, this user's
    QTemporaryDir temporary;
    QTemporaryDir program;
    QTemporaryDir home;
    ScopedVariable tmpdir("TMPDIR", temporary.path());
    ScopedVariable homeVariable("HOME", home.path());
    const QString inHome = QDir::cleanPath(home.path()) + QStringLiteral("/.dravik");
    const QString own = temporary.path() + QStringLiteral("/dravik-%1").arg(::getuid());
    const QString programFolder = QDir::cleanPath(program.path());
    const QString link = temporary.path() + QStringLiteral("/ligacao");
    ASSERT_TRUE(QFile::link(runtime.path(), link));
    QTemporaryDir shared;
    ASSERT_TRUE(QFile::setPermissions(
        shared.path(), QFile::permissions(shared.path()) | QFile::ReadOther | QFile::ExeOther));

    const struct
    {
        const char *why;
        std::optional<QString> runtimeDir;
        QString first;
    } cases[] = {
        {"the session's runtime folder", runtime.path(), runtime.path()},
        {"no runtime folder", std::nullopt, own},
        {"a runtime folder others may enter", shared.path(), own},
        {"a runtime folder that is a link", link, own},
        {"a relative runtime folder", QStringLiteral("run"), own},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        ScopedVariable xdg("XDG_RUNTIME_DIR", c.runtimeDir);
        const QStringList folders = CloseChannel::socketFolders(program.path());
        ASSERT_FALSE(folders.isEmpty());
        EXPECT_EQ(folders.first(), c.first);
        EXPECT_EQ(folders.last(), programFolder);
        EXPECT_TRUE(
            CloseChannel::serverName("Dravikactualiza", program.path()).startsWith(c.first + u'/'));
        // Made by the first use, for this user alone.
        struct stat st = {};
        ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }

    // The user's own folder, when something else holds its name, is passed over too; the
    // folder in the home is listed once it is there.
    ScopedVariable xdg("XDG_RUNTIME_DIR", std::nullopt);
    ASSERT_TRUE(QDir(own).removeRecursively());
    ASSERT_TRUE(QDir().mkdir(own));
    ASSERT_TRUE(QFile::setPermissions(
        own, QFile::permissions(own) | QFile::WriteOther | QFile::ReadOther | QFile::ExeOther));
    EXPECT_EQ(CloseChannel::socketFolders(program.path()), QStringList {programFolder});

    // Wherever it is, the close message finds it: listening makes the folder in the home.
    const QString hash = platform::folderHash("Dravikactualiza", program.path());
    {
        int closed = 0;
        CloseChannel channel("Dravikactualiza", program.path(), [&] { ++closed; });
        ASSERT_TRUE(channel.listen()) << channel.errorString().toStdString();
        EXPECT_EQ(channel.path(), inHome + "/dravik-" + hash);
        EXPECT_EQ(CloseChannel::socketFolders(program.path()),
                  QStringList({inHome, programFolder}));
        struct stat st = {};
        ASSERT_EQ(::lstat(QFile::encodeName(inHome).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_TRUE(CloseChannel::postClose("Dravikactualiza", program.path()));
        EXPECT_TRUE(processEventsUntil([&] { return closed == 1; }));
    }

    // A program folder others may create names in is passed over; one only the user may, is
    // the last place.
    ASSERT_TRUE(QFile::setPermissions(inHome, QFile::permissions(inHome) | QFile::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(program.path(),
                                      QFile::permissions(program.path()) | QFile::WriteGroup));
    EXPECT_TRUE(CloseChannel::socketFolders(program.path()).isEmpty());
    ASSERT_TRUE(QFile::setPermissions(program.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          | QFile::ReadOther | QFile::ExeOther));
    EXPECT_EQ(CloseChannel::socketFolders(program.path()), QStringList {programFolder});
    int closed = 0;
    CloseChannel channel("Dravikactualiza", program.path(), [&] { ++closed; });
    ASSERT_TRUE(channel.listen()) << channel.errorString().toStdString();
    EXPECT_EQ(channel.path(), programFolder + "/dravik-" + hash);
    ASSERT_TRUE(CloseChannel::postClose("Dravikactualiza", program.path()));
    EXPECT_TRUE(processEventsUntil([&] { return closed == 1; }));
}

// A socket file that nobody answers on (its copy was killed) is replaced; one that answers
// belongs to a running program and is never taken over.
TEST(CloseChannelPlace, AStaleSocketIsReplacedAndALiveOneKept)
{
    QTemporaryDir runtime;
    QTemporaryDir program;
    ScopedVariable xdg("XDG_RUNTIME_DIR", runtime.path());
    const QString name = CloseChannel::serverName("Dravikactualiza", program.path());
    ASSERT_TRUE(leaveStaleSocket(name));

    int closed = 0;
    {
        CloseChannel channel("Dravikactualiza", program.path(), [&] { ++closed; });
        ASSERT_TRUE(channel.listen()) << channel.errorString().toStdString();
        ASSERT_TRUE(CloseChannel::postClose("Dravikactualiza", program.path()));
        EXPECT_TRUE(processEventsUntil([&] { return closed == 1; }));
    }

    // Another process answers on the name.
    QProcess other;
    other.setProgram(QStringLiteral("/usr/bin/python3"));
    other.setArguments({QStringLiteral("-c"),
                        QStringLiteral("import socket, sys, time\n"
                                       "s = socket.socket(socket.AF_UNIX)\n"
                                       "s.bind(sys.argv[1]); s.listen()\n"
                                       "print('up', flush=True); time.sleep(600)\n"),
                        name});
    other.start();
    ASSERT_TRUE(other.waitForReadyRead(20000)) << other.readAllStandardError().toStdString();
    CloseChannel second("Dravikactualiza", program.path(), [&] { ++closed; });
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(second.errorString().contains(name)) << second.errorString().toStdString();
    EXPECT_TRUE(QFileInfo::exists(name)) << "the other program's socket stays";
    other.kill();
    other.waitForFinished();
}

// A private folder (0700, this user's) under base whose path is exactly `length` bytes long.
QString folderOfLength(const QString &base, qsizetype length)
{
    // In parts of at most 200 bytes: a name in a folder has at most 255.
    QString folder = base;
    while (length - folder.size() - 1 > 200)
        folder += u'/' + QString(200, u'p');
    folder += u'/' + QString(length - folder.size() - 1, u'p');
    if (!QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QString();
    return folder;
}

// The system takes a socket path of up to 107 bytes, Qt one of up to 106. Where the usual name
// makes the path too long, a shorter name from the same hash is used in the same folder; where
// even that does not fit, or the socket cannot be made there, the next folder is; and the close
// message finds the program wherever it listens.
TEST(CloseChannelPlace, APathTooLongOrAFolderThatFailsIsPassedOver)
{
    QTemporaryDir base;
    QTemporaryDir temporary;
    QTemporaryDir program;
    ScopedVariable tmpdir("TMPDIR", temporary.path());
    const QString own = temporary.path() + QStringLiteral("/dravik-%1").arg(::getuid());
    const QString hash = platform::folderHash("Dravikactualiza", program.path());
    const QString usual = "/dravik-" + hash; // 40 bytes with its "/"
    const QString shortName = "/d-" + hash.left(16); // 19 bytes

    const struct
    {
        const char *why;
        qsizetype runtimeLength;
        bool blocked; // something that is no socket holds the name in the runtime folder
        bool inRuntime;
        QString name;
    } cases[] = {
        {"the usual name makes 106 bytes", 106 - 40, false, true, usual},
        {"the usual name would make 107 bytes", 107 - 40, false, true, shortName},
        {"the short name makes 106 bytes", 106 - 19, false, true, shortName},
        // Reached through the folder's descriptor, under its usual name.
        {"even the short name would make 107 bytes", 107 - 19, false, true, usual},
        {"a folder of 200 bytes", 200, false, true, usual},
        {"a folder stands where the socket would go", 40, true, false, usual},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const QString runtime = folderOfLength(base.path(), c.runtimeLength);
        ASSERT_FALSE(runtime.isEmpty());
        ScopedVariable xdg("XDG_RUNTIME_DIR", runtime);
        if (c.blocked) {
            ASSERT_TRUE(QDir().mkpath(runtime + usual + "/dentro"));
        }
        int closed = 0;
        CloseChannel channel("Dravikactualiza", program.path(), [&] { ++closed; });
        ASSERT_TRUE(channel.listen()) << channel.errorString().toStdString();
        EXPECT_EQ(channel.path(), (c.inRuntime ? runtime : own) + c.name);
        struct stat st = {};
        ASSERT_EQ(::lstat(QFile::encodeName(channel.path()).constData(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        ASSERT_TRUE(CloseChannel::postClose("Dravikactualiza", program.path()));
        EXPECT_TRUE(processEventsUntil([&] { return closed == 1; }));
        QDir(runtime).removeRecursively();
    }
}

// Makes a folder look taken by another user: owned by another user where the tests run as the
// administrator (who may enter any folder), open to everyone otherwise.
void takenByAnotherUser(const QString &folder)
{
    if (::getuid() == 0)
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    else
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
}

// Another user made the user's own folder in the shared temporary folder first and the session
// gives no runtime folder: the socket goes into the user's own folder in the home, whatever the
// length of the program folder's path or of the home's, and the close message finds it there.
// Where another user holds that folder too, the program folder holds the socket, however long
// its path; where nothing can, listen says so.
TEST(CloseChannelPlace, ASquattedTemporaryFolderAndLongPaths)
{
    QTemporaryDir base;
    ASSERT_LT(base.path().size() + 10, 40);
    QTemporaryDir shared;
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    ScopedVariable tmpdir("TMPDIR", shared.path());
    ScopedVariable xdg("XDG_RUNTIME_DIR", std::nullopt);
    const QString own = shared.path() + QStringLiteral("/dravik-%1").arg(::getuid());
    ASSERT_TRUE(QDir().mkdir(own));
    takenByAnotherUser(own);

    enum Where { InHome, InProgram, Nowhere };
    const struct
    {
        const char *why;
        qsizetype programLength;
        qsizetype homeLength;
        bool homeTaken;
        bool programOpen; // others may create names in the program folder
        Where where;
    } cases[] = {
        {"a program folder of 133 bytes", 133, 40, false, false, InHome},
        {"a program folder of 80 bytes", 80, 41, false, false, InHome},
        {"a home of 100 bytes", 133, 100, false, false, InHome},
        {"a home of 300 bytes", 300, 300, false, false, InHome},
        {"the home's folder taken", 133, 42, true, false, InProgram},
        {"the home's folder taken, a program folder of 300 bytes", 300, 43, true, false, InProgram},
        {"nothing left", 133, 44, true, true, Nowhere},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const QString home = folderOfLength(base.path(), c.homeLength);
        const QString program = folderOfLength(base.path() + "/programas", c.programLength);
        ASSERT_FALSE(home.isEmpty());
        ASSERT_FALSE(program.isEmpty());
        ScopedVariable homeVariable("HOME", home);
        if (c.homeTaken) {
            ASSERT_TRUE(QDir().mkdir(home + "/.dravik"));
            takenByAnotherUser(home + "/.dravik");
        }
        if (c.programOpen) {
            ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0777), 0);
        }

        int closed = 0;
        auto channel =
            std::make_unique<CloseChannel>("Dravikactualiza", program, [&] { ++closed; });
        if (c.where == Nowhere) {
            EXPECT_FALSE(channel->listen());
            EXPECT_TRUE(channel->errorString().contains(program))
                << channel->errorString().toStdString();
            EXPECT_FALSE(CloseChannel::postClose("Dravikactualiza", program));
            QDir(home).removeRecursively();
            QDir(program).removeRecursively();
            continue;
        }
        ASSERT_TRUE(channel->listen()) << channel->errorString().toStdString();
        const QString socket = (c.where == InHome ? home + "/.dravik" : program) + "/dravik-"
            + platform::folderHash("Dravikactualiza", program);
        EXPECT_EQ(channel->path(), socket);
        struct stat st = {};
        ASSERT_EQ(::lstat(QFile::encodeName(socket).constData(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_uid, ::getuid());
        ASSERT_TRUE(CloseChannel::postClose("Dravikactualiza", program));
        EXPECT_TRUE(processEventsUntil([&] { return closed == 1; }));
        // An ending program takes its socket with it, however it was reached.
        channel.reset();
        EXPECT_FALSE(QFileInfo::exists(socket));
        QDir(home).removeRecursively();
        QDir(program).removeRecursively();
    }
}

// A process of another user (uid 65534) that runs the Python script with the arguments; empty
// when this process may not start one.
std::unique_ptr<QProcess> asAnotherUser(const QString &script, const QStringList &arguments)
{
    if (::getuid() != 0)
        return nullptr;
    auto process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral("/usr/bin/python3"));
    process->setArguments(QStringList {QStringLiteral("-c"), script} + arguments);
    process->start();
    return process;
}

// The close is obeyed only from a program of the same user, and sent only to one: a program of
// another user that reaches the socket, or holds the name where the message is looked for,
// gets nothing done.
TEST(CloseChannelPeer, OnlyTheSameUsersProgramsAreHeard)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "starting a process of another user needs the administrator";
    QTemporaryDir runtime;
    QTemporaryDir program;
    ScopedVariable xdg("XDG_RUNTIME_DIR", runtime.path());
    int closed = 0;
    int rejected = 0;
    CloseChannel channel("Dravikactualiza", program.path(), [&] { ++closed; });
    QObject::connect(&channel, &CloseChannel::rejected, [&] { ++rejected; });
    ASSERT_TRUE(channel.listen()) << channel.errorString().toStdString();
    // Opened to everyone, as a careless site might: only the user check stands in the way.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(channel.path()).constData(), 0777), 0);
    const std::unique_ptr<QProcess> client =
        asAnotherUser(QStringLiteral("import os, socket, sys\n"
                                     "os.setgid(65534); os.setuid(65534)\n"
                                     "s = socket.socket(socket.AF_UNIX)\n"
                                     "s.connect(sys.argv[1])\n"
                                     "try: s.sendall(b'CLOSE\\n')\n"
                                     "except OSError: pass\n"
                                     "s.close()\n"
                                     "print('sent', flush=True)\n"),
                      {channel.path()});
    ASSERT_TRUE(client->waitForFinished(20000));
    ASSERT_EQ(client->readAllStandardOutput(), "sent\n")
        << client->readAllStandardError().toStdString();
    EXPECT_TRUE(processEventsUntil([&] { return rejected == 1; }));
    EXPECT_EQ(closed, 0);

    // Another user's program answers where the message is looked for first.
    QTemporaryDir otherRuntime;
    ScopedVariable otherXdg("XDG_RUNTIME_DIR", otherRuntime.path());
    const QString name = CloseChannel::serverName("Dravikactualiza", program.path());
    const std::unique_ptr<QProcess> server =
        asAnotherUser(QStringLiteral("import os, socket, sys\n"
                                     "s = socket.socket(socket.AF_UNIX)\n"
                                     "s.bind(sys.argv[1]); os.chmod(sys.argv[1], 0o777)\n"
                                     "os.setgid(65534); os.setuid(65534)\n"
                                     "s.listen(); print('up', flush=True)\n"
                                     "c, _ = s.accept()\n"
                                     "try: got = c.recv(100)\n"
                                     "except OSError: got = b''\n"
                                     "print('got', got, flush=True)\n"),
                      {name});
    ASSERT_TRUE(server->waitForReadyRead(20000)) << server->readAllStandardError().toStdString();
    EXPECT_FALSE(CloseChannel::postClose("Dravikactualiza", program.path()));
    ASSERT_TRUE(server->waitForFinished(20000));
    const QByteArray heard = server->readAllStandardOutput();
    EXPECT_TRUE(heard.contains("got b''")) << heard.toStdString();
    EXPECT_FALSE(heard.contains("CLOSE"));
    EXPECT_EQ(closed, 0);
}

// The process that HoldingRun starts: holds a work folder until its input ends.
TEST_CHILD(WorkFolderChild, HoldsOne)
{
    const QString site = qEnvironmentVariable("DRAVIK_TEST_WORK_SITE");
    ASSERT_FALSE(site.isEmpty());
    WorkFolder folder("Dravik", site, qEnvironmentVariable("DRAVIK_TEST_WORK_TMP"));
    std::printf("PATH=%s\n", QFile::encodeName(folder.path()).constData());
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) { }
}

// A run of the program holding a work folder, in a process of its own.
class HoldingRun
{
public:
    HoldingRun(const QString &site, const QString &temporary)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DRAVIK_TEST_WORK_SITE", site);
        env.insert("DRAVIK_TEST_WORK_TMP", temporary);
        m_process.setProcessEnvironment(env);
        m_process.start(QCoreApplication::applicationFilePath(),
                        testing_support::childArguments("WorkFolderChild.HoldsOne"));
        QElapsedTimer waited; // only keeps a broken build from hanging
        waited.start();
        while (!m_output.contains("PATH=") || !m_output.endsWith('\n')) {
            const bool idle = !m_process.waitForReadyRead(1000);
            if (waited.elapsed() > 20000 || (idle && m_process.state() == QProcess::NotRunning))
                break;
            m_output += m_process.readAllStandardOutput();
        }
        const qsizetype at = m_output.indexOf("PATH=");
        if (at >= 0)
            m_path = QFile::decodeName(m_output.mid(at + 5, m_output.indexOf('\n', at) - at - 5));
    }
    ~HoldingRun() { end(); }

    QString path() const { return m_path; }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    void end()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(20000))
            kill();
    }

private:
    QProcess m_process;
    QByteArray m_output;
    QString m_path;
};

// The work folders that killed runs left behind go at the next start; those of a run that
// lives, of another program folder or of another program stay.
TEST(WorkFolderTest, OnlyTheFoldersOfGoneRunsOfTheFolderAreRemoved)
{
    QTemporaryDir temporary;
    QTemporaryDir site;
    QTemporaryDir otherSite;

    HoldingRun killed1(site.path(), temporary.path());
    HoldingRun killed2(site.path() + "/./", temporary.path());
    HoldingRun living(site.path(), temporary.path());
    HoldingRun otherKilled(otherSite.path(), temporary.path());
    for (const HoldingRun *run : {&killed1, &killed2, &living, &otherKilled}) {
        ASSERT_FALSE(run->path().isEmpty());
        ASSERT_TRUE(QFileInfo(run->path()).isDir());
        EXPECT_EQ(QFileInfo(run->path()).permissions()
                      & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    writeFile(killed1.path() + "/pacote-abc123/anexo.pdf", "documento em claro");
    killed1.kill();
    killed2.kill();
    otherKilled.kill();
    // Of another program, and a name that only starts the same way.
    const QString otherProgram = temporary.path() + u'/'
        + WorkFolder::namePrefix("Rastel", site.path()) + QStringLiteral("abcdef");
    const QString longer = temporary.path() + u'/' + WorkFolder::namePrefix("Dravik", site.path())
        + QStringLiteral("abcdef-mais");
    ASSERT_TRUE(QDir().mkpath(otherProgram));
    ASSERT_TRUE(QDir().mkpath(longer));

    EXPECT_EQ(WorkFolder::RemoveLeftovers("Dravik", site.path() + u'/', temporary.path()), 2);
    EXPECT_FALSE(QFileInfo::exists(killed1.path()));
    EXPECT_FALSE(QFileInfo::exists(killed2.path()));
    EXPECT_TRUE(QFileInfo(living.path()).isDir());
    EXPECT_TRUE(QFileInfo(otherKilled.path()).isDir());
    EXPECT_TRUE(QFileInfo(otherProgram).isDir());
    EXPECT_TRUE(QFileInfo(longer).isDir());

    // A run that ends takes its folder with it.
    const QString livingPath = living.path();
    living.end();
    EXPECT_FALSE(QFileInfo::exists(livingPath));
}

// In this process: a folder being held is kept, one made but never held (its run died before it
// could lock it) goes.
TEST(WorkFolderTest, AFolderNobodyHoldsIsGone)
{
    QTemporaryDir temporary;
    QTemporaryDir site;
    WorkFolder held("Dravik", site.path(), temporary.path());
    ASSERT_TRUE(held.isValid()) << held.errorString().toStdString();
    const QString unheld =
        temporary.path() + u'/' + WorkFolder::namePrefix("Dravik", site.path()) + "xyz789";
    ASSERT_TRUE(QDir().mkpath(unheld));
    EXPECT_EQ(WorkFolder::RemoveLeftovers("Dravik", site.path(), temporary.path()), 1);
    EXPECT_TRUE(QFileInfo(held.path()).isDir());
    EXPECT_FALSE(QFileInfo::exists(unheld));

    const QString path = held.path();
    held.remove();
    EXPECT_FALSE(held.isValid());
    EXPECT_FALSE(QFileInfo::exists(path));

    WorkFolder nowhere("Dravik", site.path(), temporary.path() + "/nao-existe");
    EXPECT_FALSE(nowhere.isValid());
    EXPECT_FALSE(nowhere.errorString().isEmpty());
}

// The process that the next test starts on a full file system of its own.
TEST_CHILD(RoomChild, AsksTheFileSystem)
{
    const QString folder = qEnvironmentVariable("DRAVIK_TEST_ROOM_FOLDER");
    ASSERT_FALSE(folder.isEmpty());
    std::printf("FULL=%d\n", int(InstanceLock::lacksRoom(folder)));
    QFile::remove(folder + "/filler");
    std::printf("AFTER=%d\n", int(InstanceLock::lacksRoom(folder)));
    std::fflush(stdout);
}

TEST(InstanceLock, KnowsAFolderWithoutRoomFromOtherFailures)
{
    QTemporaryDir site;
    EXPECT_FALSE(InstanceLock::lacksRoom(site.path()));
    EXPECT_FALSE(InstanceLock::lacksRoom(site.path() + "/nao-existe"));
    EXPECT_TRUE(QDir(site.path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty())
        << "the probe leaves nothing behind";

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DRAVIK_TEST_ROOM_FOLDER", site.path());
    child.setProcessEnvironment(env);
    QString why;
    if (!testing_support::SmallFileSystem::start(
            child, site.path(), 64, "filler", QCoreApplication::applicationFilePath(),
            testing_support::childArguments("RoomChild.AsksTheFileSystem"), &why))
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray said = child.readAllStandardOutput();
    EXPECT_TRUE(said.contains("FULL=1\n"))
        << said.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_TRUE(said.contains("AFTER=0\n")) << said.toStdString();
}

} // namespace
