/*
 * Drives one updater run from the window's thread. The constructor removes folders left by killed
 * runs, builds the installer setup and moves an UpdaterWorker onto its own QThread; from then on
 * every network or install step is queued to the worker with invokeMethod, and its signals come
 * back to the on* slots here. m_etapa follows the stages. First the check: connectAccount, then
 * fetchList. Then the downloads, one package at a time, with cmdDownload_Click restarted by
 * onPackageReceived. Last, Timer1 sees that every package is ready and offers or starts the
 * install. Flags such as m_connecting, m_transferRunning, m_installStarted and m_ending keep each
 * button from acting twice, and each change to WindowState is followed by update(), which emits
 * changed. The run ends through endRun, onDisconnected and finish, which lets the last balloon
 * have its time before emitting ended.
 */
#include "UpdaterRun.h"

#include "UpdaterWorker.h"
#include "runtime/Format.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"

#include <QDir>
#include <QThread>
#include <cmath>
#include <limits>

namespace rastel {

namespace {

// Title of every balloon, also written into the log line that each balloon produces.
const QString kBalloonTitle = QStringLiteral("TEVRA");
const QString kCr = QStringLiteral("\r");
// Log colour for failure lines; balloon() also uses it for balloons of icon type 3.
constexpr int kFailureColour = 255;

} // namespace

UpdaterRun::UpdaterRun(ProgramValues &values, UpdaterSettings settings,
                       CBalloonToolTipNotify &balloon, QList<QIcon> frames, Timings timings)
    : m_values(values)
    , m_settings(std::move(settings))
    , m_balloon(balloon)
    , m_frames(std::move(frames))
    , m_timings(timings)
    , m_downloads(QStringLiteral("Rastel"), m_values.PastaInstalacao, QDir::tempPath())
{
    // Runs that were killed left theirs behind; a running one holds its own.
    platform::WorkFolder::RemoveLeftovers(QStringLiteral("Rastel"), m_values.PastaInstalacao,
                                          QDir::tempPath());

    PackageInstaller::Setup setup;
    setup.CaptionPrograma = m_values.CaptionPrograma;
    setup.NomePrograma = m_values.NomePrograma;
    setup.PastaInstalacao = m_values.PastaInstalacao;
    setup.ParametrosArranque = m_values.ParametrosArranque;
    // No package may bring the key that verifies the updates.
    if (!m_settings.PublicKeyFile.isEmpty()) {
        // A key file inside the program folder gives a path without "../" and is protected: with
        // the program in /opt/p, the key /opt/p/keys/k.pem becomes "keys/k.pem". A key at
        // /etc/k.pem gives "../../etc/k.pem" and is left out of the list.
        const QString inProgram =
            QDir(m_values.PastaInstalacao).relativeFilePath(m_settings.PublicKeyFile);
        if (!inProgram.startsWith(QStringLiteral("../")))
            setup.protectedPaths.append(inProgram);
    }
    setup.closeAttempts = m_timings.closeAttempts;
    setup.closePauseMs = m_timings.closePauseMs;
    setup.closingWaitMs = m_timings.closingWaitMs;

    // The thread is a child of the run and is deleted with it; the worker has no parent, as
    // moveToThread needs, and is deleted by the finished connection below.
    m_thread = new QThread(this);
    m_worker =
        new UpdaterWorker(m_settings, m_downloads.path(), setup, m_timings.installEndDelaySeconds);
    m_worker->moveToThread(m_thread);
    // Once the destructor's quit ends the thread's loop, the worker is deleted with deleteLater
    // rather than directly from this thread.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &UpdaterWorker::connected, this, &UpdaterRun::onConnected);
    connect(m_worker, &UpdaterWorker::reply, this, &UpdaterRun::onReply);
    connect(m_worker, &UpdaterWorker::error, this, &UpdaterRun::onError);
    // With this as the context object, the lambda runs on the window's thread, so it may touch
    // m_state.
    connect(m_worker, &UpdaterWorker::checking, this, [this] {
        m_state.lblInfo = QStringLiteral("Verificando Actualizações ...");
        update();
    });
    connect(m_worker, &UpdaterWorker::listChecked, this, &UpdaterRun::onListChecked);
    connect(m_worker, &UpdaterWorker::progress, this, &UpdaterRun::onProgress);
    connect(m_worker, &UpdaterWorker::packageReceived, this, &UpdaterRun::onPackageReceived);
    connect(m_worker, &UpdaterWorker::cancelled, this, &UpdaterRun::onCancelled);
    // The signal carries plain ints; they are narrowed to the int16 values that balloon() takes.
    connect(m_worker, &UpdaterWorker::balloon, this,
            [this](const QString &text, int iconType, int timeout) {
                this->balloon(text, static_cast<std::int16_t>(iconType),
                              static_cast<std::int16_t>(timeout));
            });
    connect(m_worker, &UpdaterWorker::disconnected, this, &UpdaterRun::onDisconnected);
    m_thread->start();

    connect(&m_balloon, &CBalloonToolTipNotify::Click, this, &UpdaterRun::clsBallon_Click);
    connect(&m_balloon, &CBalloonToolTipNotify::BalloonClick, this,
            &UpdaterRun::clsBallon_BalloonClick);
    // Timer1 checks each second whether every package is ready; Timer3 animates the icon every
    // half second. Neither runs before Form_Load starts them.
    Timer1.setInterval(1000);
    Timer3.setInterval(500);
    connect(&Timer1, &QTimer::timeout, this, &UpdaterRun::Timer1_Timer);
    connect(&Timer3, &QTimer::timeout, this, &UpdaterRun::Timer3_Timer);
}

UpdaterRun::UpdaterRun(ProgramValues &values, UpdaterSettings settings,
                       CBalloonToolTipNotify &balloon, QList<QIcon> frames)
    : UpdaterRun(values, std::move(settings), balloon, std::move(frames), Timings())
{
}

// The timers stop first so that no tick reads the worker while the run is going down. cancel is
// called directly, not queued, so a running transfer can stop; wait then blocks until the worker's
// current step returns.
UpdaterRun::~UpdaterRun()
{
    Timer1.stop();
    Timer3.stop();
    m_worker->cancel();
    m_thread->quit();
    m_thread->wait();
}

// Automatic download needs both the automatic mode and its own switch.
bool UpdaterRun::automaticDownload() const
{
    return m_values.ModoAutomatico && m_values.DownloadAutomatico;
}

bool UpdaterRun::automaticInstall() const
{
    return m_values.ModoAutomatico && m_values.InstalacaoAutomatica;
}

// Names in ListaDownloads order; they go to the worker with fetchList and install.
QStringList UpdaterRun::packageNames() const
{
    QStringList names;
    for (const auto &item : m_values.ListaDownloads)
        names.append(item->FileName());
    return names;
}

// The icon and the timers are set up before the two checks, so a refusal's balloon has an icon to
// show from and the run still ends through its pause.
void UpdaterRun::Form_Load()
{
    rt::notifier().logLine(
        QStringLiteral("Rastel: %1 %2 em %3, modo %4.")
            .arg(m_values.NomePrograma, m_values.VersaoInstalada, m_values.PastaInstalacao,
                 m_values.ModoAutomatico ? QStringLiteral("automático") : QStringLiteral("manual")),
        0);
    // The last frame is the idle frame, matching IndiceIcone's starting value of 3.
    if (!m_frames.isEmpty())
        m_balloon.setTrayIcon(m_frames.last());
    m_balloon.setVisible(true);
    m_balloon.setText(QStringLiteral("Rastel - Actualizações"));
    Timer1.start();
    Timer3.start();
    update();
    if (m_settings.PublicKey.isEmpty()) {
        refuse(QStringLiteral("Não foi possível verificar as actualizações: não há chave "
                              "pública do editor (nem no programa nem em Rastel.ini). Nada foi "
                              "instalado."));
        return;
    }
    if (!m_downloads.isValid()) {
        refuse(QStringLiteral("Não foi possível criar a pasta das transferências em %1: %2. "
                              "Nada foi instalado.")
                   .arg(QDir::tempPath(), m_downloads.errorString()));
        return;
    }
    if (m_values.VerificarNoArranque)
        cmdVerificar_Click();
}

// Ends the run after a pause in manual and automatic mode alike.
void UpdaterRun::refuse(const QString &text)
{
    addLine(text, kFailureColour);
    balloon(text, 3, -1);
    endAfterPause();
}

// Repeats Form_Load's checks, so a click after a refusal does nothing. m_connecting is set before
// the call is queued, so a second click during the connection is ignored.
void UpdaterRun::cmdVerificar_Click()
{
    if (m_connecting || m_connected || m_ending || m_settings.PublicKey.isEmpty()
        || !m_downloads.isValid())
        return;
    m_connecting = true;
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->connectAccount(); });
}

