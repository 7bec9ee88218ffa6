#pragma once

#include "platform/mail/MailJob.h"

#include <QDialog>
#include <atomic>
#include <memory>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace dravik {

// The window of one mail: what is being done, the attachments, the progress of the message
// going out, and "Cancelar", which stops the mail before its next attachment. The sending
// runs on another thread; the window only shows it, so it never waits on the network.
class frmSendMail : public QDialog
{
    Q_OBJECT

public:
    explicit frmSendMail(QWidget *parent = nullptr);
    ~frmSendMail() override;

    // Stores the ten texts, shows the window modally and sends the mail on a thread of its
    // own; returns when the window has hidden itself. A second call on the same window
    // sends nothing.
    void SendMail(const QString &Server, const QString &Recipients, const QString &Sender,
                  const QString &Subject, const QString &Body, const QString &Sixth,
                  const QString &Folder, const QString &Pattern, const QString &Login,
                  const QString &Password);
    // True when the last mail went out.
    bool succeeded() const { return m_succeeded; }

    // Makes this window the one GUI-free code sends its mails through (start-up), and takes
    // it away again.
    static void install();
    static void uninstall();

    QLabel *lblInfo;
    QListWidget *filFiles;
    QProgressBar *pgBar;
    QStatusBar *staBar;
    QPushButton *cmdCancelar;

    // What the sending shows, on the window's thread.
    void begin(const platform::MailRequest &request, std::shared_ptr<std::atomic<bool>> cancelFlag);
    void showProgress(const QString &text);
    void showAttachments(const QString &folder, const QStringList &names);
    void showSending(qint64 done, qint64 total);
    void showSent();
    // The sending is over: the window hides.
    void finish(bool sent);

    // The close box and Escape do nothing while the mail goes out: the window hides itself
    // when the sending is over.
    void reject() override;

signals:
    // Each progress text as it is shown.
    void progressShown(const QString &text);

private:
    void cmdCancelar_Click();

    std::shared_ptr<std::atomic<bool>> m_cancel;
    bool m_sending = false;
    bool m_used = false;
    bool m_succeeded = false;
};

} // namespace dravik
