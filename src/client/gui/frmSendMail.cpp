#include "frmSendMail.h"

#include "platform/mail/MailWindow.h"
#include "platform/mail/SmtpClient.h"
#include "platform/thread/WindowThread.h"
#include "widgets/FormIcon.h"
#include "widgets/WindowPlacement.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QStatusBar>
#include <QThread>
#include <QVBoxLayout>
#include <utility>

using namespace widgets;

namespace dravik {

namespace {

using View = std::shared_ptr<QPointer<frmSendMail>>;

// Brings what the sending shows to its window, on the window's thread, in the order it
// happens; nothing once the window is gone.
class Relay final : public platform::MailJob::Observer
{
public:
    explicit Relay(View view)
        : m_view(std::move(view))
    {
    }

    // Each step waits until its window shows it, so the window is never behind the mail,
    // and a cancel given while a text is shown comes before the next attachment. The wait is
    // bounded: a window that cannot answer does not hold the mail up.
    void progress(const QString &text) override
    {
        if (!QCoreApplication::instance())
            return;
        const auto shown = std::make_shared<QSemaphore>();
        platform::runOnWindowThread([view = m_view, text, shown] {
            if (*view)
                (*view)->showProgress(text);
            shown->release();
        });
        shown->tryAcquire(1, kShowWaitMs);
    }
    void attachments(const QString &folder, const QStringList &names) override
    {
        post([folder, names](frmSendMail &w) { w.showAttachments(folder, names); });
    }
    void sending(qint64 done, qint64 total) override
    {
        // The bar moves by whole percents; more would only flood the window.
        const int percent = total > 0 ? int(done * 100 / total) : 0;
        if (percent == std::exchange(m_percent, percent))
            return;
        post([done, total](frmSendMail &w) { w.showSending(done, total); });
    }
    void sent() override
    {
        post([](frmSendMail &w) { w.showSent(); });
    }

    template<typename F> void post(F &&show)
    {
        platform::runOnWindowThread([view = m_view, show = std::forward<F>(show)] {
            if (*view)
                show(**view);
        });
    }

