#include "SmtpClient.h"

#include "MailMessage.h"
#include "platform/curl/CurlHandles.h"
#include "platform/net/HostPort.h"

#include "runtime/Strings.h"

#include <QFile>
#include <optional>

namespace platform {

struct SmtpClient::Curl
{
    CurlEasy handle;
    CurlUrl url;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QFile *source = nullptr; // the message file while it is sent
    const std::function<void(qint64, qint64)> *progress = nullptr;
    SmtpClient *owner = nullptr;

    static size_t discard(char *, size_t size, size_t count, void *) { return size * count; }
    static size_t read(char *data, size_t size, size_t count, void *user);
    static int transferInfo(void *user, curl_off_t, curl_off_t, curl_off_t ulTotal,
                            curl_off_t ulNow);
    static int debug(CURL *, curl_infotype type, char *data, size_t size, void *user);
};

size_t SmtpClient::Curl::read(char *data, size_t size, size_t count, void *user)
{
    auto *curl = static_cast<Curl *>(user);
    if (!curl->source)
        return 0;
    const qint64 got = curl->source->read(data, qint64(size * count));
    return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}

int SmtpClient::Curl::transferInfo(void *user, curl_off_t, curl_off_t, curl_off_t ulTotal,
                                   curl_off_t ulNow)
{
    auto *curl = static_cast<Curl *>(user);
    if (curl->progress && *curl->progress && ulTotal > 0)
        (*curl->progress)(qint64(ulNow), qint64(ulTotal));
    return 0;
}

// Only the server's refusals are taken; what the client sends (the login among it) is never
// looked at.
int SmtpClient::Curl::debug(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    if (type != CURLINFO_HEADER_IN)
        return 0;
    auto *curl = static_cast<Curl *>(user);
    for (QByteArray line : QByteArray(data, qsizetype(size)).split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() < 3)
            continue;
        bool number = false;
        const int code = line.left(3).toInt(&number);
        // The refusal explains the failure, not the goodbye that may follow it.
        if (!number || code < 400)
            continue;
        curl->owner->m_lastReplyCode = code;
        curl->owner->m_lastReplyText = QString::fromUtf8(line.mid(4)).simplified();
    }
    return 0;
}

SmtpClient::SmtpClient() = default;

SmtpClient::~SmtpClient() = default;

std::pair<QString, quint16> SmtpClient::endpoint(const QString &setting)
{
    const QString s = rt::trim(setting);
    const std::optional<HostPort> server = HostPort::parse(s);
    if (!server)
        return {s, 25};
    return {server->host, server->port.value_or(25)};
}

bool SmtpClient::isConnected() const
{
    return m_connected;
}