void UpdaterRun::onConnected()
{
    m_connecting = false;
    m_connected = true;
    m_state.lblInfo = QStringLiteral("Ligado à TEVRA....");
    update();
    // Every value is captured by copy, because the lambda runs on the worker's thread and must not
    // read m_values there.
    QMetaObject::invokeMethod(
        m_worker,
        [w = m_worker, program = m_values.NomePrograma, installedVersion = m_values.VersaoInstalada,
         packageList = packageNames()] { w->fetchList(program, installedVersion, packageList); });
}

void UpdaterRun::addLine(const QString &line, int colour)
{
    m_list1.append(line);
    rt::notifier().logLine(line, colour);
}

void UpdaterRun::onReply(int code, const QString &text)
{
    addLine(QString::number(code) + QStringLiteral(" - ") + text, 0);
    // A 426 reply while Cancel is shown hides Cancel. onCancelled then skips its balloon and
    // leaves m_etapa as it is.
    if (code == 426 && m_state.cmdCancelar) {
        m_state.cmdCancelar = false;
        update();
    }
}

// m_connected is left alone: the worker emits disconnected separately when the connection was
// lost. In manual mode the run stays open after the error.
void UpdaterRun::onError(int code, const QString &description)
{
    m_connecting = false;
    m_transferRunning = false;
    const QString line = QString::number(code) + QStringLiteral(" - ") + description;
    addLine(line, kFailureColour);
    balloon(line, 3, -1);
    // Unattended, nobody would ever see the run waiting after a failure.
    if (m_values.ModoAutomatico)
        endAfterPause();
}

