/*
 * Drives the mail window as a user would, offscreen, against a real SMTP sink. Each test builds a
 * frmSendMail, listens to its progressShown signal and calls SendMail. It then checks the texts
 * shown, the window's state, the notifier log, the leftover work files and the mails the sink
 * received. The fixture gives MailJob a fresh work folder for each test, writes three small
 * attachments, and counts the sink's mails beforehand. The last test delivers through
 * MailJob::Deliver on a plain thread while the main thread pumps events, and records where the
 * window appeared.
 */
#include "client/gui/frmSendMail.h"
#include "platform/mail/MailJob.h"
#include "platform/mail/MailWindow.h"
#include "platform/thread/WindowThread.h"
#include "support/TestDoubles.h"
#include "support/process/ServerProcess.h"
#include "support/smtpsink/SmtpSink.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace dravik;

using platform::MailJob;
using testing_support::SmtpSink;

namespace {

// The mail window driven as the user sees it, offscreen, against a real SMTP server.
class SendMailWindowTest : public ::testing::Test
{
protected:
    // One sink serves the whole suite and is destroyed after the last test, so its messages pile
    // up from test to test.
    static void SetUpTestSuite() { sink = std::make_unique<SmtpSink>(); }
    static void TearDownTestSuite() { sink.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(sink->isRunning()) << sink->error().toStdString();
        ASSERT_TRUE(work.isValid() && attachments.isValid());
        MailJob::SetWorkFolder(work.path());
        // Because the sink is shared, this count lets newMails skip earlier tests' mails: with two
        // already stored, mid(2) returns only the ones sent afterwards.
        mailsBefore = sink->messages().size();
        for (const char *name : {"1.txt", "2.txt", "3.txt"}) {
            QFile f(attachments.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Each attachment holds "anexo " plus its own name, such as "anexo 3.txt", which the
            // first test compares byte for byte.
            f.write(QByteArray("anexo ") + name);
        }
    }
    // Clears the work folder so MailJob is not left pointing at the temporary directory, which
    // QTemporaryDir removes along with the fixture.
    void TearDown() override { MailJob::SetWorkFolder(QString()); }

    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(sink->port()); }
    QList<SmtpSink::Message> newMails() const { return sink->messages().mid(mailsBefore); }
    QStringList workFiles() const { return QDir(work.path()).entryList(QDir::Files); }

    // Sends through the window, recording each text it shows.
    void send(frmSendMail &window, const QString &server, const QString &pattern)
    {
        QObject::connect(&window, &frmSendMail::progressShown,
                         [this](const QString &text) { shown.append(text); });
        // Passes the server, recipients, sender, subject and body, then the attachment folder and
        // the file pattern that selects attachments from it.
        window.SendMail(server, QStringLiteral("um@sede.pt"), QStringLiteral("dravik@loja.pt"),
                        QStringLiteral("Falha PLW"), QStringLiteral("Sem ligação"), QString(),
                        attachments.path(), pattern, QString(), QString());
    }

    static std::unique_ptr<SmtpSink> sink;
    qsizetype mailsBefore = 0;
    QTemporaryDir work;
    QTemporaryDir attachments;
    QStringList shown;
    testing_support::RecordingNotifier notifier;
    // Installs the recording notifier for the test's lifetime. It is declared after notifier, so
    // it is destroyed first.
    rt::ScopedNotifier scopedNotifier {&notifier};
};

std::unique_ptr<SmtpSink> SendMailWindowTest::sink;

TEST_F(SendMailWindowTest, ShowsEachStepAndTheAttachmentsWhileTheMailGoesOut)
{
    frmSendMail window;
    EXPECT_EQ(window.windowTitle(), "Tevra - SMTP");
    EXPECT_EQ(window.cmdCancelar->text(), "Cancelar");
    QStringList listed;
    // The checks run inside the signal handler because once SendMail returns the window is already
    // hidden.
    QObject::connect(&window, &frmSendMail::progressShown, [&](const QString &text) {
        // The window is up, showing the list, while the mail goes out.
        if (text == "Conectando...") {
            EXPECT_TRUE(window.isVisible());
            EXPECT_TRUE(window.isModal());
            for (int i = 0; i < window.filFiles->count(); ++i)
                listed.append(window.filFiles->item(i)->text());
            EXPECT_EQ(window.lblInfo->text(), text);
        }
    });
    send(window, server(), QStringLiteral("*.txt"));

    EXPECT_TRUE(window.succeeded()) << notifier.log.join('\n').toStdString();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Tevra - SMTP (" + server() + ")");
    EXPECT_EQ(listed, QStringList({"1.txt", "2.txt", "3.txt"}));
    EXPECT_EQ(
        shown,
        QStringList({"Inicializando Mensagem..", "Inserindo anexos...",
                     "Enviando Ficheiro(s) (1/3) 1.txt", "Enviando Ficheiro(s) (2/3) 2.txt",
                     "Enviando Ficheiro(s) (3/3) 3.txt", "Codificando Mensagem...", "Conectando...",
                     "Enviando Mensagem...", "Desconectando...", "Desconectando.."}));
    // isVisibleTo is relative to the window itself, so the progress bar counts as hidden even
    // though the window is closed too.
    EXPECT_FALSE(window.pgBar->isVisibleTo(&window));
    EXPECT_TRUE(notifier.log.isEmpty());
    EXPECT_TRUE(workFiles().isEmpty()) << "the message file goes after a success";

    const auto mails = newMails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].subject, "Falha PLW");
    EXPECT_EQ(mails[0].body, "Sem ligação");
    ASSERT_EQ(mails[0].attachments.size(), 3);
    EXPECT_EQ(mails[0].attachments[2], std::pair(QString("3.txt"), QByteArray("anexo 3.txt")));

    // A window sends its mail once.
    shown.clear();
    // A second SendMail on the same window shows no text and sends nothing, so the sink still
    // holds exactly one new mail.
    send(window, server(), QString());
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(newMails().size(), 1);
}