    static constexpr int kShowWaitMs = 10000;

private:
    View m_view;
    int m_percent = -1;
};

// The mails of GUI-free code: from the window's thread through a modal window of their own;
// from any other thread the sending stays on that thread, while the window shows it.
class WindowMailer final : public platform::MailWindow
{
public:
    bool SendMail(const platform::MailRequest &request) override
    {
        if (platform::isWindowThread()) {
            frmSendMail window;
            window.SendMail(request.server, request.recipients, request.sender, request.subject,
                            request.body, request.sixth, request.attachmentFolder,
                            request.attachmentPattern, request.login, request.password);
            return window.succeeded();
        }
        const View view = std::make_shared<QPointer<frmSendMail>>();
        Relay relay(view);
        platform::SmtpClient session;
        platform::MailJob job(request, session, &relay);
        platform::runOnWindowThread([view, request, cancel = job.cancelFlag()] {
            auto *window = new frmSendMail;
            *view = window;
            window->setWindowModality(Qt::ApplicationModal);
            window->begin(request, cancel);
            window->show();
        });
        const bool sent = job.run();
        relay.post([sent](frmSendMail &w) {
            w.finish(sent);
            w.deleteLater();
        });
        return sent;
    }
};

WindowMailer &mailer()
{
    static WindowMailer instance;
    return instance;
}

} // namespace

frmSendMail::frmSendMail(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSendMail"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setWindowTitle(QStringLiteral("Tevra - SMTP"));

    auto *layout = new QVBoxLayout(this);
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    // Room for a progress text with a long file name on one line, at the window's own font;
    // a longer one wraps.
    lblInfo->setMinimumWidth(lblInfo->fontMetrics().averageCharWidth() * 56);
    lblInfo->setMinimumHeight(lblInfo->fontMetrics().lineSpacing() * 2);
    layout->addWidget(lblInfo);
    filFiles = new QListWidget(this);
    filFiles->setObjectName(QStringLiteral("filFiles"));
    filFiles->setSelectionMode(QAbstractItemView::NoSelection);
    filFiles->setFocusPolicy(Qt::NoFocus);
    filFiles->setMinimumHeight(filFiles->fontMetrics().lineSpacing() * 5);
    layout->addWidget(filFiles, 1);
    pgBar = new QProgressBar(this);
    pgBar->setObjectName(QStringLiteral("pgBar"));
    pgBar->setRange(0, 100);
    pgBar->setValue(0);
    pgBar->setTextVisible(false);
    layout->addWidget(pgBar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cmdCancelar->setObjectName(QStringLiteral("cmdCancelar"));
    cmdCancelar->setAutoDefault(false);
    buttons->addWidget(cmdCancelar);
    layout->addLayout(buttons);
    staBar = new QStatusBar(this);
    staBar->setObjectName(QStringLiteral("staBar"));
    staBar->setSizeGripEnabled(false);
    layout->addWidget(staBar);
    layout->setContentsMargins(layout->contentsMargins().left(), layout->contentsMargins().top(),
                               layout->contentsMargins().right(), 0);

    connect(cmdCancelar, &QPushButton::clicked, this, &frmSendMail::cmdCancelar_Click);
    // The hourglass over the window; the usual pointer over the button that still works.
    setCursor(Qt::WaitCursor);
    cmdCancelar->setCursor(Qt::ArrowCursor);
    SetFormIcon(*this);
    WindowPlacement::keepOnScreen(*this);
}

frmSendMail::~frmSendMail() = default;

void frmSendMail::install()
{
    platform::setMailWindow(&mailer());
}

void frmSendMail::uninstall()
{
    if (platform::mailWindow() == &mailer())
        platform::setMailWindow(nullptr);
}

void frmSendMail::SendMail(const QString &Server, const QString &Recipients, const QString &Sender,
                           const QString &Subject, const QString &Body, const QString &Sixth,
                           const QString &Folder, const QString &Pattern, const QString &Login,
                           const QString &Password)
{
    if (std::exchange(m_used, true))
        return;
    const platform::MailRequest request {Server, Recipients, Sender,  Subject, Body,
                                         Sixth,  Folder,     Pattern, Login,   Password};
    const View view = std::make_shared<QPointer<frmSendMail>>(this);
    auto relay = std::make_shared<Relay>(view);
    auto session = std::make_shared<platform::SmtpClient>();
    auto job = std::make_shared<platform::MailJob>(request, *session, relay.get());
    begin(request, job->cancelFlag());
    std::unique_ptr<QThread> thread(QThread::create([job, session, relay]() mutable {
        const bool sent = job->run();
        relay->post([sent](frmSendMail &w) { w.finish(sent); });
        // A connection still open closes here, never on the window's thread.
        job.reset();
        session.reset();
    }));
    thread->start();
    exec();
    // The sending posted its end after it was over: this wait is only for the thread to go.
    thread->wait();
}

void frmSendMail::begin(const platform::MailRequest &request,
                        std::shared_ptr<std::atomic<bool>> cancelFlag)
{
    m_cancel = std::move(cancelFlag);
    m_sending = true;
    m_succeeded = false;
    setWindowTitle(QStringLiteral("Tevra - SMTP (") + request.server + u')');
    filFiles->clear();
    pgBar->setValue(0);
    pgBar->show();
    // As small as its texts and five lines of the list allow, centred on the screen.
    adjustSize();
    resize(width(), minimumSizeHint().height());
    WindowPlacement::centre(*this);
}

void frmSendMail::showProgress(const QString &text)
{
    lblInfo->setText(text);
    // A text that wraps to more lines than the window has room for makes it grow, on the screen.
    QLayout *const column = layout();
    column->invalidate();
    column->activate();
    if (const int needed = column->totalHeightForWidth(width()); needed > height()) {
        resize(width(), needed);
        WindowPlacement::fitNow(*this);
    }
    lblInfo->repaint();
    emit progressShown(text);
}

void frmSendMail::showAttachments(const QString &folder, const QStringList &names)
{
    filFiles->clear();
    filFiles->addItems(names);
    filFiles->setToolTip(folder);
}

void frmSendMail::showSending(qint64 done, qint64 total)
{
    pgBar->setValue(total > 0 ? int(done * 100 / total) : 0);
}

void frmSendMail::showSent()
{
    pgBar->hide();
}

void frmSendMail::finish(bool sent)
{
    m_succeeded = sent;
    m_sending = false;
    done(sent ? QDialog::Accepted : QDialog::Rejected);
}

void frmSendMail::reject()
{
    if (!m_sending)
        QDialog::reject();
}

void frmSendMail::cmdCancelar_Click()
{
    if (m_cancel)
        m_cancel->store(true);
}

} // namespace dravik
