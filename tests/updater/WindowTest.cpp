#include "UpdaterTestSupport.h"
#include "support/TestChild.h"
#include "support/TestDoubles.h"
#include "support/files/TestFiles.h"
#include "support/ftpserver/FtpTestServer.h"
#include "support/layout/LayoutCheck.h"
#include "support/process/RecordingProgram.h"
#include "support/tray/TrayHost.h"
#include "updater/core/UpdaterRun.h"
#include "updater/gui/SystemBalloon.h"
#include "updater/gui/frmRastel1.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>

using namespace rastel;
using namespace testing_support;

namespace {

// An updater window over a run whose account the test chooses.
class WindowFixture
{
public:
    // The run ends endPauseMs after a refusal, and the window's tests take no longer.
    WindowFixture(const UpdaterSettings &settings, CBalloonToolTipNotify &balloon,
                  const QString &mode = "0", int endPauseMs = 200)
    {
        const RecordingProgram old(install.filePath("Dravik"));
        values = ReadArguments(mode + "<@>Dravikactualiza<@>Dravik<@>" + install.path()
                               + "<@>3.0.0.45<@><@>Dravik.zip");
        UpdaterRun::Timings timings;
        timings.endPauseMs = endPauseMs;
        timings.installEndDelaySeconds = 0;
        // The last balloon's stay is not what the window's tests try.
        timings.balloonWaitMs = 200;
        run = std::make_unique<UpdaterRun>(*values, settings, balloon,
                                           frmRastel1::animationFrames(), timings);
        window = std::make_unique<frmRastel1>(*run);
        QObject::connect(run.get(), &UpdaterRun::ended, [this] { ++ended; });
        run->Form_Load();
    }

    QTemporaryDir install;
    std::optional<ProgramValues> values;
    std::unique_ptr<UpdaterRun> run;
    std::unique_ptr<frmRastel1> window;
    int ended = 0;
};

// The publisher's key of these tests.
const SigningKey &publisherKey()
{
    static const SigningKey key;
    return key;
}

// An account nobody answers: the run waits by hand with an error.
UpdaterSettings deadAccount()
{
    UpdaterSettings s;
    s.PublicKey = publisherKey().publicKeyPem();
    s.ServidorActualizacoes = QStringLiteral("127.0.0.1:1");
    s.UtilizadorActualizacoes = QStringLiteral("u");
    s.PasswordActualizacoes = QStringLiteral("p");
    return s;
}

bool roundedAndAtTheTopRight(const QWidget &w)
{
    const QRegion mask = w.mask();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    return !mask.isEmpty() && !mask.contains(QPoint(1, 1))
        && !mask.contains(QPoint(w.width() - 2, w.height() - 2))
        && mask.contains(QPoint(w.width() / 2, w.height() / 2))
        && mask.contains(QPoint(w.width() / 2, 1)) && w.y() == 33
        && w.geometry().right() == screen.right();
}

} // namespace

class WindowTest : public ::testing::Test
{
protected:
    RecordingNotifier notifier;
    rt::ScopedNotifier scopedNotifier {&notifier};
    RecordingBalloon balloon;
};

// A picture gives the icon its image and is kept; a shown icon is refreshed with it.
TEST(Balloon, APictureBecomesTheIcon)
{
    RecordingBalloon b;
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    b.setTrayIconPic(picture);
    EXPECT_EQ(b.modifies, 0);
    EXPECT_EQ(b.TrayIconPic().toImage(), picture.toImage());
    EXPECT_EQ(b.TrayIcon().pixmap(16, 16).toImage(), picture.toImage());
    b.setVisible(true);
    b.setTrayIconPic(QPixmap());
    EXPECT_EQ(b.modifies, 1);
    EXPECT_TRUE(b.TrayIcon().isNull());
}

