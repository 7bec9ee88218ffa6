/*
 * Helpers for system-tray tests. runUnderXvfb reruns one test of this binary as a child under
 * xvfb-run, optionally beside a trayer notification area, and classifies the child's gtest output
 * as passed, skipped or failed. The other helpers work inside the running application: they find
 * the tray icon's window or a visible balloon tip, start trayer after the icon exists, and record
 * where each balloon appeared so its place can be checked against the icon.
 */
#include "support/tray/TrayHost.h"

#include "support/TestChild.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

namespace testing_support {

namespace {

// A small notification area at the screen's top, the icons at its left.
const QStringList kTrayerArguments {QStringLiteral("--edge"),   QStringLiteral("top"),
                                    QStringLiteral("--expand"), QStringLiteral("false"),
                                    QStringLiteral("--width"),  QStringLiteral("10")};

} // namespace

TrayChildRun runUnderXvfb(const char *childName, NotificationArea area)
{
    TrayChildRun run;
    const bool withTrayer = area == NotificationArea::Trayer;
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    // Missing tools mark the run as skipped, not failed.
    if (xvfbRun.isEmpty() || (withTrayer && trayer.isEmpty())) {
        run.skipped = true;
        run.reason = withTrayer ? QStringLiteral("xvfb-run or trayer is not installed")
                                : QStringLiteral("xvfb-run is not installed");
        return run;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // No session bus: the icon goes to the X notification area that trayer provides.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // -a lets xvfb-run pick a free display number, and -s passes the screen size to the X server.
    QStringList arguments {QStringLiteral("-a"), QStringLiteral("-s"),
                           QStringLiteral("-screen 0 1024x768x24")};
    if (withTrayer) {
        // The shell starts trayer ($1) in the background, then runs $2 with $3 in the foreground.
        // It keeps that exit code, kills trayer and exits with the kept code. The word sh fills
        // $0.
        arguments << QStringLiteral("sh") << QStringLiteral("-c")
                  << QStringLiteral("\"$1\" %1 & tray=$!; \"$2\" \"$3\"; code=$?; "
                                    "kill $tray; exit $code")
                         .arg(kTrayerArguments.join(u' '))
                  << QStringLiteral("sh") << trayer << QCoreApplication::applicationFilePath()
                  << childArguments(childName);
    } else {
        arguments << QCoreApplication::applicationFilePath() << childArguments(childName);
    }
    child.start(xvfbRun, arguments);
    // A child that does not start, or that runs past 90 seconds, is killed. The run comes back
    // neither passed nor skipped, with whatever output it left.
    if (!child.waitForStarted() || !child.waitForFinished(90000)) {
        child.kill();
        child.waitForFinished();
        run.output = QString::fromUtf8(child.readAll());
        return run;
    }
    run.output = QString::fromUtf8(child.readAll());
    if (run.output.contains(QStringLiteral("[  SKIPPED ]"))) {
        run.skipped = true;
        run.reason = withTrayer ? QStringLiteral("no notification area came up under Xvfb")
                                : QStringLiteral("the child run skipped under Xvfb");
    } else if (!run.output.contains(QStringLiteral("[ RUN      ]"))) {
        run.skipped = true;
        run.reason = QStringLiteral("the X server could not start: ") + run.output;
    }
    // The count in the PASSED line must be exactly one: "[  PASSED  ] 1 test." matches, but "[
    // PASSED  ] 2 tests" does not.
    run.passed = !run.skipped && child.exitCode() == 0
        && run.output.contains(QStringLiteral("[  PASSED  ] 1 test"));
    return run;
}

TrayChildRun runUnderTrayHost(const char *child)
{
    return runUnderXvfb(child, NotificationArea::Trayer);
}

QWidget *trayIconWindow(int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    // Scans at least once even with a limit of 0. Between scans it processes events for up to 20
    // ms and sleeps 10 ms, then returns nullptr once the deadline has passed.
    for (;;) {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (QLatin1String(widget->metaObject()->className()) == "QSystemTrayIconSys"
                && widget->isVisible())
                return widget;
        }
        if (deadline.hasExpired())
            return nullptr;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

LateNotificationArea::LateNotificationArea()
{
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (trayer.isEmpty())
        return;
    m_area.start(trayer, kTrayerArguments);
    // m_started stays false when trayer is missing or fails to start, so the destructor then has
    // nothing to stop.
    m_started = m_area.waitForStarted();
}

LateNotificationArea::~LateNotificationArea()
{
    if (!m_started)
        return;
    m_area.terminate();
    m_area.waitForFinished();
}

QWidget *balloonShown()
{
    for (QWidget *const top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && QLatin1String(top->metaObject()->className()) == "QBalloonTip")
            return top;
    }
    return nullptr;
}

bool balloonUp()
{
    return balloonShown() != nullptr;
}

BalloonShows::BalloonShows()
{
    qApp->installEventFilter(this);
}

BalloonShows::~BalloonShows()
{
    qApp->removeEventFilter(this);
}

// Returns false so each Show still reaches the balloon. Every show is appended, so a balloon shown
// twice appears twice.
bool BalloonShows::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()
        && QLatin1String(watched->metaObject()->className()) == "QBalloonTip")
        shown.append(static_cast<QWidget *>(watched)->frameGeometry());
    return false;
}

void expectBalloonsBesideTheIcon(const BalloonShows &balloons, const QSystemTrayIcon &icon)
{
    // For example, an icon at (0,0) of 22x22 has centre (10,10). A balloon at (20,25) grows to
    // start at (-2,3) and passes, while one at (40,30) starts at x 18 and fails.
    const QRect place = icon.geometry();
    ASSERT_FALSE(balloons.shown.isEmpty());
    for (const QRect &balloon : balloons.shown) {
        EXPECT_TRUE(balloon.adjusted(-place.width(), -place.height(), place.width(), place.height())
                        .contains(place.center()))
            << "balloon " << balloon.x() << "," << balloon.y() << " " << balloon.width() << "x"
            << balloon.height() << ", icon " << place.x() << "," << place.y();
    }
}

} // namespace testing_support