void UpdaterRun::onListChecked(bool found, const QString &announcement, qint64 totalBytes)
{
    if (!found) {
        noUpdate();
        return;
    }
    m_updateFound = true;
    // The total is turned into whole KB and clamped to int32: 1,048,576 bytes gives 1024 KB, and
    // the progress bar's maximum is measured in the same unit.
    const double kb = rt::roundHalfEven(double(totalBytes) / 1024.0);
    m_totalKB =
        static_cast<std::int32_t>(std::min<double>(kb, std::numeric_limits<std::int32_t>::max()));
    m_state.pgBarMax = m_totalKB;
    m_state.lblInfo =
        announcement + kCr + kCr + QStringLiteral("Clique em Download para iniciar o mesmo.");
    // Stage 1 makes a balloon click start the download.
    m_etapa = 1;
    if (m_values.ModoAutomatico)
        balloon(announcement, 1, 1000);
    else
        balloon(announcement + kCr + kCr + QStringLiteral("Clique aqui para iniciar o download."),
                1, 5000);
    m_state.fraDownload = true;
    m_state.fraVerifica = false;
    m_state.fraInstalar = false;
    update();
    // In manual mode the list is cleared, so the window shows only the announcement.
    if (automaticDownload())
        cmdDownload_Click();
    else
        m_list1.clear();
}

// With this as the timer's context, the pending close is dropped if the run is destroyed first.
void UpdaterRun::noUpdate()
{
    balloon(QStringLiteral("Não há nenhuma actualização!"), 1, 5000);
    // The balloon is left its time, without freezing the window.
    QTimer::singleShot(m_timings.endPauseMs, this, [this] {
        m_state.fraDownload = false;
        update();
        cmdFechar_Click();
    });
}

void UpdaterRun::endAfterPause()
{
    // The icon stays with its balloon until the end (unlike Terminar, which takes it away).
    QTimer::singleShot(m_timings.endPauseMs, this, &UpdaterRun::endRun);
}

// Fetches only the first package whose Ready() is 0; onPackageReceived calls back here for the
// next one.
void UpdaterRun::cmdDownload_Click()
{
    // One transfer at a time: a second click would fetch the same package again.
    if (m_transferRunning || m_installStarted || !m_connected)
        return;
    // Saved so that cancelling restores the announcement.
    LegendaAnterior = m_state.lblInfo;
    m_emDownload = true;
    m_state.pgBar = true;
    m_state.cmdCancelar = true;
    update();
    for (const auto &item : m_values.ListaDownloads) {
        if (item->Ready() == 0) {
            m_transferRunning = true;
            QMetaObject::invokeMethod(
                m_worker, [w = m_worker, name = item->FileName()] { w->fetchPackage(name); });
            return;
        }
    }
}

