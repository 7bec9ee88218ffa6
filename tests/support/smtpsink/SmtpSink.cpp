#include "support/smtpsink/SmtpSink.h"

#include "support/process/ServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <algorithm>

namespace testing_support {

namespace {

QByteArray decodeQuotedPrintable(const QByteArray &in)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in.at(i) == '=' && i + 2 < in.size() && in.at(i + 1) == '\n') {
            i += 1;
        } else if (in.at(i) == '=' && i + 2 < in.size()) {
            out += QByteArray::fromHex(in.mid(i + 1, 2));
            i += 2;
        } else {
            out += in.at(i);
        }
    }
    return out;
}

// Decodes RFC 2047 encoded words (B and Q) of a header value.
QString decodeHeader(const QString &value)
{
    static const QRegularExpression word(
        QStringLiteral(R"(=\?([^?]+)\?([BbQq])\?([^?]*)\?=(\s+(?==\?))?)"));
    QString out;
    qsizetype last = 0;
    auto it = word.globalMatch(value);
    while (it.hasNext()) {
        const auto m = it.next();
        out += value.mid(last, m.capturedStart() - last);
        const QByteArray text = m.captured(3).toLatin1();
        const QByteArray bytes = m.captured(2).toUpper() == u"B"
            ? QByteArray::fromBase64(text)
            : decodeQuotedPrintable(QByteArray(text).replace('_', ' '));
        out += m.captured(1).compare(u"utf-8", Qt::CaseInsensitive) == 0
            ? QString::fromUtf8(bytes)
            : QString::fromLatin1(bytes);
        last = m.capturedEnd();
    }
    return out + value.mid(last);
}

} // namespace

// aiosmtpd on a socket bound to port 0: the system picks the port and the server names it
// on its first line, so no other program can take the port between a probe and the bind.
const char kServeMaildir[] = R"(
import asyncio, socket, sys
from aiosmtpd.handlers import Mailbox
from aiosmtpd.smtp import SMTP
sock = socket.socket()
sock.bind(("127.0.0.1", 0))
sock.listen(16)
loop = asyncio.new_event_loop()
asyncio.set_event_loop(loop)
handler = Mailbox(sys.argv[1])
loop.run_until_complete(loop.create_server(lambda: SMTP(handler), sock=sock))
print("PORT", sock.getsockname()[1], flush=True)
loop.run_forever()
)";

SmtpSink::SmtpSink()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    if (!startPython(*m_process,
                     {QStringLiteral("-c"), QString::fromUtf8(kServeMaildir),
                      m_dir.filePath(QStringLiteral("maildir"))},
                     &m_error))
        return;
    // Bounded, so a broken install fails instead of hanging.
    QByteArray output;
    const QDeadlineTimer deadline(20000);
    static const QRegularExpression portLine(QStringLiteral(R"(PORT (\d+))"));
    while (!deadline.hasExpired() && m_port == 0) {
        if (!m_process->waitForReadyRead(200) && m_process->state() != QProcess::Running) {
            m_error = QStringLiteral("aiosmtpd ended: ")
                + QString::fromLocal8Bit(output + m_process->readAll());
            return;
        }
        output += m_process->readAll();
        const auto m = portLine.match(QString::fromLocal8Bit(output));
        if (m.hasMatch())
            m_port = quint16(m.captured(1).toUInt());
    }
    if (m_port == 0) {
        m_error = QStringLiteral("aiosmtpd named no port: ") + QString::fromLocal8Bit(output);
        return;
    }
    // It listens before it names the port; the greeting shows that it also answers.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, m_port);
    if (probe.waitForConnected(5000) && probe.waitForReadyRead(5000)
        && probe.readLine().startsWith("220")) {
        probe.write("QUIT\r\n");
        probe.waitForBytesWritten(1000);
        m_running = true;
        return;
    }
    m_error = QStringLiteral("aiosmtpd does not answer on port %1").arg(m_port);
}

SmtpSink::~SmtpSink()
{
    if (m_process)
        stopProcess(*m_process);
}

QList<SmtpSink::Message> SmtpSink::messages() const
{
    // Maildir names carry a per-process counter "Q<n>" that orders the deliveries.
    const QDir newMail(m_dir.filePath(QStringLiteral("maildir/new")));
    QList<std::pair<qint64, QString>> files;
    static const QRegularExpression counter(QStringLiteral(R"(Q(\d+))"));
    for (const QString &name : newMail.entryList(QDir::Files)) {
        const auto m = counter.match(name);
        files.append({m.hasMatch() ? m.captured(1).toLongLong() : 0, name});
    }
    std::sort(files.begin(), files.end());
    QList<Message> out;
    for (const auto &[n, name] : files) {
        QFile f(newMail.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out.append(parse(f.readAll()));
    }
    return out;
}

SmtpSink::Message SmtpSink::parse(const QByteArray &raw)
{
    Message m;
    m.raw = raw;
    QByteArray text = raw;
    text.replace("\r\n", "\n");
    const qsizetype split = text.indexOf("\n\n");
    const QByteArray head = split < 0 ? text : text.left(split);
    QByteArray body = split < 0 ? QByteArray() : text.mid(split + 2);

    QString name;
    for (const QByteArray &line : head.split('\n')) {
        if ((line.startsWith(' ') || line.startsWith('\t')) && !name.isEmpty()) {
            m.headers[name] += u' ' + QString::fromUtf8(line.trimmed());
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        name = QString::fromLatin1(line.left(colon)).toLower();
        m.headers.insert(name, QString::fromUtf8(line.mid(colon + 1).trimmed()));
    }
    m.from = m.headers.value(QStringLiteral("x-mailfrom"));
    for (const QString &r :
         m.headers.value(QStringLiteral("x-rcptto")).split(u',', Qt::SkipEmptyParts))
        m.to.append(r.trimmed());
    m.subject = decodeHeader(m.headers.value(QStringLiteral("subject")));

    const QString encoding = m.headers.value(QStringLiteral("content-transfer-encoding")).toLower();
    if (encoding == u"base64")
        body = QByteArray::fromBase64(body);
    else if (encoding == u"quoted-printable")
        body = decodeQuotedPrintable(body);
    const bool utf8 =
        m.headers.value(QStringLiteral("content-type")).contains(u"utf-8", Qt::CaseInsensitive);
    m.body = utf8 ? QString::fromUtf8(body) : QString::fromLatin1(body);
    return m;
}

} // namespace testing_support
