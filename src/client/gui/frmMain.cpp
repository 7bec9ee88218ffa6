/*
 * Builds the transfer client's main window and ties it to the scheduler, the cycle worker and the
 * notification-area icon. The scheduler is made first with a CycleSlot in place of the transfer
 * cycle, because the factory that makes the real cycle needs the scheduler's flags; the slot is
 * pointed at the cycle once it exists. The worker runs each plan through Scheduler::runCycle and
 * reports cycleEnded back to the scheduler through a connection made with this window as context.
 * A one-second timer, started only by Load, ticks the scheduler. The configuration window, closing
 * and ending stop that timer and restart it only where the program is not ending. The run/stop
 * switch is kept in the "pause" key of the configuration file.
 */
#include "frmMain.h"

#include "StatusLine.h"
#include "frmAbout.h"
#include "frmActualiza.h"
#include "frmConfigura.h"

#include "client/core/ConfigFile.h"
#include "client/core/CycleWorker.h"
#include "client/core/LogColour.h"
#include "client/core/RunLoggingFailure.h"
#include "client/core/Scheduler.h"
#include "client/core/SchemaUpgrade.h"
#include "client/core/UpdaterHandOver.h"
#include "client/transfer/TransferEngine.h"
#include "listview/CListViewManager.h"
#include "platform/thread/WindowThread.h"
#include "runtime/Currency.h"
#include "runtime/ProgramName.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"
#include "util/clsMSXML.h"
#include "widgets/EDivWidgets.h"
#include "widgets/ListViewWidget.h"
#include "widgets/TrayIcon.h"
#include "widgets/Twips.h"
#include "widgets/WindowPlacement.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

using namespace util;
using namespace widgets;
using namespace listview;

namespace dravik {

// The scheduler is made with the window, and the cycle's steps after it, since they raise
// the scheduler's own update flag.
class frmMain::CycleSlot final : public TransferCycle
{
public:
    // Every call is passed on to target, which the constructor sets right after the cycle is made.
    void SendFiles(CycleContext &context) override { target->SendFiles(context); }
    void ReceiveFiles(CycleContext &context) override { target->ReceiveFiles(context); }
    void CloseFtpSession() override { target->CloseFtpSession(); }
    bool PendingFilesExist(CycleContext &context) override
    {
        return target->PendingFilesExist(context);
    }

    // Not owned: the cycle belongs to m_cycle.
    TransferCycle *target = nullptr;
};

// Members start in declaration order, so m_slot exists before the scheduler takes a reference to
// it.
frmMain::frmMain(TrayIcon &tray, const CycleFactory &makeCycle, platform::Dialer &dialer,
                 QWidget *parent)
    : QMainWindow(parent)
    , m_tray(tray)
    , m_dialer(dialer)
    , m_slot(std::make_unique<CycleSlot>())
    , m_scheduler(std::make_unique<Scheduler>(*this, *m_slot, dialer))
{
    // The factory needs the scheduler's flags, so the cycle can only be made here, after the
    // scheduler; the slot bridges that gap.
    m_cycle = makeCycle(m_scheduler->flags(), *this);
    m_slot->target = m_cycle.get();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(rt::programName());
    buildControls();

    // The worker's cycles run through the scheduler, and its end report goes back to the
    // scheduler's cycleEnded.
    m_worker = std::make_unique<CycleWorker>(
        *m_slot, [this](const CyclePlan &plan) { return m_scheduler->runCycle(plan); });
    connect(m_worker.get(), &CycleWorker::cycleEnded, this,
            [this](CycleOutcome outcome) { m_scheduler->cycleEnded(outcome); });

    connect(&m_tray, &TrayIcon::doubleClicked, this, &frmMain::trayDoubleClicked);
    // The tray's menu is the "Opções" menu, so this must follow buildControls, which creates it.
    m_tray.setMenu(mnuOpcoesMinimize);
}

// The timer is stopped first so no tick can start a cycle while the worker is being destroyed. The
// worker goes before the rest, since its jobs use the cycle.
frmMain::~frmMain()
{
    tmrProcesso->stop();
    m_worker.reset();
}

SchedulerFlags &frmMain::flags()
{
    return m_scheduler->flags();
}

// A 32-pixel picture: a red disc with two white bars when paused, or a green disc with a white
// triangle when running, each with a black rim.
QIcon frmMain::stateIcon(bool paused)
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(paused ? QColor(200, 40, 40) : QColor(40, 160, 60));
    painter.setPen(QPen(Qt::black, 2));
    painter.drawEllipse(QRectF(3, 3, 26, 26));
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    if (paused) {
        painter.drawRect(QRectF(11, 10, 4, 12));
        painter.drawRect(QRectF(18, 10, 4, 12));
    } else {
        const QPointF seta[] = {{12, 9}, {12, 23}, {23, 16}};
        painter.drawPolygon(seta, 3);
    }
    painter.end();
    return QIcon(picture);
}