// bytes counts only the current package, and BytesRecebidos holds the packages before it. With
// 2048 bytes done earlier, 1024 now and m_totalKB 10, done is 3 and "Faltam 7" is shown. Progress
// that arrives after a cancel is ignored because m_emDownload is false.
void UpdaterRun::onProgress(qint64 bytes)
{
    if (!m_emDownload)
        return;
    m_balloon.setText(QStringLiteral("Rastel - download em curso !"));
    const double done = double(BytesRecebidos + bytes) / 1024.0;
    m_state.lblInfo = QStringLiteral("Download em Curso!") + kCr + kCr + QStringLiteral("Faltam ")
        + rt::formatNumber(double(m_totalKB) - done, QStringLiteral("#########.##"))
        + QStringLiteral(" KB");
    // Held at pgBarMax, so rounding in m_totalKB cannot push the bar past its end.
    m_state.pgBarValue = static_cast<int>(std::min<double>(done, m_state.pgBarMax));
    update();
}

void UpdaterRun::onPackageReceived(const QString &name, qint64 bytes)
{
    m_transferRunning = false;
    // Added before the lookup, so the bytes count even when the name is not matched.
    BytesRecebidos += bytes;
    const std::int16_t position = m_values.ListaDownloads.Find(name);
    if (position <= 0)
        return;
    m_values.ListaDownloads.Item(position)->setReady(1);
    m_list1.clear();
    // Chains the next download until Pronto reports that every package is in.
    if (!m_values.ListaDownloads.Pronto())
        cmdDownload_Click();
}

// The window is restored at once. The worker's answer arrives later, as cancelled or as error.
void UpdaterRun::cmdCancelar_Click()
{
    m_state.lblInfo = LegendaAnterior;
    m_emDownload = false;
    update();
    if (m_transferRunning)
        m_worker->cancel();
}

// BytesRecebidos returns to 0, so the next download's progress starts again from zero.
void UpdaterRun::onCancelled()
{
    m_transferRunning = false;
    m_state.lblInfo = LegendaAnterior;
    m_state.fraInstalar = false;
    m_emDownload = false;
    m_state.pgBar = false;
    BytesRecebidos = 0;
    // The balloon appears only while Cancel is still shown, not after a 426 reply has hidden it.
    if (m_state.cmdCancelar) {
        m_state.cmdCancelar = false;
        m_etapa = 0;
        balloon(QStringLiteral("Download cancelado pelo utilizador"), 3, 2000);
    }
    update();
}

// Returns while the install frame is shown, so the ready announcement is not rebuilt every second.
void UpdaterRun::Timer1_Timer()
{
    if (m_state.fraInstalar)
        return;
    // Only after an update was found, and never again once the install has started.
    if (!m_updateFound || m_installStarted || m_values.ListaDownloads.Count() == 0
        || !m_values.ListaDownloads.Pronto())
        return;
    m_state.cmdCancelar = false;
    m_state.fraDownload = false;
    m_state.fraVerifica = false;
    m_state.fraInstalar = true;
    m_balloon.setText(QStringLiteral("Rastel - Sistema de Actualizações."));
    const QString b = QStringLiteral("Download terminado para o programa (")
        + m_values.NomePrograma.toUpper() + u')';
    // m_etapa below 2 means this is the first tick to find every package ready, so the balloon is
    // shown once.
    if (m_etapa < 2) {
        if (automaticInstall())
            balloon(b, 1, 5000);
        else
            balloon(b + kCr + kCr
                        + QStringLiteral("Clique aqui para efectuar a instalação da actualização!"),
                    1, 10000);
    }
    m_etapa = 2;
    // Automatic install skips the install frame and starts the install straight away.
    if (automaticInstall()) {
        m_state.fraInstalar = false;
        m_state.fraDownload = false;
        m_state.fraVerifica = false;
        update();
        cmdInstalar_Click();
        return;
    }
    m_state.lblInfo = b + kCr + kCr
        + QStringLiteral("Clique em Instalar para efectuar instalação da actualização!");
    update();
}

// m_installStarted is set before the install is queued. The worker's install ends with
// closeConnection, whose disconnected signal ends the run.
void UpdaterRun::cmdInstalar_Click()
{
    // Once per run, and only with every package of a found update in hand.
    if (m_installStarted || !m_updateFound || m_values.ListaDownloads.Count() == 0
        || !m_values.ListaDownloads.Pronto() || m_ending)
        return;
    m_installStarted = true;
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, packageList = packageNames()] { w->install(packageList); });
}

