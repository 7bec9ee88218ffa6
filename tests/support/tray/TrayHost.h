#pragma once

#include <QList>
#include <QObject>
#include <QProcess>
#include <QRect>
#include <QString>

class QSystemTrayIcon;
class QWidget;

namespace testing_support {

// What running some of this test program's tests under an X server with a notification area
// came to.
struct TrayChildRun
{
    // xvfb-run or trayer is missing, the X server did not start, or the child skipped (no
    // notification area came up): reason says which.
    bool skipped = false;
    QString reason;
    bool passed = false;
    QString output;
};

// What the X server offers besides its screen.
enum class NotificationArea {
    Trayer, // trayer, with no session bus, so that tray icons go to it
    None, // a desktop without one, where the programs show their windows instead
};

// Runs this test program again as the named child routine (TEST_CHILD, "Suite.Name"), inside an
// X server started by xvfb-run.
TrayChildRun runUnderXvfb(const char *child, NotificationArea area);

// The same with trayer as the notification area.
TrayChildRun runUnderTrayHost(const char *child);

// The window of this program's icon in the notification area, once it shows; nullptr when it
// does not within the limit.
QWidget *trayIconWindow(int limitMs = 10000);

// trayer started in this program's X server, as a panel that comes up after the program; it
// ends with this.
class LateNotificationArea
{
public:
    LateNotificationArea();
    ~LateNotificationArea();
    LateNotificationArea(const LateNotificationArea &) = delete;
    LateNotificationArea &operator=(const LateNotificationArea &) = delete;

    // False when trayer is not installed or did not start.
    bool started() const { return m_started; }

private:
    QProcess m_area;
    bool m_started = false;
};

// Qt's own balloon, which it draws beside the icon where the notification area has no
// notification service, when it shows now; else nullptr.
QWidget *balloonShown();
bool balloonUp();

// Where each of Qt's balloons stood when it showed, while this lives.
class BalloonShows final : public QObject
{
public:
    BalloonShows();
    ~BalloonShows() override;

    QList<QRect> shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Fails the test unless some balloon showed and each pointed at the icon's middle from just
// beside it.
void expectBalloonsBesideTheIcon(const BalloonShows &balloons, const QSystemTrayIcon &icon);

} // namespace testing_support
