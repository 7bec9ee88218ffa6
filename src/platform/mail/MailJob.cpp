#include "MailJob.h"

#include "MailWindow.h"
#include "SmtpClient.h"

#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <limits>

namespace platform {

namespace {

// Red, as every failure line of the program.
constexpr int kFailureColour = 255;
// How many names taken between the look and the write are passed over before the
// encoding fails.
constexpr int kNameTries = 100;

QString &configuredWorkFolder()
{
    static QString folder;
    return folder;
}

QMutex &workFolderMutex()
{
    static QMutex mutex;
    return mutex;
}

// The files of the folder that match one of the patterns (separated by ";"), by name
// without regard to case. Hidden files are not listed, nor anything that is no plain file
// (a device or a pipe, also behind a link), which could never be read whole.
QStringList matchingFiles(const QString &folder, const QString &pattern)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        throw rt::Error(rt::ErrPathNotFound);
    QStringList filters;
    for (const QString &p : pattern.split(u';')) {
        if (!rt::trim(p).isEmpty())
            filters.append(rt::trim(p));
    }
    QDir dir(folder);
    dir.setNameFilters(filters);
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    QStringList names;
    for (const QFileInfo &file : dir.entryInfoList()) {
        if (file.isFile())
            names.append(file.fileName());
    }
    return names;
}

} // namespace

const QString MailJob::kNoSender = QStringLiteral("SMTP - Tem que introduzir um email origem!.");
const QString MailJob::kAttachFailed = QStringLiteral("SMTP - Não foi possível anexar o ficheiro");
const QString MailJob::kEncodeFailed = QStringLiteral("SMTP - Erro ao codificar mensagem!");
const QString MailJob::kCloseBeforeFailed =
    QStringLiteral("SMTP - Não foi possível desconectar do servidor!");
const QString MailJob::kConnectFailed = QStringLiteral("SMTP - Não foi possível ligar ao servidor");
const QString MailJob::kSendFailed = QStringLiteral("SMTP - Não foi possível enviar o email.");
const QString MailJob::kDisconnectFailed =
    QStringLiteral("SMTP - Não foi possível desligar do servidor.");

MailJob::MailJob(const MailRequest &request, SmtpSession &session, Observer *observer)
    : m_request(request)
    , m_session(session)
    , m_observer(observer)
{
}

MailJob::~MailJob() = default;

void MailJob::SetWorkFolder(const QString &folder)
{
    const QMutexLocker lock(&workFolderMutex());
    configuredWorkFolder() = folder;
}

QString MailJob::workFolder()
{
    const QMutexLocker lock(&workFolderMutex());
    if (!configuredWorkFolder().isEmpty())
        return configuredWorkFolder();
    // Not the shared temporary folder itself: there another user, or another run, can take
    // the next free name first. A folder of this process's own, made on first need.
    static QTemporaryDir own(QDir(QDir::tempPath()).filePath(QStringLiteral("mail-XXXXXX")));
    return own.isValid() ? own.path() : QDir::tempPath();
}

QString MailJob::NomeFicheiroTemporario(const QString &folder)
{
    const QDir dir(folder);
    for (int k = 0; k <= std::numeric_limits<qint16>::max(); ++k) {
        const QString name = dir.filePath(QStringLiteral("msg0000%1.mim").arg(k));
        const QFileInfo info(name);
        if (!info.exists() && !info.isSymLink())
            return name;
    }
    throw rt::Error(rt::ErrOverflow);
}

bool MailJob::Deliver(const MailRequest &request)
{
    if (MailWindow *const window = mailWindow())
        return window->SendMail(request);
    SmtpClient session;
    MailJob job(request, session);
    return job.run();
}

void MailJob::progress(const QString &text)
{
    if (m_observer)
        m_observer->progress(text);
}

bool MailJob::failed(const QString &line, const QString &cause)
{
    rt::notifier().logLine(line, kFailureColour);
    if (!cause.isEmpty())
        rt::notifier().logLine(cause, kFailureColour);
    return false;
}

