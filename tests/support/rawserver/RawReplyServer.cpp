/*
 * Starts a script process that plays an FTP or SMTP server, hands it the reply bytes on standard
 * input, and reads the port it listens on from the first line it prints. Both constructors go
 * through start(). start() records any failure in m_error and leaves m_port at 0, which is what
 * isRunning() reports. The script is given the path of a file in m_folder, and sent() reads that
 * file back. The destructor stops the process.
 */
#include "support/rawserver/RawReplyServer.h"

#include "support/process/ServerProcess.h"

#include <QDeadlineTimer>
#include <QFile>

namespace testing_support {

RawReplyServer::RawReplyServer(Protocol protocol, const QByteArray &verb, const QByteArray &bytes)
    : m_process(std::make_unique<QProcess>())
{
    start(protocol, verb, bytes, {});
}

RawReplyServer::RawReplyServer(Protocol protocol, const QByteArray &verb, const Around &around)
    : m_process(std::make_unique<QProcess>())
{
    // The plain reply goes between before and after, so the script gets both concatenated and the
    // size of before as an option to split them again: a 3-byte before and 2-byte after send 5
    // bytes and the option "3".
    start(protocol, verb, around.before + around.after, {QString::number(around.before.size())});
}

void RawReplyServer::start(Protocol protocol, const QByteArray &verb, const QByteArray &bytes,
                           const QStringList &options)
{
    // The sent file lives in this folder, so without it nothing is launched and the port stays 0.
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // The script's error output goes straight to the test's own, leaving standard output for the
    // PORT line alone.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString kind = protocol == Protocol::Ftp ? QStringLiteral("ftp") : QStringLiteral("smtp");
    if (!startPython(*m_process,
                     QStringList {QStringLiteral(DRAVIK_RAW_REPLY_SERVER_SCRIPT), kind,
                                  QString::fromLatin1(verb), sentPath()}
                         + options,
                     &m_error))
        return;
    // The bytes go on standard input, so they may hold anything and be of any size.
    m_process->write(bytes);
    m_process->closeWriteChannel();
    // Bounded, so a broken install fails instead of hanging.
    QByteArray output;
    const QDeadlineTimer deadline(20000);
    // Reads until a whole line has arrived or 20 seconds pass; a process that exits without
    // printing ends the loop at the next 200 ms wait.
    while (!deadline.hasExpired() && !output.contains('\n')) {
        if (!m_process->waitForReadyRead(200) && m_process->state() != QProcess::Running)
            break;
        output += m_process->readAllStandardOutput();
    }
    // Only the first line counts: "PORT 40123" gives port 40123, while anything else, or a number
    // that parses as 0, leaves m_port at 0 and puts the whole output into the error text.
    const QByteArray first = output.left(output.indexOf('\n')).trimmed();
    if (first.startsWith("PORT "))
        m_port = quint16(first.mid(5).toUInt());
    if (m_port == 0)
        m_error = QStringLiteral("the raw server named no port: ") + QString::fromLocal8Bit(output);
}

RawReplyServer::~RawReplyServer()
{
    stopProcess(*m_process);
}

QByteArray RawReplyServer::sent() const
{
    QFile file(sentPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString RawReplyServer::sentPath() const
{
    return m_folder.filePath(QStringLiteral("sent"));
}

} // namespace testing_support