// The timer is only given its one-second interval here; Load starts it.
void frmMain::buildControls()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addLayout(buildRunSwitch(central));
    layout->addWidget(buildStatusFrame(central), 1);

    // The list of remote files is a working list the user never sees.
    lvwFiles = new ListViewWidget(central);
    lvwFiles->setObjectName(QStringLiteral("lvwFiles"));
    lvwFiles->hide();
    setCentralWidget(central);

    tmrProcesso = new QTimer(this);
    tmrProcesso->setObjectName(QStringLiteral("tmrProcesso"));
    tmrProcesso->setInterval(1000);
    connect(tmrProcesso, &QTimer::timeout, this, &frmMain::tmrProcesso_Timer);

    buildMenus();
    connectControls();
    // 6600 twips wide and kWindowHeightTwips high, each converted to pixels through
    // kTwipsPerPixel.
    resize(6600 / kTwipsPerPixel, kWindowHeightTwips / kTwipsPerPixel);
    WindowPlacement::keepOnScreen(*this);
}

// Two checkable, auto-exclusive tool buttons act as one radio pair; run starts checked, and Load
// may switch to stop from "pause".
QLayout *frmMain::buildRunSwitch(QWidget *central)
{
    auto *botoes = new QHBoxLayout;
    optStop = new QToolButton(central);
    optStop->setObjectName(QStringLiteral("optStop"));
    optStop->setToolTip(QStringLiteral("Quando accionado, em estado pausa"));
    optStop->setIcon(stateIcon(true));
    optRun = new QToolButton(central);
    optRun->setObjectName(QStringLiteral("optRun"));
    optRun->setToolTip(QStringLiteral("Quando accionado, em estado normal"));
    optRun->setIcon(stateIcon(false));
    for (QToolButton *const b : {optStop, optRun}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setIconSize(QSize(24, 24));
        botoes->addWidget(b);
    }
    optRun->setChecked(true);
    botoes->addStretch();
    return botoes;
}

