/*
 * Sends one plain-text mail over SMTP through libcurl, with no message file. SendMail checks the
 * sender and the recipients, builds an smtp URL from the server host and request.port, and lists
 * each recipient for RCPT. It then has buildMessage encode the whole message in memory and streams
 * it to libcurl through readUpload. buildMessage writes CR LF headers (Date, From, To, Subject,
 * Message-ID, MIME) and a base64 UTF-8 body, passing header texts through oneLine and
 * encodedHeaderText. A failed transfer is sorted by classify into ConnectFailed or SendFailed, and
 * logText gives a result its log line.
 */
#include "platform/mail/MailSender.h"

#include "platform/curl/CurlHandles.h"
#include "platform/net/HostPort.h"

#include "runtime/Services.h"
#include "runtime/Strings.h"

#include <QLocale>
#include <QRegularExpression>

#include <cstring>

namespace platform {

namespace {

// A header value never carries a line end: that would let a text add headers of its own.
QString oneLine(const QString &s)
{
    QString out = s;
    out.replace(u'\r', u' ').replace(u'\n', u' ');
    return out;
}

// The address itself of "Name <address>", or the text as it is.
QString envelopeAddress(const QString &s)
{
    // Both searches take the last bracket, so "a <x@y> <z@w>" gives z@w; when the last '>' stands
    // before the last '<', close < open and the whole trimmed text is returned.
    const qsizetype open = s.lastIndexOf(u'<');
    const qsizetype close = s.lastIndexOf(u'>');
    if (open >= 0 && close > open)
        return rt::trim(s.mid(open + 1, close - open - 1));
    return rt::trim(s);
}

bool isPlainAscii(const QString &s)
{
    for (const QChar c : s) {
        // Control characters, including tab, and everything past '~', including all non-ASCII,
        // count as not plain, so any of them sends the whole text into encoded words.
        if (c.unicode() < 32 || c.unicode() > 126)
            return false;
    }
    return true;
}

// RFC 2047 encoded words of at most 39 bytes of UTF-8 each, cut between characters.
QByteArray encodedHeaderText(const QString &s)
{
    if (isPlainAscii(s))
        return s.toLatin1();
    QByteArray out;
    QByteArray chunk;
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        // Every word after the first goes on a folded continuation line, CR LF and a space, so one
        // long header never becomes one long line.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        qsizetype n = 1;
        // A surrogate pair is taken whole, so a chunk never splits the UTF-8 bytes of one
        // character; a high surrogate at the very end is taken alone.
        if (s.at(i).isHighSurrogate() && i + 1 < s.size())
            n = 2;
        const QByteArray piece = s.mid(i, n).toUtf8();
        // 39 bytes give 52 base64 characters, so with "=?UTF-8?B?" and "?=" each word is at most
        // 64 characters long.
        if (chunk.size() + piece.size() > 39)
            flush();
        chunk += piece;
        i += n - 1;
    }
    flush();
    return out;
}

QByteArray rfc5322Date(const QDateTime &now)
{
    const QLocale c = QLocale::c();
    // offsetFromUtc is in seconds; for example -12600 gives offset -210 and absolute 210, written
    // as "-0330".
    const int offset = now.offsetFromUtc() / 60;
    const int absolute = offset < 0 ? -offset : offset;
    return (c.toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss "))
            + (offset < 0 ? u'-' : u'+')
            + QStringLiteral("%1%2")
                  .arg(absolute / 60, 2, 10, QChar(u'0'))
                  .arg(absolute % 60, 2, 10, QChar(u'0')))
        .toLatin1();
}

struct Upload
{
    QByteArray data;
    qsizetype offset = 0;
};

// libcurl read callback: it copies at most size*count bytes from the current offset and moves the
// offset on. Once all the data has gone it returns 0, which libcurl takes as the end of the
// upload.
size_t readUpload(char *buffer, size_t size, size_t count, void *user)
{
    auto *upload = static_cast<Upload *>(user);
    const qsizetype left = upload->data.size() - upload->offset;
    const qsizetype n = std::min<qsizetype>(left, static_cast<qsizetype>(size * count));
    std::memcpy(buffer, upload->data.constData() + upload->offset, static_cast<size_t>(n));
    upload->offset += n;
    return static_cast<size_t>(n);
}

MailSender::Result classify(CURLcode code, CURL *curl)
{
    switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return MailSender::ConnectFailed;
    // CONNECT_TIME_T stays 0 while no connection was made, and also when getinfo fails. In that
    // case a timeout counts as a connect failure; after a connection it counts as a send failure.
    case CURLE_OPERATION_TIMEDOUT: {
        curl_off_t connected = 0;
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
        return connected == 0 ? MailSender::ConnectFailed : MailSender::SendFailed;
    }
    default:
        return MailSender::SendFailed;
    }
}

} // namespace

QStringList MailSender::splitRecipients(const QString &recipients)
{
    QStringList out;
    for (const QString &part : recipients.split(QRegularExpression(QStringLiteral("[;,]")))) {
        const QString address = rt::trim(oneLine(part));
        if (!address.isEmpty())
            out.append(address);
    }
    return out;
}

