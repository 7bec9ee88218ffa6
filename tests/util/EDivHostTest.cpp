// System helpers that need no window: free space, the display mode, and the members kept
// for callers.
#include "support/TestChild.h"
#include "support/files/TestFiles.h"
#include "support/process/SmallFileSystem.h"
#include "support/program/ProgramState.h"

#include <QCoreApplication>

#include <QDeadlineTimer>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <cstdio>
#include <memory>

using namespace util;

namespace {

class EDivHost : public testing_support::ProgramStateTest
{
protected:
    EDiv &e() { return *globals().GlobalEDiv; }
};

} // namespace

// The process that the next test starts on a small file system of its own: the free space of
// its folder in each unit, and in units that are none.
TEST_CHILD(FreeSpaceChild, InEachUnit)
{
    const testing_support::ProgramState program;
    const QString folder = qEnvironmentVariable("DRAVIK_TEST_FREE_FOLDER");
    ASSERT_FALSE(folder.isEmpty());
    EDiv &e = *globals().GlobalEDiv;
    // Written apart from the locale, which the Portuguese runs set.
    const auto number = [](double value, int decimals) {
        return QByteArray::number(value, 'f', decimals).toStdString();
    };
    std::printf(
        "BYTES=%s\nKB=%s\nMB=%s\nNONE=%s %s\n", number(e.FreeSpace(folder, 0), 0).c_str(),
        number(e.FreeSpace(folder, 1), 3).c_str(), number(e.FreeSpace(folder, 2), 4).c_str(),
        number(e.FreeSpace(folder, 3), 0).c_str(), number(e.FreeSpace(folder, -1), 0).c_str());
    std::fflush(stdout);
}

// On a file system of 2000 KiB that holds 1 MiB, 976 KiB are free (every free byte counts),
// which is 0.976 in thousands of kilobytes.
TEST_F(EDivHost, FreeSpaceInItsThreeUnits)
{
    const QTemporaryDir dir;
    testing_support::writeFile(dir.filePath(QStringLiteral("mega")), QByteArray(1024 * 1024, 'x'));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DRAVIK_TEST_FREE_FOLDER"), dir.path());
    child.setProcessEnvironment(env);
    QString why;
    // The size beyond what the folder's files take: the file system is 2000 KiB in all.
    const qint64 beyond = 2000 - testing_support::SmallFileSystem::footprintKiB(dir.path());
    if (!testing_support::SmallFileSystem::start(
            child, dir.path(), beyond, QString(), QCoreApplication::applicationFilePath(),
            testing_support::childArguments("FreeSpaceChild.InEachUnit"), &why))
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray said = child.readAllStandardOutput();
    EXPECT_TRUE(said.contains("BYTES=999424\n")) << said.toStdString();
    EXPECT_TRUE(said.contains("KB=976.000\n")) << said.toStdString();
    EXPECT_TRUE(said.contains("MB=0.9760\n")) << said.toStdString();
    EXPECT_TRUE(said.contains("NONE=0 0\n")) << said.toStdString();

    // A folder that is not there, and none.
    EXPECT_EQ(e().FreeSpace(dir.filePath(QStringLiteral("no/such/folder")), 0), 0);
    EXPECT_EQ(e().FreeSpace(QString(), 0), 0);
}

TEST_F(EDivHost, OutlookContactsAreNeverBrowsed)
{
    EXPECT_EQ(e().BrowseForOutLookContacts(), QString());
}

