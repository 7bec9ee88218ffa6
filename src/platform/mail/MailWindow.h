#pragma once

namespace platform {

struct MailRequest;

// The window that shows a mail being sent and takes its cancel. GUI-free code sends its
// mails through the one the windowing layer installs at start-up; without one they go out
// unseen.
class MailWindow
{
public:
    virtual ~MailWindow() = default;
    // Sends the mail while the window shows it; returns when it is done, true when it went
    // out. Any thread may call it; the sending never runs on the window's thread.
    virtual bool SendMail(const MailRequest &request) = 0;
};

// The installed window, or nullptr.
MailWindow *mailWindow();
// Installs a window (not owned); nullptr removes it.
void setMailWindow(MailWindow *window);

} // namespace platform