QGroupBox *frmMain::buildStatusFrame(QWidget *central)
{
    fraEstado = new QGroupBox(QStringLiteral("Estado Actual :"), central);
    fraEstado->setObjectName(QStringLiteral("fraEstado"));
    const std::array<QString, 3> legendas = {QStringLiteral("Log e Anomalias :"),
                                             QStringLiteral("Transferência Actual :"),
                                             QStringLiteral("Operação em  Curso :")};
    // Label1 holds three labels, one for each entry of legendas.
    for (std::size_t i = 0; i < Label1.size(); ++i) {
        Label1[i] = new QLabel(legendas[i], fraEstado);
        Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
    }
    buildLog();
    cmdLimpaLog = new QPushButton(QStringLiteral("&Limpar  Log"), fraEstado);
    cmdLimpaLog->setObjectName(QStringLiteral("cmdLimpaLog"));
    pgbEvo = new QProgressBar(fraEstado);
    pgbEvo->setObjectName(QStringLiteral("pgbEvo"));
    pgbEvo->setRange(0, 100);
    pgbEvo->setValue(0);
    lblOperacao = new StatusLine(fraEstado);
    lblOperacao->setObjectName(QStringLiteral("lblOperacao"));

    auto *estado = new QVBoxLayout(fraEstado);
    auto *logRow = new QHBoxLayout;
    logRow->addWidget(Label1[0]);
    logRow->addStretch();
    logRow->addWidget(cmdLimpaLog);
    estado->addLayout(logRow);
    estado->addWidget(rtfLog, 1);
    estado->addWidget(Label1[1]);
    estado->addWidget(pgbEvo);
    // The status below its legend, as the transfer's bar is: the frame's whole width for it.
    estado->addWidget(Label1[2]);
    estado->addWidget(lblOperacao);
    return fraEstado;
}

// With setMaximumBlockCount, the oldest line is dropped once kLogLines are held.
void frmMain::buildLog()
{
    rtfLog = new QPlainTextEdit(fraEstado);
    rtfLog->setObjectName(QStringLiteral("rtfLog"));
    rtfLog->setReadOnly(true);
    rtfLog->setMaximumBlockCount(kLogLines);
    // Room for a few whole lines of the log at any font: a larger font gets a larger window
    // rather than a log of one line.
    const QFontMetrics metrics = rtfLog->fontMetrics();
    // Example: a frame width of 1, a document margin of 4, a 7-pixel average character, 16-pixel
    // line spacing and a 16-pixel scroll bar give a frame of 10, a width of 7*48+10+16 = 362 and a
    // height of 16*4+10 = 74.
    const int frame = 2 * rtfLog->frameWidth() + 2 * int(rtfLog->document()->documentMargin());
    const int scrollBar = rtfLog->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    rtfLog->setMinimumSize(metrics.averageCharWidth() * kLogColumns + frame + scrollBar,
                           metrics.lineSpacing() * kLogRows + frame);
}

void frmMain::buildMenus()
{
    mnuConfigura = menuBar()->addAction(QStringLiteral("Configurações"));
    mnuConfigura->setObjectName(QStringLiteral("mnuConfigura"));
    mnuInfo = menuBar()->addAction(QStringLiteral("&Info"));
    mnuInfo->setObjectName(QStringLiteral("mnuInfo"));
    mnuOpcoesMinimize = menuBar()->addMenu(QStringLiteral("Opções"));
    mnuOpcoesMinimize->setObjectName(QStringLiteral("mnuOpcoesMinimize"));
    mnuHideWindow = mnuOpcoesMinimize->addAction(QStringLiteral("Ocultar Janela"));
    mnuHideWindow->setObjectName(QStringLiteral("mnuHideWindow"));
    mnuEnd = mnuOpcoesMinimize->addAction(QStringLiteral("Fechar"));
    mnuEnd->setObjectName(QStringLiteral("mnuEnd"));
}

void frmMain::connectControls()
{
    connect(optRun, &QToolButton::clicked, this, &frmMain::optRun_Click);
    connect(optStop, &QToolButton::clicked, this, &frmMain::optStop_Click);
    // "Limpar Log" does not clear the log here; it raises ClearLogPending for the scheduler to act
    // on.
    connect(cmdLimpaLog, &QPushButton::clicked, this,
            [this] { m_scheduler->flags().ClearLogPending = true; });
    connect(mnuHideWindow, &QAction::triggered, this, &frmMain::hideWindow);
    connect(mnuEnd, &QAction::triggered, this, &frmMain::mnuEnd_Click);
    connect(mnuConfigura, &QAction::triggered, this, &frmMain::mnuConfigura_Click);
    connect(mnuInfo, &QAction::triggered, this, &frmMain::mnuInfo_Click);
}

