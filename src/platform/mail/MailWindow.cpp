/*
 * Holds the installed mail window in an atomic pointer, so any thread can read or replace it.
 */
#include "MailWindow.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<MailWindow *> installed {nullptr};

} // namespace

MailWindow *mailWindow()
{
    return installed.load();
}

void setMailWindow(MailWindow *window)
{
    installed.store(window);
}

} // namespace platform