TEST_F(WindowTest, HiddenUntilTheIconIsClickedThenRoundedAtTheTopRight)
{
    WindowFixture f(deadAccount(), balloon);
    EXPECT_FALSE(f.window->isVisible());
    EXPECT_EQ(f.window->windowTitle(), "Rastel");
    // The design's size, and the height its text needs.
    EXPECT_EQ(f.window->width(), 328);
    EXPECT_GE(f.window->height(), 135);
    EXPECT_TRUE(f.window->fraVerifica->isVisibleTo(f.window.get()));
    EXPECT_FALSE(f.window->fraDownload->isVisibleTo(f.window.get()));
    EXPECT_FALSE(f.window->pgBar->isVisibleTo(f.window.get()));
    EXPECT_EQ(f.window->cmdFechar->text(), "&Terminar");

    balloon.click();
    EXPECT_TRUE(f.window->isVisible());
    EXPECT_TRUE(roundedAndAtTheTopRight(*f.window));

    // A drag with the left button moves it.
    const QPoint start = f.window->pos();
    QTest::mousePress(f.window.get(), Qt::LeftButton, {}, QPoint(100, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 25), f.window->mapToGlobal(QPointF(60, 25)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.window.get(), &move);
    QTest::mouseRelease(f.window.get(), Qt::LeftButton, {}, QPoint(60, 25));
    EXPECT_EQ(f.window->pos(), start + QPoint(-40, 20));

    // The picture hides it; so does the user's close, and the run goes on.
    QTest::mouseClick(f.window->Image1, Qt::LeftButton);
    EXPECT_FALSE(f.window->isVisible());
    balloon.click();
    ASSERT_TRUE(f.window->isVisible());
    EXPECT_FALSE(f.window->close());
    EXPECT_FALSE(f.window->isVisible());
    EXPECT_TRUE(balloon.shown);
    EXPECT_EQ(f.ended, 0);

    // Terminar without a connection ends at once, the icon with it.
    ASSERT_TRUE(waitUntil([&] { return !balloon.balloons.isEmpty(); }));
    QTest::mouseClick(f.window->cmdFechar, Qt::LeftButton);
    EXPECT_EQ(f.ended, 1);
    EXPECT_FALSE(balloon.shown);
}

namespace {

// An update account offering Dravik 3.0.0.46, signed by the publisher.
UpdaterSettings accountWithAnUpdate(FtpTestServer &server)
{
    const QDir folder(downloadsOf(server));
    EXPECT_TRUE(writePackage(folder.filePath("Dravik.zip"), {{"Dravik", recordingScript("novo")}}));
    EXPECT_TRUE(publisherKey().publishList(
        folder.path(), {{"Dravik", "3.0.0.46", listedPackages(folder.path(), {"Dravik.zip"})}}));
    UpdaterSettings account = accountOf(server);
    account.PublicKey = publisherKey().publicKeyPem();
    return account;
}

} // namespace

TEST_F(WindowTest, TheStagesShowTheirButtonsAndTexts)
{
    FtpTestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    WindowFixture f(accountWithAnUpdate(server), balloon);
    frmRastel1 &w = *f.window;

    ASSERT_TRUE(waitUntil([&] { return w.fraDownload->isVisibleTo(&w); }));
    EXPECT_FALSE(w.fraVerifica->isVisibleTo(&w));
    EXPECT_FALSE(w.cmdCancelar->isVisibleTo(&w));
    // The texts' carriage returns break the label's lines.
    EXPECT_EQ(w.lblInfo->text(),
              "Existe uma actualização programa (DRAVIK) de 07-12-2006 10:30 com a versão "
              "3.0.0.46\n\nClique em Download para iniciar o mesmo.");

    QTest::mouseClick(w.cmdDownload, Qt::LeftButton);
    EXPECT_TRUE(w.pgBar->isVisibleTo(&w));
    ASSERT_TRUE(waitUntil([&] { return w.fraInstalar->isVisibleTo(&w); }));
    EXPECT_FALSE(w.fraDownload->isVisibleTo(&w));
    EXPECT_EQ(w.lblInfo->text(),
              "Download terminado para o programa (DRAVIK)\n\nClique em "
              "Instalar para efectuar instalação da actualização!");
    // A total below one KB has no scale.
    EXPECT_EQ(w.pgBar->maximum(), 0);

    QTest::mouseClick(w.cmdInstalar, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.ended > 0; }));
    EXPECT_EQ(readFile(f.install.filePath("Dravik")), recordingScript("novo"));
    // The program that the install started ends before its folder goes.
    EXPECT_TRUE(RecordingProgram::argumentsOf(f.install.filePath("Dravik")));
}