// Runs only once, and must come after construction. The configuration is read before the timer
// starts and before "pause" is read.
void frmMain::Load()
{
    if (m_loaded)
        return;
    m_loaded = true;

    m_frmActualiza = new frmActualiza(this);
    SchedulerFlags &f = m_scheduler->flags();
    // Both flags start lowered, so no leftover update notice or end request acts on the first
    // ticks.
    f.UpdateAvailable = false;
    f.EndRequested = false;

    ProgramGlobals &g = globals();
    if (g.GlobalEDiv)
        EDivWidgets(*g.GlobalEDiv).CenterForm(*this);
    resize(width(), kWindowHeightTwips / kTwipsPerPixel);

    FileListManager = new CListViewManager(this);
    FileListManager->setListView(lvwFiles);
    FileListManager->AppendColumns(QStringLiteral("FileName"), 2500, 0, 0, 0, QString(),
                                   QStringLiteral("FileName"));
    FileListManager->AppendColumns(QStringLiteral("FileSize"), 1500, 0, 1, 0, QString(),
                                   QStringLiteral("FileSize"));

    LoadConfigValues();

    tmrProcesso->start();

    bool paused = false;
    runLoggingFailure([&] {
        // If reading fails before the assignment, paused stays false and the window starts
        // running. It pauses only when the value is non-empty, GlobalEDiv exists and IntToBool
        // says true.
        const rt::Variant pause = GetConfigValue(QStringLiteral("pause"));
        paused = !pause.isEmpty() && g.GlobalEDiv
            && g.GlobalEDiv->IntToBool(std::int16_t(pause.toInt16()));
    });
    if (paused) {
        optStop->setChecked(true);
        // optStop_Click writes "1" back to "pause" and disables the status frame, as a click
        // would.
        optStop_Click();
    }
    // The window icon is set before the tray icon is added, so the tray shows the right picture.
    setWindowIcon(stateIcon(optStop->isChecked()));
    AddTrayIcon(rt::programName());
    // The icon already matches the switch, so the change that optStop_Click raised is dropped.
    f.TrayIconChanged = false;
    // The database may not answer for its whole login time: never on the window's thread.
    upgradeSchema();

    // An operator must be able to reach the program where there is no notification area.
    if (!m_tray.available())
        show();
}

// Example: on an empty log, "A" gives "A" and then "B" gives "A\nB". A log holding only "  " also
// counts as empty, so "A" is added after the blanks with no line break.
void frmMain::AppendToLog(const QString &Msg, int /*Color*/)
{
    // A log that holds nothing but blanks counts as empty: no line break before its first
    // message. A log of more than one line holds a line break, which is no blank.
    const QTextDocument *const log = rtfLog->document();
    const bool vazio = log->blockCount() == 1 && rt::trim(log->firstBlock().text()).isEmpty();
    QTextCursor fim(rtfLog->document());
    fim.movePosition(QTextCursor::End);
    fim.insertText(vazio ? Msg : QLatin1Char('\n') + Msg);
    // Moving the view's cursor to the end scrolls the log to the newest line.
    rtfLog->setTextCursor(fim);
    rtfLog->ensureCursorVisible();
}

void frmMain::SetStatus(const QString &Text)
{
    // setText schedules the repaint; forcing one per status line cost more than the
    // transfer of a small document.
    lblOperacao->setStatus(Text);
}

void frmMain::Ftp_FileList(const QString &FileName, qint64 FileLength)
{
    // The two column values go to row 0, the index passed to AddNewItem.
    FileListManager->AddNewItem(0);
    FileListManager->SetColumnValue(QStringLiteral("FileName"), rt::Variant(FileName), 0);
    FileListManager->SetColumnValue(QStringLiteral("FileSize"), rt::Variant(double(FileLength)), 0);
}