// A balloon click acts only for the stage that balloon announced, and only when that step is not
// automatic.
void UpdaterRun::clsBallon_BalloonClick()
{
    if (m_etapa == 1 && !automaticDownload())
        cmdDownload_Click();
    else if (m_etapa == 2 && !automaticInstall())
        cmdInstalar_Click();
}

void UpdaterRun::ShowHide(const QString &State)
{
    // "S" shows the window; any other value hides it.
    m_state.shown = State == QLatin1String("S");
    update();
}

// While the worker is busy, IndiceIcone cycles 3→1→2→3 (IndiceIcone % 3 + 1); when it is idle, the
// index stays at 3. The icon changes only when the index does, and frame IndiceIcone − 1 is used
// only if that many frames exist.
void UpdaterRun::Timer3_Timer()
{
    if (m_balloonReleased)
        return;
    const std::int16_t previous = m_state.IndiceIcone;
    m_state.IndiceIcone =
        m_worker->busy() ? static_cast<std::int16_t>(m_state.IndiceIcone % 3 + 1) : 3;
    if (m_state.IndiceIcone == previous)
        return;
    if (m_frames.size() >= m_state.IndiceIcone)
        m_balloon.setTrayIcon(m_frames.at(m_state.IndiceIcone - 1));
    update();
}

// The icon is released first, so any later balloon is only logged.
void UpdaterRun::cmdFechar_Click()
{
    if (!m_balloonReleased) {
        m_balloonReleased = true;
        m_balloon.setVisible(false);
    }
    endRun();
}

// m_ending makes the run end once. While connected and with no install started, the closing is
// queued and onDisconnected finishes the run. After an install has started, the install closes the
// connection itself. With no connection, the run ends at once.
void UpdaterRun::endRun()
{
    if (m_ending)
        return;
    m_ending = true;
    if (m_transferRunning)
        m_worker->cancel();
    if (m_connected && !m_installStarted) {
        QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->closeConnection(); });
        return;
    }
    if (!m_installStarted)
        onDisconnected();
}

// Also reached when the worker reports a lost connection after an error, so in manual mode such an
// error ends the run too. m_ended makes sure finish is scheduled only once.
void UpdaterRun::onDisconnected()
{
    m_connected = false;
    if (m_ended)
        return;
    m_ended = true;
    Timer1.stop();
    Timer3.stop();
    // An unattended site reads what went wrong in the last balloon: it stays its time, unless
    // the user took the icon away (Terminar).
    const qint64 left = m_balloonReleased
        ? 0
        : std::min<qint64>(m_balloonShownUntil.remainingTime(), m_timings.balloonWaitMs);
    // A balloon of 5000 ms shown 2000 ms ago leaves 3000 ms, capped at balloonWaitMs; a deadline
    // that has already passed gives 0 and the run finishes at once.
    if (left > 0)
        QTimer::singleShot(int(left), this, &UpdaterRun::finish);
    else
        finish();
}

// Hides the icon unless Terminar already did, then signals the end of the program.
void UpdaterRun::finish()
{
    if (!m_balloonReleased) {
        m_balloonReleased = true;
        m_balloon.setVisible(false);
    }
    rt::notifier().logLine(QStringLiteral("Rastel terminado."), 0);
    emit ended();
}

// Every balloon is logged, even after the icon has been released. A timeout of −1 uses the
// control's own BalloonTimeOut, and a value of zero or less falls back to the default. The
// deadline recorded here is what onDisconnected waits on.
void UpdaterRun::balloon(const QString &text, std::int16_t iconType, std::int16_t timeout)
{
    rt::notifier().logLine(QStringLiteral("Balão %1: %2").arg(kBalloonTitle, text),
                           iconType == 3 ? kFailureColour : 0);
    if (m_balloonReleased)
        return;
    m_balloon.ShowNotifyBalloonTip(text, kBalloonTitle, iconType, timeout);
    int shown = timeout == -1 ? m_balloon.BalloonTimeOut() : timeout;
    if (shown <= 0)
        shown = CBalloonToolTipNotify::kDefaultTimeoutMs;
    m_balloonShownUntil.setRemainingTime(shown);
}

} // namespace rastel
