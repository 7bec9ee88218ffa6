#pragma once

#include "MailMessage.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

namespace platform {

class SmtpSession;

// The ten texts of one mail, in the order the mail window takes them.
struct MailRequest
{
    // "host" for port 25, or "host:port".
    QString server;
    // Addresses separated by ";" or ",".
    QString recipients;
    QString sender;
    QString subject;
    QString body;
    // A sixth text callers may give; the message has no place for it.
    QString sixth;
    // Files of the folder that match the pattern (patterns separated by ";") go as
    // attachments; an empty pattern attaches nothing.
    QString attachmentFolder;
    QString attachmentPattern;
    // Empty login: no authentication. The password is only handed to the server.
    QString login;
    QString password;
};

// The sending of one mail, step by step, as the mail window shows it: the attachments, the
// message file in the work folder, connecting, sending, disconnecting. Each failing step
// logs its own line in red (through rt::notifier()) with its cause on the next line; the
// message file is deleted only after a complete success. Blocks the thread it runs on, so
// it runs off the window's thread; cancel() may come from any thread and takes effect
// between attachments.
class MailJob
{
public:
    // What the job shows while it works; called on the job's thread.
    class Observer
    {
    public:
        virtual ~Observer() = default;
        virtual void progress(const QString &text) = 0;
        // The attachments found, before they are taken in.
        virtual void attachments(const QString &folder, const QStringList &names) = 0;
        // Bytes of the message sent so far.
        virtual void sending(qint64 done, qint64 total) = 0;
        // The mail went out.
        virtual void sent() = 0;
    };

    MailJob(const MailRequest &request, SmtpSession &session, Observer *observer = nullptr);
    ~MailJob();
    MailJob(const MailJob &) = delete;
    MailJob &operator=(const MailJob &) = delete;

    // Sends the mail once (a second run does nothing); true when it went out.
    bool run();

    // Asks the job to stop before its next attachment.
    void cancel() { m_cancel->store(true); }
    // The flag cancel() sets, for a window that may outlive the job.
    std::shared_ptr<std::atomic<bool>> cancelFlag() const { return m_cancel; }

    // The message file of the last run (empty before it was named).
    QString messageFile() const { return m_messageFile; }

    // The first free name for the message file in the folder: msg00000.mim, msg00001.mim, ...,
    // msg000010.mim after msg00009.mim. Error 6 when the 16-bit counter runs out.
    static QString NomeFicheiroTemporario(const QString &folder);

    // Where message files are written: the program's private work folder, or when none is
    // set (the default) a private folder of this process in the system's temporary folder.
    static void SetWorkFolder(const QString &folder);
    static QString workFolder();

    // Sends the mail through the installed mail window, or without one where none is.
    // Returns when it is done; true when it went out.
    static bool Deliver(const MailRequest &request);

    // The log texts of the steps.
    static const QString kNoSender;
    static const QString kAttachFailed;
    static const QString kEncodeFailed;
    static const QString kCloseBeforeFailed;
    static const QString kConnectFailed;
    static const QString kSendFailed;
    static const QString kDisconnectFailed;

private:
    bool steps();
    void progress(const QString &text);
    // Logs the step's line and its cause; always false, for the cancel path.
    bool failed(const QString &line, const QString &cause);

    MailRequest m_request;
    SmtpSession &m_session;
    Observer *m_observer;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    MailMessage m_message;
    QString m_messageFile;
    bool m_done = false;
};

} // namespace platform