// The list is given again after each change, so only its last entry is new. An empty list means
// the list was emptied. Example: a listing of 1001 names returns here, so row 1001 and anything
// after it never reach the window. A later emptying is still shown.
void frmMain::mirrorFileList(const QList<RemoteFile> &list)
{
    // The window shows a listing's first names: a row costs the list a layout of those before
    // it, and a flood of names would hold this thread for minutes, behind the operator's stop.
    constexpr qsizetype kMostNamesShown = 1000;
    if (list.size() > kMostNamesShown)
        return;
    const bool emptied = list.isEmpty();
    const RemoteFile added = emptied ? RemoteFile() : list.last();
    // Only a copy of the last entry crosses to the window's thread. FileListManager is null until
    // Load, so calls made before then do nothing.
    platform::runOnThreadOf(this, [this, emptied, added] {
        if (!FileListManager)
            return;
        if (emptied)
            FileListManager->Clear();
        else
            Ftp_FileList(added.FileName, added.FileSize);
    });
}

// Example: 512 of 2048 bytes gives 25. Without GlobalEDiv, 33.5 is rounded by std::round to 34.
// With GlobalEDiv, ArredondaVal does the rounding.
void frmMain::Ftp_Progress(qint64 BytesCopied, qint64 FileLength)
{
    pgbEvo->setMaximum(100);
    if (FileLength == 0)
        return; // the division fails: the bar keeps its value
    const double percent = double(BytesCopied) * 100 / double(FileLength);
    runLoggingFailure([&] {
        const rt::Currency rounded = globals().GlobalEDiv
            ? globals().GlobalEDiv->ArredondaVal(rt::Currency::fromDouble(percent), 0, 1)
            : rt::Currency::fromDouble(std::round(percent));
        pgbEvo->setValue(int(rounded.toDouble()));
    });
}

void frmMain::AddTrayIcon(const QString &Tip)
{
    m_tray.add(windowIcon(), Tip);
    // The tip is also kept in globals().TrayTip.
    globals().TrayTip = Tip;
}

void frmMain::RemoveTrayIcon()
{
    m_tray.remove();
}

bool frmMain::isPaused() const
{
    return optStop->isChecked();
}

// The icon is removed and added again so the tray picture follows the new window icon.
void frmMain::refreshTrayIcon(bool paused)
{
    RemoveTrayIcon();
    setWindowIcon(stateIcon(paused));
    AddTrayIcon(rt::programName());
}

void frmMain::clearLog()
{
    rtfLog->clear();
}

void frmMain::startCycle(const CyclePlan &plan)
{
    m_worker->startCycle(plan);
}

bool frmMain::pendingFilesSeen()
{
    return m_worker->pendingFilesSeen();
}

void frmMain::upgradeSchema()
{
    m_worker->upgradeSchema();
}

bool frmMain::cycleRunning() const
{
    return m_worker->cycleRunning();
}

bool frmMain::workerBusy() const
{
    return m_worker->busy();
}

void frmMain::whenIdle(std::chrono::milliseconds limit, std::function<void(bool idle)> then)
{
    // The timer is stopped so the scheduler starts no new cycle while the program waits for the
    // worker.
    tmrProcesso->stop();
    // The end request stops the cycle after its current document and cuts a dial-up wait
    // short.
    m_scheduler->flags().EndRequested = true;
    m_worker->whenIdle(limit, std::move(then));
}

void frmMain::startUpdater()
{
    StartUpdater(m_scheduler->flags().UpdateAvailable);
}

void frmMain::endProgram()
{
    // Set first, so that closeEvent, optStop_Click and mnuConfigura_Click neither restart the
    // timer nor run endProgram again.
    m_ending = true;
    tmrProcesso->stop();
    RemoveTrayIcon();
    hide();
    if (m_endProcedure)
        m_endProcedure();
}

// A spontaneous close comes from the window system, such as the close box, and only hides the
// window. A close made by code while not ending runs endProgram once.
void frmMain::closeEvent(QCloseEvent *event)
{
    // The close box only hides the window; any other close ends the program.
    if (event->spontaneous() && !m_ending) {
        event->ignore();
        hideWindow();
        return;
    }
    event->accept();
    if (!m_ending)
        endProgram();
}