TEST_F(SendMailWindowTest, CancelStopsTheMailBetweenAttachments)
{
    frmSendMail window;
    QObject::connect(&window, &frmSendMail::progressShown, [&](const QString &text) {
        // Cancelling while the second attachment is added stops the job before encoding, so no
        // message file reaches the work folder.
        if (text.startsWith("Enviando Ficheiro(s) (2/3)"))
            window.cmdCancelar->click();
    });
    send(window, server(), QStringLiteral("*.txt"));

    EXPECT_FALSE(window.succeeded());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(shown,
              QStringList({"Inicializando Mensagem..", "Inserindo anexos...",
                           "Enviando Ficheiro(s) (1/3) 1.txt", "Enviando Ficheiro(s) (2/3) 2.txt",
                           "Cancelando Mensagem.."}));
    EXPECT_TRUE(newMails().isEmpty());
    EXPECT_TRUE(workFiles().isEmpty()) << "nothing was encoded";
    EXPECT_TRUE(notifier.log.isEmpty()) << notifier.log.join('\n').toStdString();
}

TEST_F(SendMailWindowTest, AFailingStepIsLoggedWithItsCauseAndLeavesTheMessageFile)
{
    frmSendMail window;
    // freeLocalPort supplies a port with nothing listening on it, so the connection is refused.
    const QString nobody = QStringLiteral("127.0.0.1:%1").arg(testing_support::freeLocalPort());
    send(window, nobody, QString());

    EXPECT_FALSE(window.succeeded());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(shown.last(), "Cancelando Mensagem..");
    ASSERT_EQ(notifier.log.size(), 2);
    EXPECT_EQ(notifier.log[0], "SMTP - Não foi possível ligar ao servidor");
    EXPECT_TRUE(notifier.log[1].startsWith("O servidor recusou a ligação (" + nobody + ") — "))
        << notifier.log[1].toStdString();
    // Both log entries carry the same colour value.
    EXPECT_EQ(notifier.colours, QList<int>({255, 255}));
    // A failed send keeps the encoded message in the work folder under a numbered name.
    EXPECT_EQ(workFiles(), QStringList {"msg00000.mim"});

    // The next mail takes the next name.
    frmSendMail again;
    // A new window that also fails takes the next number rather than overwriting the first file.
    send(again, nobody, QString());
    EXPECT_EQ(workFiles(), QStringList({"msg00000.mim", "msg00001.mim"}));
}

// Records the mail windows that appear, and on which thread the caller of the mail ran.
class WindowWatch final : public QObject
{
public:
    // Notes the title, the modality and the current thread on each Show of a widget named
    // frmSendMail. It returns false so the event still reaches the window.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == u"frmSendMail") {
            auto *w = static_cast<frmSendMail *>(watched);
            titles.append(w->windowTitle());
            modal = w->isModal();
            ownThread = QThread::currentThread() == qApp->thread();
        }
        return false;
    }
    QStringList titles;
    bool modal = false;
    bool ownThread = false;
};

TEST_F(SendMailWindowTest, TheCyclesMailsShowTheWindowWhileTheirThreadSends)
{
    // Installs the window for MailJob's use. It is uninstalled afterwards, after which
    // platform::mailWindow is expected to return null.
    frmSendMail::install();
    WindowWatch watch;
    qApp->installEventFilter(&watch);
    platform::MailRequest request;
    request.server = server();
    request.recipients = QStringLiteral("um@sede.pt");
    request.sender = QStringLiteral("dravik@loja.pt");
    request.subject = QStringLiteral("PLW");
    request.body = QStringLiteral("A falha relatada anteriormente encontra-se resolvida.");

    std::atomic<bool> done {false};
    std::atomic<bool> sent {false};
    // Deliver runs off the main thread. The main thread keeps processing events so the window can
    // show and run, and the 60-second deadline bounds this loop if Deliver never finishes.
    std::thread cycle([&] {
        sent = MailJob::Deliver(request);
        done = true;
    });
    // The window's thread serves the window meanwhile.
    const QDeadlineTimer deadline(60000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    cycle.join();
    // Flushes deferred deletions so that the top-level widget check below sees the window gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // Removes the filter before watch goes out of scope.
    qApp->removeEventFilter(&watch);
    frmSendMail::uninstall();

    EXPECT_TRUE(sent);
    EXPECT_EQ(watch.titles, QStringList {"Tevra - SMTP (" + server() + ")"});
    EXPECT_TRUE(watch.modal);
    EXPECT_TRUE(watch.ownThread);
    ASSERT_EQ(newMails().size(), 1);
    EXPECT_EQ(newMails()[0].subject, "PLW");
    for (QWidget *const w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), "frmSendMail") << "the window goes with its mail";
    EXPECT_EQ(platform::mailWindow(), nullptr);
}

} // namespace