bool MailJob::run()
{
    m_message.Clear();
    if (m_done)
        return false;
    m_done = true;
    try {
        if (steps())
            return true;
        progress(QStringLiteral("Cancelando Mensagem.."));
        m_session.disconnect();
    } catch (const rt::Error &e) {
        failed(QStringLiteral("SMTP - %1 - %2").arg(QString::number(e.number()), e.description()),
               {});
    } catch (const std::exception &e) {
        failed(QStringLiteral("SMTP - 0 - %1").arg(QString::fromUtf8(e.what())), {});
    }
    return false;
}

// False at every failure and at a cancel, which run() then ends.
bool MailJob::steps()
{
    const QString folder = m_request.attachmentFolder;
    QStringList names;
    if (!rt::trim(m_request.attachmentPattern).isEmpty()) {
        names = matchingFiles(folder, m_request.attachmentPattern);
        if (m_observer)
            m_observer->attachments(folder, names);
    }
    progress(QStringLiteral("Inicializando Mensagem.."));
    m_message.Recipients = m_request.recipients;

    const QString sender = rt::trim(m_request.sender);
    if (sender.isEmpty())
        return failed(kNoSender, {});
    m_message.From = sender;
    if (!rt::trim(m_request.subject).isEmpty())
        m_message.Subject = rt::trim(m_request.subject);
    if (!rt::trim(m_request.body).isEmpty())
        m_message.Body = m_request.body;

    QString cause;
    if (!m_request.attachmentPattern.isEmpty()) {
        progress(QStringLiteral("Inserindo anexos..."));
        const qsizetype count = names.size();
        for (qsizetype i = 0; i < count; ++i) {
            if (m_cancel->load())
                return false;
            progress(QStringLiteral("Enviando Ficheiro(s) (%1/%2) %3")
                         .arg(QString::number(i + 1), QString::number(count), names.at(i)));
            const QString path = rt::trim(QDir(folder).filePath(names.at(i)));
            if (m_cancel->load())
                return false;
            // A file that went away since the list was made is passed over.
            if (QFileInfo::exists(path) && m_message.AttachFile(path, &cause) != 0)
                return failed(kAttachFailed, cause);
        }
    }

    progress(QStringLiteral("Codificando Mensagem..."));
    // The name is free when looked at; a name taken before the write is passed over.
    for (int tries = 1;; ++tries) {
        m_messageFile = NomeFicheiroTemporario(workFolder());
        if (m_message.SaveAs(m_messageFile, &cause) == 0)
            break;
        const QFileInfo taken(m_messageFile);
        if (tries == kNameTries || !(taken.exists() || taken.isSymLink()))
            return failed(kEncodeFailed, cause);
    }

    if (m_session.isConnected() && m_session.disconnect() != 0)
        return failed(kCloseBeforeFailed, m_session.failureCause());

    progress(QStringLiteral("Conectando..."));
    if (m_session.connect(m_request.server, m_request.login, m_request.password) != 0)
        return failed(kConnectFailed, m_session.failureCause());

    progress(QStringLiteral("Enviando Mensagem..."));
    const auto sending = [this](qint64 done, qint64 total) {
        if (m_observer)
            m_observer->sending(done, total);
    };
    if (m_session.sendFile(sender, MailMessage::splitRecipients(m_request.recipients),
                           m_messageFile, sending)
        != 0) {
        failed(kSendFailed, m_session.failureCause());
        m_session.disconnect();
        return false;
    }

    progress(QStringLiteral("Desconectando..."));
    if (m_session.disconnect() != 0)
        return failed(kDisconnectFailed, m_session.failureCause());
    QFile::remove(m_messageFile);
    progress(QStringLiteral("Desconectando.."));
    if (m_observer)
        m_observer->sent();
    return true;
}

} // namespace platform
