#include "BusyCursor.h"

#include "platform/thread/WindowThread.h"
#include "util/BusyPointer.h"

#include <QCursor>
#include <QGuiApplication>

using namespace util;

namespace widgets {

namespace {

// How many wait cursors the window thread has set; only that thread touches it.
int held = 0;

// Only a GUI application has a cursor to change.
bool onWindowThread()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && platform::isWindowThread();
}

void showPointer(BusyPointer::Pointer pointer)
{
    if (!onWindowThread())
        return;
    if (pointer == BusyPointer::Pointer::Hourglass) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        ++held;
    } else if (held > 0) {
        // Qt keeps a stack of override cursors: each holder takes back only its own.
        QGuiApplication::restoreOverrideCursor();
        --held;
    }
}

} // namespace

void BusyCursor::install()
{
    BusyPointer::setHandler(showPointer);
}

void BusyCursor::uninstall()
{
    BusyPointer::setHandler({});
    if (!onWindowThread())
        return;
    for (; held > 0; --held)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace widgets