// Runs inside the X server that the host test starts, with trayer as the notification area:
// a click on the icon shows the rounded window; a double click and a right click reach it too.
TEST_CHILD(RastelTrayChild, AClickOnTheIconShowsTheWindow)
{
    if (!waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
        GTEST_SKIP() << "no notification area came up";
    RecordingNotifier notifier;
    const rt::ScopedNotifier scoped(&notifier);
    SystemBalloon balloon;
    WindowFixture f(deadAccount(), balloon);
    ASSERT_TRUE(balloon.systemIcon()->isVisible());
    EXPECT_EQ(balloon.systemIcon()->toolTip(), QStringLiteral("Rastel - Actualizações"));
    EXPECT_FALSE(f.window->isVisible());

    QWidget *iconWindow = trayIconWindow();
    ASSERT_NE(iconWindow, nullptr);
    QTest::mouseClick(iconWindow, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.window->isVisible(); }, 10000));
    EXPECT_TRUE(roundedAndAtTheTopRight(*f.window));

    // A double click is told as one.
    int doubleClicks = 0;
    QObject::connect(&balloon, &CBalloonToolTipNotify::DoubleClick, [&] { ++doubleClicks; });
    QTest::mouseDClick(iconWindow, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return doubleClicks == 1; }, 10000));
    EXPECT_TRUE(f.window->isVisible());

    // A right click pops up the icon's context menu, when it has one.
    QMenu menu;
    menu.addAction(QStringLiteral("Terminar"));
    balloon.setContextMenu(&menu);
    EXPECT_EQ(balloon.ContextMenu(), &menu);
    QTest::mouseClick(iconWindow, Qt::RightButton);
    EXPECT_TRUE(waitUntil([&] { return menu.isVisible(); }, 10000));
    menu.hide();
}

// Starts an X server with trayer and runs RastelTrayChild in it; skips when either is missing
// or the notification area does not come up.
TEST(RastelTrayHost, TheWindowUnderXvfb)
{
    const TrayChildRun run = runUnderTrayHost("RastelTrayChild.AClickOnTheIconShowsTheWindow");
    if (run.skipped)
        GTEST_SKIP() << run.reason.toStdString();
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}

namespace {

// A site without the publisher's key: the run refuses at once, its balloon asked for in the
// moment the icon is added.
UpdaterSettings withoutTheKey()
{
    UpdaterSettings s = deadAccount();
    s.PublicKey.clear();
    return s;
}

// Longer than the tests wait for a notification area: the refused run is not over before.
constexpr int kRefusalStaysMs = 60000;

// What a picture's name ends with at this run's scale.
QString scaledSuffix()
{
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    return scale.isEmpty() || scale == "1" ? QString() : QStringLiteral("-scaled");
}

} // namespace