namespace {

// An X server of the test's own (Xvfb, 1024 x 768), on the first free display number.
class OwnXServer
{
public:
    ~OwnXServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }
    // The display's name once the server is ready, or empty.
    QString start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return {};
        // The server writes its display number when it accepts connections.
        m_process.start(xvfb,
                        {QStringLiteral("-displayfd"), QStringLiteral("1"),
                         QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        const QDeadlineTimer deadline(60000);
        while (!m_process.canReadLine() && m_process.state() != QProcess::NotRunning
               && !deadline.hasExpired())
            m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        if (!m_process.canReadLine())
            return {};
        return QLatin1Char(':') + QString::fromLatin1(m_process.readLine()).trimmed();
    }

private:
    QProcess m_process;
};

// DISPLAY for the length of a test.
class ScopedDisplay
{
public:
    explicit ScopedDisplay(const QByteArray &display)
        : m_saved(qgetenv("DISPLAY"))
        , m_had(qEnvironmentVariableIsSet("DISPLAY"))
    {
        if (display.isNull())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", display);
    }
    ~ScopedDisplay()
    {
        if (m_had)
            qputenv("DISPLAY", m_saved);
        else
            qunsetenv("DISPLAY");
    }
    ScopedDisplay(const ScopedDisplay &) = delete;
    ScopedDisplay &operator=(const ScopedDisplay &) = delete;

private:
    QByteArray m_saved;
    bool m_had;
};

struct DisplayCloser
{
    void operator()(Display *d) const { XCloseDisplay(d); }
};

// The size the screen and its output show now, asked on a fresh connection.
QSize shownSize(const QString &display)
{
    const std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(display.toLatin1().constData()));
    if (!d)
        return {};
    return QSize(DisplayWidth(d.get(), DefaultScreen(d.get())),
                 DisplayHeight(d.get(), DefaultScreen(d.get())));
}

} // namespace

TEST_F(EDivHost, TheDisplayModeChangesWhereTheDisplayHasIt)
{
    OwnXServer server;
    const QString display = server.start();
    if (display.isEmpty())
        GTEST_SKIP() << "no Xvfb to try display modes on";
    const ScopedDisplay scoped(display.toLatin1());

    // Xvfb lists only its own size: this connection gives the screen's output an 800 x 600
    // mode as well, which lasts while the connection does.
    const std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(display.toLatin1().constData()));
    ASSERT_TRUE(d);
    const Window root = DefaultRootWindow(d.get());
    XRRScreenResources *res = XRRGetScreenResourcesCurrent(d.get(), root);
    ASSERT_TRUE(res && res->noutput == 1);
    QByteArray name("800x600");
    XRRModeInfo mode {};
    mode.width = 800;
    mode.height = 600;
    mode.dotClock = 40000000;
    mode.hSyncStart = 840;
    mode.hSyncEnd = 968;
    mode.hTotal = 1056;
    mode.vSyncStart = 601;
    mode.vSyncEnd = 605;
    mode.vTotal = 628;
    mode.name = name.data();
    mode.nameLength = unsigned(name.size());
    XRRAddOutputMode(d.get(), res->outputs[0], XRRCreateMode(d.get(), root, &mode));
    XRRFreeScreenResources(res);
    XSync(d.get(), False);

    EXPECT_EQ(shownSize(display), QSize(1024, 768));
    EXPECT_TRUE(e().MudaResolucao(800, 600));
    EXPECT_EQ(shownSize(display), QSize(800, 600));
    EXPECT_TRUE(e().MudaResolucao(800, 600)); // already so
    EXPECT_TRUE(e().MudaResolucao(1024, 768));
    EXPECT_EQ(shownSize(display), QSize(1024, 768));
    // A size the output has no mode of changes nothing.
    EXPECT_FALSE(e().MudaResolucao(640, 480));
    EXPECT_FALSE(e().MudaResolucao(0, 0));
    EXPECT_EQ(shownSize(display), QSize(1024, 768));
}

TEST_F(EDivHost, WithoutAnXDisplayTheModeCannotChange)
{
    {
        const ScopedDisplay none {QByteArray()};
        EXPECT_FALSE(e().MudaResolucao(1024, 768));
    }
    // A display name that no server answers.
    const QTemporaryDir dir;
    const ScopedDisplay gone(dir.filePath(QStringLiteral("no-such-socket")).toLatin1() + ":0");
    EXPECT_FALSE(e().MudaResolucao(1024, 768));
}