bool SmtpClient::connectionOpen() const
{
    curl_socket_t socket = CURL_SOCKET_BAD;
    return m_curl
        && curl_easy_getinfo(m_curl->handle.get(), CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK
        && socket != CURL_SOCKET_BAD;
}

int SmtpClient::fail(const QString &text)
{
    m_lastError = text;
    m_lastReplyCode = 0;
    m_lastReplyText.clear();
    return 1;
}

int SmtpClient::perform()
{
    m_lastError.clear();
    m_lastReplyCode = 0;
    m_lastReplyText.clear();
    m_curl->errorBuffer[0] = '\0';
    const CURLcode code = curl_easy_perform(m_curl->handle.get());
    if (code == CURLE_OK)
        return 0;
    m_lastError =
        QString::fromUtf8(m_curl->errorBuffer[0] ? m_curl->errorBuffer : curl_easy_strerror(code));
    return 1;
}

int SmtpClient::connect(const QString &server, const QString &login, const QString &password)
{
    // A new connection replaces any earlier one.
    m_curl.reset();
    m_connected = false;
    const auto [host, port] = endpoint(server);
    m_host = host;
    m_password = password;

    auto curl = std::make_unique<Curl>();
    curl->owner = this;
    curl->url.reset(curl_url());
    const QString urlHost = HostPort::isHost(host) ? HostPort {host, {}}.urlHost() : QString();
    if (urlHost.isEmpty() || !curl->url
        || curl_url_set(curl->url.get(), CURLUPART_SCHEME, "smtp", 0) != CURLUE_OK
        || curl_url_set(curl->url.get(), CURLUPART_HOST, urlHost.toUtf8().constData(), 0)
            != CURLUE_OK
        || curl_url_set(curl->url.get(), CURLUPART_PORT, QByteArray::number(port).constData(), 0)
            != CURLUE_OK)
        return fail(QStringLiteral("Servidor SMTP inválido: %1").arg(server));
    initialiseCurl();
    curl->handle.reset(curl_easy_init());
    if (!curl->handle)
        return fail(QStringLiteral("libcurl não iniciou"));

    CURL *h = curl->handle.get();
    curl_easy_setopt(h, CURLOPT_CURLU, curl->url.get());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeout);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, kReplyTimeout);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, kSendTimeout);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, curl->errorBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Curl::discard);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &Curl::read);
    curl_easy_setopt(h, CURLOPT_READDATA, curl.get());
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Curl::transferInfo);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, curl.get());
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &Curl::debug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, curl.get());
    if (!rt::trim(login).isEmpty()) {
        // libcurl copies both.
        curl_easy_setopt(h, CURLOPT_USERNAME, login.toUtf8().constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.toUtf8().constData());
    }
    // The greeting, the greeting of our own, the login and a NOOP: the connection then waits
    // in libcurl for the mail.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "NOOP");
    m_curl = std::move(curl);
    if (perform() != 0) {
        m_curl.reset();
        return 1;
    }
    m_connected = connectionOpen();
    return m_connected ? 0 : fail(QStringLiteral("o servidor fechou a ligação"));
}

int SmtpClient::sendFile(const QString &sender, const QStringList &recipients,
                         const QString &messageFile,
                         const std::function<void(qint64 done, qint64 total)> &progress)
{
    if (!m_connected)
        return fail(QStringLiteral("sem ligação ao servidor"));
    QFile source(messageFile);
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(messageFile, source.errorString()));
    CurlList rcpt;
    for (const QString &r : recipients) {
        // A recipient must never be dropped silently.
        if (!appendLine(rcpt, '<' + MailMessage::envelopeAddress(r).toUtf8() + '>'))
            return fail(QString::fromUtf8(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
    }
    if (!rcpt)
        return fail(QStringLiteral("Sem destinatários"));

    CURL *h = m_curl->handle.get();
    const QByteArray from = '<' + MailMessage::envelopeAddress(sender).toUtf8() + '>';
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(source.size()));
    m_curl->source = &source;
    m_curl->progress = &progress;
    const int result = perform();
    m_curl->source = nullptr;
    m_curl->progress = nullptr;
    // The list goes with this scope: libcurl must not keep it.
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, nullptr);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    m_connected = connectionOpen();
    return result;
}

int SmtpClient::disconnect()
{
    if (!m_connected) {
        m_curl.reset();
        return 0;
    }
    m_connected = false;
    curl_easy_setopt(m_curl->handle.get(), CURLOPT_CUSTOMREQUEST, "QUIT");
    const int result = perform();
    // The server closes its side after its answer; ours goes with the handle.
    m_curl.reset();
    return result;
}

QString SmtpClient::failureCause() const
{
    QString cause = m_lastReplyCode >= 400
        ? QString::number(m_lastReplyCode) + u' ' + m_lastReplyText
        : m_lastError;
    if (cause.isEmpty())
        cause = QStringLiteral("sem resposta do servidor");
    if (!m_host.isEmpty())
        cause += QStringLiteral(" (servidor %1)").arg(m_host);
    // A server may echo anything back; the password never goes further.
    if (!m_password.isEmpty())
        cause.replace(m_password, QStringLiteral("***"));
    return cause;
}

} // namespace platform