// Runs inside an X server with trayer as the notification area: the run's first balloon, asked
// for as the icon is added, shows beside the icon once the area has taken it in, never at the
// screen's corner where the icon was not yet.
TEST_CHILD(RastelTrayChild, TheFirstBalloonShowsBesideTheIcon)
{
    if (!waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
        GTEST_SKIP() << "no notification area came up";
    RecordingNotifier notifier;
    const rt::ScopedNotifier scoped(&notifier);
    const BalloonShows balloons;
    SystemBalloon balloon;
    WindowFixture f(withoutTheKey(), balloon, QStringLiteral("0"), kRefusalStaysMs);
    ASSERT_TRUE(waitUntil(balloonUp, 10000));
    const QWidget *const iconWindow = trayIconWindow();
    ASSERT_NE(iconWindow, nullptr);
    ASSERT_TRUE(waitUntil([&] { return iconWindow->windowHandle()->isExposed(); }, 10000));
    expectBalloonsBesideTheIcon(balloons, *balloon.systemIcon());
}

// Runs inside an X server with no notification area yet, as at the start of a session whose
// panel comes up after the program: the balloon waits, and shows beside the icon once a
// notification area has taken it in.
TEST_CHILD(RastelTrayChild, TheBalloonWaitsForTheNotificationArea)
{
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        GTEST_SKIP() << "trayer is not installed";
    RecordingNotifier notifier;
    const rt::ScopedNotifier scoped(&notifier);
    const BalloonShows balloons;
    SystemBalloon balloon;
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    WindowFixture f(withoutTheKey(), balloon, QStringLiteral("0"), kRefusalStaysMs);
    QTest::qWait(200);
    EXPECT_TRUE(balloons.shown.isEmpty());

    const LateNotificationArea area;
    ASSERT_TRUE(area.started());
    EXPECT_TRUE(waitUntil(balloonUp, 10000));
    expectBalloonsBesideTheIcon(balloons, *balloon.systemIcon());
}

// Runs inside an X server with no notification area yet: a balloon that waits goes with its
// icon, and never shows when the icon comes back.
TEST_CHILD(RastelTrayChild, AWaitingBalloonGoesWithItsIcon)
{
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        GTEST_SKIP() << "trayer is not installed";
    const BalloonShows balloons;
    SystemBalloon balloon;
    balloon.setTrayIcon(frmRastel1::animationFrames().last());
    balloon.ShowNotifyBalloonTip(QStringLiteral("Não há nenhuma actualização!"),
                                 QStringLiteral("TEVRA"), CBalloonToolTipNotify::Information, 5000);
    balloon.setVisible(false);

    const LateNotificationArea area;
    ASSERT_TRUE(area.started());
    balloon.setVisible(true);
    const QWidget *const iconWindow = trayIconWindow();
    ASSERT_NE(iconWindow, nullptr);
    ASSERT_TRUE(waitUntil([&] { return iconWindow->windowHandle()->isExposed(); }, 10000));
    QTest::qWait(300);
    EXPECT_TRUE(balloons.shown.isEmpty());
}

// Runs inside an X server with trayer as the notification area: the balloon that offers the
// update shows beside the icon; a picture of the screen with it, at this run's scale, is kept in
// the build tree for a person to look at.
TEST_CHILD(RastelScreenshotsChild, TheUpdateOffered)
{
    if (!waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
        GTEST_SKIP() << "no notification area came up";
    RecordingNotifier notifier;
    const rt::ScopedNotifier scoped(&notifier);
    FtpTestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    const BalloonShows balloons;
    SystemBalloon balloon;
    WindowFixture f(accountWithAnUpdate(server), balloon);
    ASSERT_TRUE(waitUntil(balloonUp));
    QWidget *const shown = balloonShown();
    ASSERT_NE(shown, nullptr);
    expectBalloonsBesideTheIcon(balloons, *balloon.systemIcon());
    QTest::qWait(100); // drawn on the screen
    EXPECT_FALSE(
        saveScreenPicture(*shown, QStringLiteral("rastel-balloon") + scaledSuffix()).isEmpty());
}

namespace {

// A child routine of the balloons' tests, and the desktop it runs on.
struct BalloonChild
{
    const char *name;
    NotificationArea area;
};

// A stable name for ctest, where the bytes would name a build's addresses.
void PrintTo(const BalloonChild &child, std::ostream *out)
{
    *out << child.name;
}

class RastelBalloonHost : public ::testing::TestWithParam<BalloonChild>
{
};

} // namespace

// Starts an X server, with trayer or with no notification area yet, and runs the child in it;
// skips when xvfb-run or trayer is missing.
TEST_P(RastelBalloonHost, UnderXvfb)
{
    const TrayChildRun run = runUnderXvfb(GetParam().name, GetParam().area);
    if (run.skipped)
        GTEST_SKIP() << run.reason.toStdString();
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    , RastelBalloonHost,
    ::testing::Values(
        BalloonChild {"RastelTrayChild.TheFirstBalloonShowsBesideTheIcon",
                      NotificationArea::Trayer},
        BalloonChild {"RastelTrayChild.TheBalloonWaitsForTheNotificationArea",
                      NotificationArea::None},
        BalloonChild {"RastelTrayChild.AWaitingBalloonGoesWithItsIcon", NotificationArea::None},
        BalloonChild {"RastelScreenshotsChild.TheUpdateOffered", NotificationArea::Trayer}),
    [](const ::testing::TestParamInfo<BalloonChild> &info) {
        const std::string_view name = info.param.name;
        return std::string(name.substr(name.find('.') + 1));
    });

namespace {

// Runs look on the window as the operator opens it (the run waiting with its error, the icon
// clicked) at the default font and at a larger one; larger says which.
void atEachFont(RecordingBalloon &balloon,
                const std::function<void(frmRastel1 &w, bool larger)> &look)
{
    for (const double factor : {1.0, 1.6}) {
        SCOPED_TRACE(factor);
        const LargerApplicationFont font(factor);
        WindowFixture f(deadAccount(), balloon);
        ASSERT_TRUE(waitUntil([&] { return !balloon.balloons.isEmpty(); }));
        balloon.click();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
        look(*f.window, factor > 1);
    }
}

// The window over a run that offers an update, at the default font and at a larger one: look
// sees it when the download is offered and when the install is (installing).
void throughTheStages(const UpdaterSettings &account, RecordingBalloon &balloon,
                      const std::function<void(frmRastel1 &w, bool installing, bool larger)> &look)
{
    for (const double factor : {1.0, 1.6}) {
        SCOPED_TRACE(factor);
        const LargerApplicationFont font(factor);
        WindowFixture f(account, balloon);
        frmRastel1 &w = *f.window;
        balloon.click();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_TRUE(waitUntil([&] { return w.fraDownload->isVisibleTo(&w); }));
        look(w, false, factor > 1);
        QTest::mouseClick(w.cmdDownload, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return w.fraInstalar->isVisibleTo(&w); }));
        look(w, true, factor > 1);
    }
}

} // namespace

