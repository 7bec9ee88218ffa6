#pragma once

#include "GuiNotifier.h"
#include "frmMain.h"

#include "client/core/MainHost.h"
#include "client/core/MainMod.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace database {
class CSql;
} // namespace database
class QSocketNotifier;
namespace widgets {
class TrayIcon;
} // namespace widgets
namespace platform {
class Dialer;
}

namespace dravik {

// The running program Dravik: its start-up (MainMod) with the windows, the notification
// icon and the notifier that GUI-free code shows through, and its ends: the scheduler
// after "Fechar", the close message of "Dravikactualiza", and SIGTERM/SIGINT (the system
// closing the program), which are taken as that close message.
class DravikProgram final : public QObject, public MainHost
{
    Q_OBJECT

public:
    DravikProgram(frmMain::CycleFactory makeCycle, std::unique_ptr<platform::Dialer> dialer,
                  std::unique_ptr<widgets::TrayIcon> tray);

    // The transfer engine of the site, mirroring its file list into the window.
    static frmMain::CycleFactory transferEngine();
    ~DravikProgram() override;

    // The start-up, after an install cut short in the folder is finished or undone (its lines go
    // to the log window); anything but Running: the program ends with a failure code.
    MainMod::Started start(const QString &programFile, const QStringList &arguments);
    // SIGTERM and SIGINT end the program as the close message does. Call once, before
    // the event loop runs.
    void handleTerminationSignals();

    frmMain *window() const { return m_window.get(); }

    // What ends the event loop; tests that run the program inside their own process
    // replace it, so the loop their later tests need keeps running.
    void setExitRoutine(std::function<void(int)> exit) { m_exit = std::move(exit); }
    // What leaves the process when the worker does not finish in time (its files already
    // given back); tests replace it.
    void setLeaveRoutine(std::function<void()> leave) { m_leave = std::move(leave); }

    // How long the end waits for a running cycle to finish its current document: the
    // network's idle timeout, after which a stalled transfer fails anyway.
    static constexpr std::chrono::seconds kCycleEndWait {60};
    void setEndWait(std::chrono::milliseconds wait) { m_endWait = wait; }

    // The program's private work folder, where transfer packages are made (MainMod's); removed
    // on every way out.
    QString workFolder() const;

    // MainHost
    database::CSql *CreateCSql() override;
    void ReleaseCSql() override;
    void LoadMainWindow() override;
    void ShowConfigWindow() override;
    void CloseStartMessages() override;
    void ShowStartNotice(const QString &tip, const QString &text) override;
    void RemoveTrayIcon() override;
    void BeforeRelease(std::function<void()> release) override;
    void EndProcess() override;

private:
    void onTerminationSignal();
    // The worker did not finish in time: the lock, the socket and the work folder are given
    // back, then the process leaves without releasing what the worker still uses.
    void leaveNow();

    GuiNotifier m_notifier;
    frmMain::CycleFactory m_makeCycle;
    std::unique_ptr<platform::Dialer> m_dialer;
    std::unique_ptr<widgets::TrayIcon> m_tray;
    std::unique_ptr<database::CSql> m_csql;
    std::unique_ptr<frmMain> m_window;
    MainMod m_mainMod;
    QSocketNotifier *m_signalNotifier = nullptr;
    std::chrono::milliseconds m_endWait = kCycleEndWait;
    bool m_ended = false;
    bool m_waitNoticeShown = false; // a balloon says why the start waits
    // Queued, so that an end decided before the event loop runs still ends it.
    std::function<void(int)> m_exit = [](int code) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [code] { QCoreApplication::exit(code); },
            Qt::QueuedConnection);
    };
    std::function<void()> m_leave = [] {
        std::fflush(nullptr);
        std::_Exit(0);
    };
};

} // namespace dravik
