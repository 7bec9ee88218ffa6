#pragma once

#include "CBalloonToolTipNotify.h"
#include "MainMod.h"
#include "PackageInstaller.h"
#include "UpdaterSettings.h"
#include "platform/ipc/WorkFolder.h"

#include <QDeadlineTimer>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <memory>

class QThread;

namespace rastel {

class UpdaterWorker;

// What the updater window shows; the window draws it, tests read it.
struct WindowState
{
    QString lblInfo;
    bool pgBar = false;
    int pgBarMax = 0;
    int pgBarValue = 0;
    bool fraVerifica = true;
    bool fraDownload = false;
    bool fraInstalar = false;
    bool cmdCancelar = false;
    // ShowHide: the window is on the screen.
    bool shown = false;
    // The animation frame of the window's and the tray's icon, 1 to 3.
    std::int16_t IndiceIcone = 3;
};

// The run of the updater as its window drives it: the stages from the check to the install,
// the timers, the buttons and the balloon clicks. The network and install work runs on a
// worker thread; its events come back here on the window's thread.
class UpdaterRun : public QObject
{
    Q_OBJECT

public:
    // Waits and pauses of a run (tests shorten them).
    struct Timings
    {
        // How long "Não há nenhuma actualização!" (and an error in automatic mode) stays
        // before the run ends.
        int endPauseMs = 5000;
        // Attempts to close the program, the pause between two, the wait for a program that
        // took the close message, and the delay after the install before the run ends.
        int closeAttempts = 21;
        int closePauseMs = 500;
        int closingWaitMs = PackageInstaller::kClosingWaitMs;
        int installEndDelaySeconds = 2;
        // The longest wait, at the end, for the last balloon to have had its time.
        int balloonWaitMs = CBalloonToolTipNotify::kDefaultTimeoutMs;
    };

    // The run keeps the balloon icon (not owned); frames are the three icon animation images.
    UpdaterRun(ProgramValues &values, UpdaterSettings settings, CBalloonToolTipNotify &balloon,
               QList<QIcon> frames, Timings timings);
    UpdaterRun(ProgramValues &values, UpdaterSettings settings, CBalloonToolTipNotify &balloon,
               QList<QIcon> frames = {});
    ~UpdaterRun() override;

    const WindowState &state() const { return m_state; }
    // The server's replies and the errors, one line each, since it was last cleared.
    const QStringList &List1() const { return m_list1; }
    std::int16_t Etapa() const { return m_etapa; }
    std::int32_t TotalKB() const { return m_totalKB; }
    bool EmDownload() const { return m_emDownload; }
    // The folder the run downloads into: private, in the temporary folder, held while the run
    // lives. The folders that killed runs for the same program folder left are removed when a
    // run starts.
    QString downloadFolder() const { return m_downloads.path(); }

    // The window's load: the icon, its tooltip and, when asked, the check.
    void Form_Load();
    void cmdVerificar_Click();
    void cmdDownload_Click();
    void cmdCancelar_Click();
    void cmdInstalar_Click();
    void cmdFechar_Click();
    void ShowHide(const QString &State);
    void Image1_Click() { ShowHide(QStringLiteral("H")); }
    // The window closed otherwise than by its user: the run ends.
    void endRun();
    void Timer1_Timer();
    void Timer3_Timer();

signals:
    void changed();
    // The run is over: the program ends.
    void ended();

private:
    void clsBallon_Click() { ShowHide(QStringLiteral("S")); }
    void clsBallon_BalloonClick();
    void onConnected();
    void onReply(int code, const QString &text);
    void onError(int code, const QString &description);
    void onListChecked(bool found, const QString &announcement, qint64 totalBytes);
    void onProgress(qint64 bytes);
    void onPackageReceived(const QString &name, qint64 bytes);
    void onCancelled();
    void onDisconnected();
    void noUpdate();
    // Without the publisher's key nothing can be verified, without a download folder nothing
    // fetched: the run says so and ends.
    void refuse(const QString &text);
    void finish();
    void balloon(const QString &text, std::int16_t iconType, std::int16_t timeout);
    void addLine(const QString &line, int colour);
    void endAfterPause();
    void update() { emit changed(); }
    bool automaticDownload() const;
    bool automaticInstall() const;
    QStringList packageNames() const;

    ProgramValues &m_values;
    UpdaterSettings m_settings;
    CBalloonToolTipNotify &m_balloon;
    QList<QIcon> m_frames;
    Timings m_timings;
    platform::WorkFolder m_downloads;
    WindowState m_state;
    QStringList m_list1;
    QTimer Timer1;
    QTimer Timer3;

    // frmRastel1's fields.
    qint64 BytesRecebidos = 0;
    std::int32_t m_totalKB = 0;
    QString LegendaAnterior;
    bool m_emDownload = false;
    std::int16_t m_etapa = 0;

    bool m_balloonReleased = false;
    bool m_connecting = false;
    bool m_connected = false;
    bool m_updateFound = false;
    bool m_transferRunning = false;
    bool m_installStarted = false;
    bool m_ending = false;
    bool m_ended = false;
    // Until when the last balloon shown is meant to stay.
    QDeadlineTimer m_balloonShownUntil;

    QThread *m_thread = nullptr;
    UpdaterWorker *m_worker = nullptr;
};

} // namespace rastel
