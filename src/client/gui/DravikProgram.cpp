#include "DravikProgram.h"

#include "frmActualiza.h"
#include "frmMain.h"
#include "frmSendMail.h"

#include "client/core/PackageFolders.h"
#include "client/transfer/TransferEngine.h"
#include "database/CSql.h"
#include "platform/dialup/Dialer.h"
#include "platform/install/InstallJournal.h"
#include "platform/mail/MailJob.h"
#include "runtime/ProgramName.h"
#include "util/PickList.h"
#include "widgets/BusyCursor.h"
#include "widgets/DialogPickList.h"
#include "widgets/TrayIcon.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

using namespace database;

using namespace util;
using namespace widgets;

namespace dravik {

namespace {

// The pair of sockets that carries a termination signal from its handler to the event
// loop: a handler may do no more than write a byte, and raise a lock-free flag.
int signalSockets[2] = {-1, -1};

// Raised by the handler itself, so the cycles stop at once: the event loop may be long in
// hearing of the signal while a flood of refused files keeps the window's thread busy.
std::atomic<bool> endSignalled {false};
static_assert(std::atomic<bool>::is_always_lock_free);

void onSignal(int)
{
    endSignalled.store(true);
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalSockets[0], &byte, 1);
}

} // namespace

DravikProgram::DravikProgram(frmMain::CycleFactory makeCycle,
                             std::unique_ptr<platform::Dialer> dialer,
                             std::unique_ptr<TrayIcon> tray)
    : m_makeCycle(std::move(makeCycle))
    , m_dialer(std::move(dialer))
    , m_tray(std::move(tray))
    , m_mainMod(*this)
{
    rt::setNotifier(&m_notifier);
    DialogPickList::install();
    BusyCursor::install();
    frmSendMail::install();
}

DravikProgram::~DravikProgram()
{
    m_window.reset();
    PackageFolders::SetWorkFolder(QString());
    platform::MailJob::SetWorkFolder(QString());
    frmSendMail::uninstall();
    setPickList(nullptr);
    rt::setNotifier(nullptr);
    BusyCursor::uninstall();
}

MainMod::Started DravikProgram::start(const QString &programFile, const QStringList &arguments)
{
    // An update cut short in this folder is finished or undone before the program runs. Its lines
    // wait for the log window; standard error has them at once, since the start may stop first.
    const QStringList recovered =
        platform::InstallJournal::recoverAtStart(QFileInfo(programFile).absolutePath());
    for (const QString &line : recovered) {
        std::fputs(
            (rt::programName() + QStringLiteral(": ") + line + u'\n').toLocal8Bit().constData(),
            stderr);
    }
    std::fflush(stderr);
    return m_mainMod.Main(programFile, arguments);
}

QString DravikProgram::workFolder() const
{
    return m_mainMod.workFolder();
}

frmMain::CycleFactory DravikProgram::transferEngine()
{
    return [](SchedulerFlags &flags, frmMain &window) -> std::unique_ptr<TransferCycle> {
        auto engine = std::make_unique<TransferEngine>();
        engine->useFlags(flags);
        engine->setFileListHandler(
            [&window](const QList<RemoteFile> &list) { window.mirrorFileList(list); });
        return engine;
    };
}

CSql *DravikProgram::CreateCSql()
{
    m_csql = std::make_unique<CSql>();
    return m_csql.get();
}

void DravikProgram::ReleaseCSql()
{
    m_csql.reset();
}

void DravikProgram::LoadMainWindow()
{
    if (m_window)
        return;
    // The start goes on: the balloon of its wait is over, and the window's load gives the icon
    // its own tip.
    if (m_waitNoticeShown) {
        m_waitNoticeShown = false;
        m_tray->hideMessage();
    }
    m_window = std::make_unique<frmMain>(*m_tray, m_makeCycle, *m_dialer);
    m_window->flags().EndSignalled = &endSignalled;
    m_window->setEndProcedure([this] { m_mainMod.EndApplication(); });
    m_notifier.attach(m_window.get());
    m_window->Load();
    m_window->actualiza()->setCloseHandler([this] { m_mainMod.frmActualiza_QueryUnload(); });
}

void DravikProgram::ShowConfigWindow()
{
    if (m_window)
        m_window->showConfigurationModeless();
}

void DravikProgram::CloseStartMessages()
{
    if (QWidget *const box = QApplication::activeModalWidget())
        box->close();
}

void DravikProgram::ShowStartNotice(const QString &tip, const QString &text)
{
    // Before the main window, the icon is the paused one: the program is there, not yet at work.
    if (!m_window) {
        m_tray->add(frmMain::stateIcon(true), tip);
        m_waitNoticeShown = true;
    }
    m_tray->showMessage(rt::programName(), text);
}

void DravikProgram::RemoveTrayIcon()
{
    if (m_window)
        m_window->RemoveTrayIcon();
    else
        m_tray->remove();
}

void DravikProgram::BeforeRelease(std::function<void()> release)
{
    if (!m_window) {
        release();
        return;
    }
    // A running cycle is told to stop and given its time to finish the current document,
    // so none is left renamed on the server but not marked sent; the window keeps serving
    // its events meanwhile.
    m_window->whenIdle(m_endWait, [this, release = std::move(release)](bool idle) {
        if (idle)
            release();
        else
            leaveNow();
    });
}

void DravikProgram::leaveNow()
{
    // A cycle that did not finish in its time cannot be joined, and must never see the
    // objects it uses released: what the process holds outside itself goes, then it leaves.
    m_mainMod.GiveBackBeforeLeaving();
    m_leave();
}

void DravikProgram::EndProcess()
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_window)
        m_window->hide();
    m_exit(0);
}

void DravikProgram::handleTerminationSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSockets) != 0)
        return;
    m_signalNotifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this,
            &DravikProgram::onTerminationSignal);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void DravikProgram::onTerminationSignal()
{
    char byte = 0;
    [[maybe_unused]] const auto read = ::read(signalSockets[1], &byte, 1);
    m_mainMod.RequestEnd();
}

} // namespace dravik
