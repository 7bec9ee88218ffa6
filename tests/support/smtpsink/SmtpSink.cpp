/*
 * Runs aiosmtpd as a child process that stores each accepted mail in a maildir inside a private
 * temporary folder, and reads those mails back as parsed Messages. The constructor sets m_running
 * only after three steps succeed: the interpreter starts, the port is read from its output, and a
 * probe is greeted with 220. messages() orders the maildir files, and parse() splits each one into
 * headers, decoded body and attachments. It uses splitPart, decodedBody, textOf and parameter, and
 * decodeHeader handles encoded words.
 */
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

// Handles "=" plus LF as a soft line break that is dropped, and "=" plus two hex digits as one
// byte, so "ab=\ncd=3D" becomes "ab" "cd" "=". Every other byte is copied.
QByteArray decodeQuotedPrintable(const QByteArray &in)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        // Skips the "=" here and the LF through the loop's own increment.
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
    // On any early return m_running stays false and m_error names the step that failed.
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
    // Output arrives in pieces, so it is accumulated and matched again each round until "PORT n"
    // appears or 20 seconds pass.
    while (!deadline.hasExpired() && m_port == 0) {
        // A 200 ms wait with no data is fine while the process runs. Once it has exited, its
        // output so far is the only clue.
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
    // Each wait is bounded to 5 seconds. The QUIT only ends this probe session politely; the sink
    // keeps listening.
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
    // Compared as numbers, so Q2 comes before Q10, which a string sort would reverse. Files
    // without a counter get 0 and come first, and equal counters fall back to the name.
    static const QRegularExpression counter(QStringLiteral(R"(Q(\d+))"));
    for (const QString &name : newMail.entryList(QDir::Files)) {
        const auto m = counter.match(name);
        files.append({m.hasMatch() ? m.captured(1).toLongLong() : 0, name});
    }
    std::sort(files.begin(), files.end());
    QList<Message> out;
    for (const auto &[n, name] : files) {
        QFile f(newMail.filePath(name));
        // A file that cannot be opened is left out rather than reported.
        if (f.open(QIODevice::ReadOnly))
            out.append(parse(f.readAll()));
    }
    return out;
}