// Pictures of the window under a real X server, at the default font and at a larger one,
// kept in the build tree for a person to look at. The test runs itself again under xvfb-run;
// that run takes them.
TEST(WindowScreenshots, UnderXvfb)
{
    const TrayChildRun run =
        runUnderXvfb("RastelScreenshotsChild.AtEachFont", NotificationArea::None);
    if (run.skipped)
        GTEST_SKIP() << run.reason.toStdString();
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}

TEST_CHILD(RastelScreenshotsChild, AtEachFont)
{
    RecordingNotifier notifier;
    const rt::ScopedNotifier scoped(&notifier);
    RecordingBalloon balloon;
    const QString scaled = scaledSuffix();
    // The window, and the screen it stands on.
    const auto pictures = [&](frmRastel1 &w, const QString &name) {
        EXPECT_EQ(layoutFaults(w), QStringList()) << name.toStdString();
        QTest::qWait(100); // drawn on the screen
        EXPECT_FALSE(saveScreenshot(w, name + scaled).isEmpty());
        EXPECT_FALSE(saveScreenPicture(w, name + scaled + QStringLiteral("-screen")).isEmpty());
    };
    atEachFont(balloon, [&](frmRastel1 &w, bool larger) {
        pictures(
            w, larger ? QStringLiteral("frmRastel1-larger") : QStringLiteral("frmRastel1-default"));
    });
    // After the download, with the instruction to install.
    FtpTestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    throughTheStages(accountWithAnUpdate(server), balloon,
                     [&](frmRastel1 &w, bool installing, bool larger) {
                         if (installing)
                             pictures(w,
                                      larger ? QStringLiteral("frmRastel1-instalar-larger")
                                             : QStringLiteral("frmRastel1-instalar-default"));
                     });
}

// What the operator must see of the window: every control whole and the window on the screen,
// at the default font and at a larger one. (A second run of these tests has a larger scale.)
TEST_F(WindowTest, EveryControlShowsWholeAtAnyFont)
{
    atEachFont(balloon, [](frmRastel1 &w, bool) { EXPECT_EQ(layoutFaults(w), QStringList()); });
}

// The instruction of each stage shows whole, the longest ("Clique em Instalar…", after the
// download) included: the window grows down for it and stays at the top right.
TEST_F(WindowTest, TheWholeInstructionShowsAtEachStage)
{
    FtpTestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    throughTheStages(accountWithAnUpdate(server), balloon,
                     [](frmRastel1 &w, bool installing, bool larger) {
                         EXPECT_EQ(layoutFaults(w), QStringList());
                         EXPECT_TRUE(roundedAndAtTheTopRight(w));
                         if (!larger) {
                             EXPECT_EQ(w.width(), 328);
                         }
                         if (installing) {
                             EXPECT_TRUE(w.lblInfo->text().endsWith(
                                 "Clique em Instalar para efectuar instalação da actualização!"));
                         }
                     });
}