QString MailSender::logText(Result result)
{
    switch (result) {
    case Ok:
        return {};
    case NoSender:
        return QStringLiteral("SMTP - Tem que introduzir um email origem!.");
    case ConnectFailed:
        return QStringLiteral("SMTP - Não foi possível ligar ao servidor");
    case SendFailed:
        // SendFailed, and any value outside the cases, reaches the return below.
        break;
    }
    return QStringLiteral("SMTP - Não foi possível enviar o email.");
}

QByteArray MailSender::buildMessage(const MailRequest &request, const QDateTime &now,
                                    quint32 random1, quint32 random2)
{
    const QString from = rt::trim(oneLine(request.from));
    const QString address = envelopeAddress(from);
    const qsizetype at = address.lastIndexOf(u'@');
    const QString domain =
        at >= 0 && at + 1 < address.size() ? address.mid(at + 1) : QStringLiteral("localhost");
    // 16 hex digits, then a dot and the epoch seconds; random1 0x1a gives "0000001a" as its first
    // eight digits.
    const QByteArray id = QByteArray::number(random1, 16).rightJustified(8, '0')
        + QByteArray::number(random2, 16).rightJustified(8, '0') + '.'
        + QByteArray::number(now.toSecsSinceEpoch());

    QByteArray m;
    m += "Date: " + rfc5322Date(now) + "\r\n";
    m += "From: " + encodedHeaderText(from) + "\r\n";
    // The joined list is encoded as one text, so a single non-ASCII name puts every address of the
    // To header into encoded words.
    m += "To: " + encodedHeaderText(splitRecipients(request.recipients).join(QStringLiteral(", ")))
        + "\r\n";
    const QString subject = rt::trim(oneLine(request.subject));
    if (!subject.isEmpty())
        m += "Subject: " + encodedHeaderText(subject) + "\r\n";
    m += "Message-ID: <" + id + '@' + oneLine(domain).toUtf8() + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    // A body of blanks only is left out, as before.
    if (!rt::trim(request.body).isEmpty()) {
        const QByteArray encoded = request.body.toUtf8().toBase64();
        for (qsizetype i = 0; i < encoded.size(); i += 76)
            m += encoded.mid(i, 76) + "\r\n";
    }
    return m;
}

MailSender::Result MailSender::SendMail(const MailRequest &request, QString *detail)
{
    QString dummy;
    // why refers either to the caller's string or to a local one, so every path can set it without
    // a null check. Clearing it first leaves it empty on Ok.
    QString &why = detail ? *detail : dummy;
    why.clear();
    // Only the envelope address is checked, so "Name <>" counts as no sender.
    const QString sender = envelopeAddress(oneLine(request.from));
    if (sender.isEmpty()) {
        why = logText(NoSender);
        return NoSender;
    }
    const QStringList recipients = splitRecipients(request.recipients);
    if (recipients.isEmpty()) {
        why = QStringLiteral("Sem destinatários");
        return SendFailed;
    }

    const CurlUrl url(curl_url());
    // The server is a host alone: its port comes apart, in request.port.
    const QString server = rt::trim(request.server);
    // A server text that HostPort::isHost rejects leaves host empty, so it fails as ConnectFailed
    // before any connection is tried.
    const QString host = HostPort::isHost(server) ? HostPort {server, {}}.urlHost() : QString();
    if (host.isEmpty() || !url || curl_url_set(url.get(), CURLUPART_SCHEME, "smtp", 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_HOST, host.toUtf8().constData(), 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_PORT, QByteArray::number(request.port).constData(), 0)
            != CURLUE_OK) {
        why = QStringLiteral("Servidor SMTP inválido: %1").arg(request.server);
        return ConnectFailed;
    }

    CurlList rcpt;
    for (const QString &r : recipients) {
        // A recipient must never be dropped silently.
        if (!appendLine(rcpt, '<' + envelopeAddress(r).toUtf8() + '>')) {
            why = QString::fromUtf8(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
            return SendFailed;
        }
    }
    initialiseCurl();
    const CurlEasy curl(curl_easy_init());
    if (!curl) {
        why = QStringLiteral("libcurl não iniciou");
        return ConnectFailed;
    }
    const quint32 random1 = rt::random().next32();
    const quint32 random2 = rt::random().next32();
    // The clock and the random source are read once per send; the upload starts at offset 0.
    Upload upload {buildMessage(request, rt::clock().now(), random1, random2), 0};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray mailFrom = '<' + sender.toUtf8() + '>';
    const QByteArray login = request.login.toUtf8();
    const QByteArray password = request.password.toUtf8();

    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_CURLU, url.get());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &readUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.data.size()));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    // Timeouts then raise no signals, which matters in a threaded program.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // An unattended site must not hang on a dead mail server.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // The whole transfer, connecting included, is cut off after 120 seconds; the connect alone
    // after 30.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 120L);
    if (!rt::trim(request.login).isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, login.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK)
        return Ok;
    // libcurl's detailed text is preferred; when the buffer stayed empty, the generic text of the
    // code is used.
    why = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    return classify(code, c);
}

} // namespace platform
