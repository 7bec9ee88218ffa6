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

// Runs this test program again, with its tests that match filter (one test) and with the
// variable childVariable set, inside an X server started by xvfb-run, with trayer as the
// notification area and no session bus, so that tray icons go to trayer.
TrayChildRun runUnderTrayHost(const char *childVariable, const QString &filter);

// The window of this program's icon in the notification area, once it shows; nullptr when it
// does not within the limit.
QWidget *trayIconWindow(int limitMs = 10000);

} // namespace testing_support
