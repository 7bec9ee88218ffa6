#pragma once

#include <QString>
#include <functional>

namespace database {
class CSql;
} // namespace database

namespace dravik {

// What the start-up and the end ask of the program's windows and of the process. The
// main window supplies it; tests record it.
class MainHost
{
public:
    virtual ~MainHost() = default;

    // Creates the program's one CSql object, which the host keeps until ReleaseCSql.
    virtual database::CSql *CreateCSql() = 0;
    virtual void ReleaseCSql() = 0;
    // Loads the main window (hidden). Its load reads the configuration (LoadConfigValues),
    // puts the icon into the notification area and starts the scheduler.
    virtual void LoadMainWindow() = 0;
    // Shows the configuration window without waiting for it (the very first start).
    virtual void ShowConfigWindow() = 0;
    // An end was asked for while the start-up shows a message: the message goes, so the end
    // is not held up by it.
    virtual void CloseStartMessages() = 0;
    // Something the operator must know that no window shows: the notification-area icon
    // shows, with tip as its tip while the main window is not loaded (its own tip stays
    // once it is), and text in a balloon.
    virtual void ShowStartNotice(const QString &tip, const QString &text) = 0;
    // Removes the notification-area icon.
    virtual void RemoveTrayIcon() = 0;
    // The end is about to release the program-wide objects: whatever still uses them (a
    // running cycle) is stopped first, without the window ever waiting; then release runs.
    // A host whose work cannot be stopped in time may leave the process instead.
    virtual void BeforeRelease(std::function<void()> release) = 0;
    // Ends the process at once: no window's close handler runs.
    virtual void EndProcess() = 0;
};

} // namespace dravik
