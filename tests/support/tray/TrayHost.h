#pragma once

#include <QString>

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

} // namespace testing_support
