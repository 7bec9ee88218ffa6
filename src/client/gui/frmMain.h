#pragma once

#include "StatusLine.h"
#include "client/core/SchedulerHost.h"
#include "client/core/TransferCycle.h"

#include <QMainWindow>
#include <array>
#include <chrono>
#include <functional>
#include <memory>

namespace listview {
class CListViewManager;
} // namespace listview
namespace widgets {
class ListViewWidget;
} // namespace widgets
class QAction;
class QGroupBox;
class QLayout;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
namespace widgets {
class TrayIcon;
} // namespace widgets
namespace platform {
class Dialer;
}

namespace dravik {

class CycleWorker;
class Scheduler;
struct RemoteFile;
class frmActualiza;
struct SchedulerFlags;

// The transfer client's main window: run/stop switch, log, status line, progress of the
// current transfer, the hidden list of remote files, the notification-area icon with its
// menu, and the one-second scheduler. Loaded hidden at start-up; the icon's double click
// shows it, its close box only hides it.
//
// Cycles run on the cycles' thread (CycleWorker), one at a time, driven from here; everything
// they show comes back through rt::notifier() (GuiNotifier), queued to this window.
class frmMain : public QMainWindow, public SchedulerHost
{
    Q_OBJECT

public:
    // Makes the transfer steps of the cycles, given the scheduler's flags (a stored update
    // notice raises UpdateAvailable; EndRequested asks a running cycle to stop after its
    // current document) and the window they report their file list to.
    using CycleFactory =
        std::function<std::unique_ptr<TransferCycle>(SchedulerFlags &flags, frmMain &window)>;

    frmMain(widgets::TrayIcon &tray, const CycleFactory &makeCycle, platform::Dialer &dialer,
            QWidget *parent = nullptr);
    ~frmMain() override;

    // The window's load: reads the configuration into the program state, binds the file
    // list, loads frmActualiza, sets the run/stop switch from "pause", starts the
    // scheduler, adds the notification-area icon and upgrades the database schema. Where
    // the desktop has no notification area, the window is shown instead.
    void Load();

    // One line at the end of the log; the colour is not shown. Window thread only (other
    // threads go through rt::notifier()).
    void AppendToLog(const QString &Msg, int Color);
    void SetStatus(const QString &Text);
    // One entry of a listing of a server folder, added to the file list.
    void Ftp_FileList(const QString &FileName, qint64 FileLength);
    // The cycle's list of remote files, from any thread: given after the list is emptied
    // and after each entry is added, it is mirrored into the file list.
    void mirrorFileList(const QList<RemoteFile> &list);
    // Progress of the current transfer: the bar shows the percentage copied.
    void Ftp_Progress(qint64 BytesCopied, qint64 FileLength);

    void AddTrayIcon(const QString &Tip);
    void RemoveTrayIcon();

    // SchedulerHost
    bool isPaused() const override;
    bool pendingFilesSeen() override;
    void refreshTrayIcon(bool paused) override;
    void clearLog() override;
    void startCycle(const CyclePlan &plan) override;
    void startUpdater() override;
    void endProgram() override;

    // The end procedure that endProgram and a close by code run (EndApplication).
    void setEndProcedure(std::function<void()> end) { m_endProcedure = std::move(end); }
    // The program is ending: a running cycle is told to stop, and the worker's jobs are given
    // up to `limit` to finish (the cycle its current document) while the window goes on
    // serving its events; then `then` runs, with true when the worker is idle.
    void whenIdle(std::chrono::milliseconds limit, std::function<void(bool idle)> then);
    bool cycleRunning() const;
    // Whether the worker has a job (a cycle, a check, a schema upgrade) queued or running.
    bool workerBusy() const;
    // The schema upgrade, on the worker.
    void upgradeSchema();
    CycleWorker &worker() { return *m_worker; }

    Scheduler &scheduler() { return *m_scheduler; }
    SchedulerFlags &flags();
    frmActualiza *actualiza() const { return m_frmActualiza; }
    // "Configurações": the configuration window, modal, with the scheduler stopped while
    // it is open. "&Info": the about box, modeless.
    void mnuConfigura_Click();
    void mnuInfo_Click();
    // The configuration window without waiting for it (the first start).
    void showConfigurationModeless();

    // The pictures of the run/stop switch: paused or running.
    static QIcon stateIcon(bool paused);

    // The window's controls, by their names.
    QToolButton *optStop;
    QToolButton *optRun;
    QTimer *tmrProcesso;
    QGroupBox *fraEstado;
    QPushButton *cmdLimpaLog;
    QPlainTextEdit *rtfLog;
    QProgressBar *pgbEvo;
    std::array<QLabel *, 3> Label1;
    StatusLine *lblOperacao;
    widgets::ListViewWidget *lvwFiles;
    QAction *mnuConfigura;
    QAction *mnuInfo;
    QMenu *mnuOpcoesMinimize;
    QAction *mnuHideWindow;
    QAction *mnuEnd;
    listview::CListViewManager *FileListManager = nullptr;

    // How long the window's height is, in twips, once loaded.
    static constexpr int kWindowHeightTwips = 4215;
    // The most lines the log keeps: the oldest go first, so an unattended site's log never
    // grows without end.
    static constexpr int kLogLines = 5000;
    // What the log shows at the least, in characters and lines.
    static constexpr int kLogColumns = 48;
    static constexpr int kLogRows = 4;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    QLayout *buildRunSwitch(QWidget *central);
    QGroupBox *buildStatusFrame(QWidget *central);
    void buildLog(); // rtfLog, inside fraEstado
    void buildMenus();
    void connectControls();
    void optRun_Click();
    void optStop_Click();
    void mnuEnd_Click();
    void trayDoubleClicked();
    // "Ocultar Janela" and the close box: hidden in the notification area, or minimised
    // where there is none.
    void hideWindow();
    void tmrProcesso_Timer();
    void enableEstado(bool enabled);
    void savePause(const QString &value);

    widgets::TrayIcon &m_tray;
    platform::Dialer &m_dialer;
    class CycleSlot;
    std::unique_ptr<CycleSlot> m_slot; // the scheduler's cycle, made after the scheduler
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<TransferCycle> m_cycle;
    std::unique_ptr<CycleWorker> m_worker; // goes first: its jobs use the cycle
    frmActualiza *m_frmActualiza = nullptr;
    std::function<void()> m_endProcedure;
    bool m_loaded = false;
    bool m_ending = false;
};

} // namespace dravik