namespace {

// A part's headers (names in lower case, folded lines joined) and its body, LF line ends.
std::pair<QMap<QString, QString>, QByteArray> splitPart(const QByteArray &text)
{
    // A text starting with a blank line has no headers and its body begins after that LF. A text
    // with no blank line is all headers with an empty body.
    const qsizetype split = text.startsWith('\n') ? 0 : text.indexOf("\n\n");
    const QByteArray head = split < 0 ? text : text.left(split);
    const QByteArray body = split < 0 ? QByteArray() : text.mid(split + (split == 0 ? 1 : 2));
    QMap<QString, QString> headers;
    QString name;
    for (const QByteArray &line : head.split('\n')) {
        // A continuation line is joined to the header before it with one space. One that comes
        // before any header is dropped.
        if ((line.startsWith(' ') || line.startsWith('\t')) && !name.isEmpty()) {
            headers[name] += u' ' + QString::fromUtf8(line.trimmed());
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // Lines without a name before the colon are skipped. A repeated header name keeps only its
        // last value.
        if (colon <= 0)
            continue;
        name = QString::fromLatin1(line.left(colon)).toLower();
        headers.insert(name, QString::fromUtf8(line.mid(colon + 1).trimmed()));
    }
    return {headers, body};
}

QByteArray decodedBody(const QMap<QString, QString> &headers, const QByteArray &body)
{
    const QString encoding = headers.value(QStringLiteral("content-transfer-encoding")).toLower();
    // Only base64 and quoted-printable are decoded, in any letter case. Anything else, or no
    // header, returns the bytes untouched.
    if (encoding == u"base64")
        return QByteArray::fromBase64(body);
    if (encoding == u"quoted-printable")
        return decodeQuotedPrintable(body);
    return body;
}

QString textOf(const QMap<QString, QString> &headers, const QByteArray &bytes)
{
    // Any mention of utf-8 in the content type selects UTF-8, and everything else is read as
    // Latin-1.
    const bool utf8 =
        headers.value(QStringLiteral("content-type")).contains(u"utf-8", Qt::CaseInsensitive);
    return utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

// A parameter of a header value: name="value", name=value or name*=UTF-8''percent-encoded.
QString parameter(const QString &value, const QString &name)
{
    // The RFC 2231 form is tried first, so filename*=UTF-8''rel%C3%B3rio.pdf gives "relório.pdf"
    // even when a plain filename is also present.
    const QRegularExpression extended(QRegularExpression::escape(name)
                                          + QStringLiteral(R"(\*=UTF-8''([^;\s]*))"),
                                      QRegularExpression::CaseInsensitiveOption);
    if (const auto m = extended.match(value); m.hasMatch())
        return QString::fromUtf8(QByteArray::fromPercentEncoding(m.captured(1).toLatin1()));
    const QRegularExpression plain(QRegularExpression::escape(name)
                                       + QStringLiteral(R"re(=(?:"([^"]*)"|([^;\s]*)))re"),
                                   QRegularExpression::CaseInsensitiveOption);
    const auto m = plain.match(value);
    // A quoted value is returned without its quotes. An empty quoted value falls back to the bare
    // capture, which is also empty.
    return !m.hasMatch() ? QString() : m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
}

} // namespace

SmtpSink::Message SmtpSink::parse(const QByteArray &raw)
{
    Message m;
    m.raw = raw;
    QByteArray text = raw;
    // Stored mail may use CRLF. Working on LF alone lets every later split look for "\n\n" and
    // '\n'.
    text.replace("\r\n", "\n");
    const auto [headers, body] = splitPart(text);
    m.headers = headers;
    m.from = m.headers.value(QStringLiteral("x-mailfrom"));
    // The envelope sender and recipients come from the X-MailFrom and X-RcptTo headers written
    // into the stored file, with recipients split on commas and trimmed.
    for (const QString &r :
         m.headers.value(QStringLiteral("x-rcptto")).split(u',', Qt::SkipEmptyParts))
        m.to.append(r.trimmed());
    m.subject = decodeHeader(m.headers.value(QStringLiteral("subject")));

    const QString type = m.headers.value(QStringLiteral("content-type"));
    if (!type.startsWith(u"multipart/", Qt::CaseInsensitive)) {
        m.body = textOf(m.headers, decodedBody(m.headers, body));
        return m;
    }
    // The text part is the body; every part given as an attachment is one.
    const QByteArray delimiter = "--" + parameter(type, QStringLiteral("boundary")).toUtf8();
    const QList<QByteArray> lines = body.split('\n');
    QList<QByteArray> parts;
    bool inPart = false;
    for (const QByteArray &line : lines) {
        // Only whole lines equal to the delimiter count. The closing "--" form ends the current
        // part, and text before the first delimiter or after the closing one is ignored.
        if (line == delimiter || line == delimiter + "--") {
            inPart = line == delimiter;
            if (inPart)
                parts.append(QByteArray());
            continue;
        }
        if (inPart)
            parts.last() += line + '\n';
    }
    for (const QByteArray &part : parts) {
        const auto [partHeaders, partBody] = splitPart(part);
        const QByteArray bytes = decodedBody(partHeaders, partBody);
        const QString disposition = partHeaders.value(QStringLiteral("content-disposition"));
        // Attachments keep their order in the mail. Among the other parts, the first that yields
        // non-empty text becomes the body.
        if (disposition.startsWith(u"attachment", Qt::CaseInsensitive))
            m.attachments.append(
                std::pair(parameter(disposition, QStringLiteral("filename")), bytes));
        else if (m.body.isEmpty())
            m.body = textOf(partHeaders, bytes);
    }
    return m;
}

QString SmtpSink::decodeHeader(const QString &value)
{
    // The optional trailing group swallows white space only when another encoded word follows, so
    // "=?utf-8?Q?a?= =?utf-8?Q?b?=" decodes to "ab" while text between words is kept.
    static const QRegularExpression word(
        QStringLiteral(R"(=\?([^?]+)\?([BbQq])\?([^?]*)\?=(\s+(?==\?))?)"));
    QString out;
    qsizetype last = 0;
    auto it = word.globalMatch(value);
    while (it.hasNext()) {
        const auto m = it.next();
        out += value.mid(last, m.capturedStart() - last);
        const QByteArray text = m.captured(3).toLatin1();
        // In Q words "_" stands for a space before the hex escapes are decoded, so
        // "=?utf-8?Q?Ol=C3=A1_mundo?=" gives "Olá mundo".
        const QByteArray bytes = m.captured(2).toUpper() == u"B"
            ? QByteArray::fromBase64(text)
            : decodeQuotedPrintable(QByteArray(text).replace('_', ' '));
        // Only a utf-8 charset is honoured. Any other charset is read as Latin-1.
        out += m.captured(1).compare(u"utf-8", Qt::CaseInsensitive) == 0
            ? QString::fromUtf8(bytes)
            : QString::fromLatin1(bytes);
        last = m.capturedEnd();
    }
    return out + value.mid(last);
}

} // namespace testing_support