// The scheduler refreshes the tray icon on its next tick, through TrayIconChanged.
void frmMain::optRun_Click()
{
    savePause(QStringLiteral("0"));
    m_scheduler->flags().TrayIconChanged = true;
    enableEstado(true);
}

void frmMain::optStop_Click()
{
    savePause(QStringLiteral("1"));
    m_scheduler->flags().TrayIconChanged = true;
    // Only the status frame's direct children are disabled. The timer is restarted if it was
    // stopped, but only after Load and never while ending, so the scheduler keeps ticking while
    // paused.
    enableEstado(false);
    // The menus and the scheduler stay usable while paused.
    mnuConfigura->setEnabled(true);
    mnuOpcoesMinimize->setEnabled(true);
    mnuEnd->setEnabled(true);
    mnuHideWindow->setEnabled(true);
    if (m_loaded && !tmrProcesso->isActive() && !m_ending)
        tmrProcesso->start();
    mnuInfo->setEnabled(true);
}

void frmMain::enableEstado(bool enabled)
{
    // These are the three labels, the log, the clear button, the progress bar and the status line.
    for (QWidget *const w : fraEstado->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        w->setEnabled(enabled);
}

void frmMain::savePause(const QString &value)
{
    const QString path = ConfigFilePath();
    std::unique_ptr<clsMSXML> doc = LoadXmlFile(path);
    // A file that does not read as a configuration is never written over from nothing.
    if (!doc || !doc->SetTagValue(QStringLiteral("pause"), value))
        return;
    try {
        SaveConfigDocument(*doc, path);
    } catch (const rt::Error &e) {
        AppendToLog(e.description(), LogColour::kFailure);
    }
}

void frmMain::mnuEnd_Click()
{
    SchedulerFlags &f = m_scheduler->flags();
    // The flag is cleared first and raised only for answer 2, the second button "Sim". Without
    // GlobalEDiv the answer is 0, so the program does not end.
    f.EndRequested = false;
    const std::int16_t escolha = globals().GlobalEDiv
        ? globals().GlobalEDiv->Alert(
            QStringLiteral("Pretende Terminar o Processo?"),
            {rt::Variant(QStringLiteral("Não")), rt::Variant(QStringLiteral("Sim"))})
        : 0;
    if (escolha == 2)
        f.EndRequested = true;
}

void frmMain::mnuConfigura_Click()
{
    // The scheduler does not tick while the modal window is open. The inner scope destroys the
    // window before the timer restarts.
    tmrProcesso->stop();
    {
        frmConfigura window(m_dialer, this);
        window.setSchemaUpgrade([this] { upgradeSchema(); });
        window.exec();
    }
    if (!m_ending)
        tmrProcesso->start();
}

void frmMain::mnuInfo_Click()
{
    // The box deletes itself when it is closed; the window keeps no pointer to it.
    auto *about = new frmAbout;
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->show();
}

// The window deletes itself on close. The timer is not stopped, so the scheduler keeps ticking
// while it is open.
void frmMain::showConfigurationModeless()
{
    auto *window = new frmConfigura(m_dialer, this);
    window->setSchemaUpgrade([this] { upgradeSchema(); });
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void frmMain::hideWindow()
{
    // Without a notification area a hidden window could never be reached again.
    if (m_tray.available())
        hide();
    else
        showMinimized();
}

void frmMain::trayDoubleClicked()
{
    // Restores the window from hidden or minimised and brings it to the front.
    showNormal();
    raise();
    activateWindow();
}

void frmMain::tmrProcesso_Timer()
{
    // Each tick of tmrProcesso, once a second, runs one scheduler step through runLoggingFailure.
    runLoggingFailure([this] { m_scheduler->tick(); });
}

} // namespace dravik
