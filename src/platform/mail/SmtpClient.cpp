/*
 * Runs one SMTP conversation through a single libcurl easy handle kept in a Curl record. connect
 * builds the handle and runs a NOOP so that the greeting and the login happen; sendFile then
 * reuses that handle for MAIL, RCPT and DATA, and disconnect sends QUIT and drops the handle.
 * Every step goes through perform, which clears the failure state kept in the client before
 * libcurl runs. While libcurl works, debug() notes each command sent and header() copies each
 * refusal, together with that command, into the client. causeInWords and failureCause later turn
 * that state into a line; the calls come in the order connect, sendFile while connected, then
 * disconnect.
 */
#include "SmtpClient.h"

#include "MailMessage.h"
#include "platform/curl/CurlHandles.h"
#include "platform/curl/FailureCause.h"
#include "platform/curl/ServerReply.h"
#include "platform/net/HostPort.h"

#include "runtime/Strings.h"

#include <QFile>
#include <optional>

namespace platform {

// libcurl is given this record's address as user data for every callback, so it lives on the heap
// and stays put for as long as the handle does.
struct SmtpClient::Curl
{
    CurlEasy handle;
    CurlUrl url;
    // libcurl writes its detailed error text here during a transfer; perform empties it before
    // each run so that an earlier step's text is never reported.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QFile *source = nullptr; // the message file while it is sent
    // Points at sendFile's caller's function only while that call's perform runs; it is null
    // otherwise.
    const std::function<void(qint64, qint64)> *progress = nullptr;
    SmtpClient *owner = nullptr;
    ServerReply reply; // the reply being read

    // Server data is swallowed; returning the full count keeps libcurl from treating the write as
    // a failure.
    static size_t discard(char *, size_t size, size_t count, void *) { return size * count; }
    static size_t read(char *data, size_t size, size_t count, void *user);
    static int transferInfo(void *user, curl_off_t, curl_off_t, curl_off_t ulTotal,
                            curl_off_t ulNow);
    static size_t header(char *data, size_t size, size_t count, void *user);
    static int debug(CURL *, curl_infotype type, char *data, size_t size, void *user);
};

// Feeds the message file to libcurl; with no file set, 0 ends the upload at once, and a read error
// aborts it, so perform fails.
size_t SmtpClient::Curl::read(char *data, size_t size, size_t count, void *user)
{
    auto *curl = static_cast<Curl *>(user);
    if (!curl->source)
        return 0;
    const qint64 got = curl->source->read(data, qint64(size * count));
    return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}

// Reports upload bytes only, and only once a total is known, so the NOOP and QUIT steps call
// nothing; returning 0 lets the transfer go on.
int SmtpClient::Curl::transferInfo(void *user, curl_off_t, curl_off_t, curl_off_t ulTotal,
                                   curl_off_t ulNow)
{
    auto *curl = static_cast<Curl *>(user);
    if (curl->progress && *curl->progress && ulTotal > 0)
        (*curl->progress)(qint64(ulNow), qint64(ulTotal));
    return 0;
}

// Each line of the server's replies, with its length. A refusal is taken whole (bounded), with
// the command it answers: the refusal explains the failure, not the goodbye that may follow it.
size_t SmtpClient::Curl::header(char *data, size_t size, size_t count, void *user)
{
    auto *curl = static_cast<Curl *>(user);
    // Only a reply that take() accepts and that carries a code of 400 or more is recorded; every
    // line is still consumed in full, because a short count would make libcurl stop.
    if (!curl->reply.take(data, size * count) || curl->reply.code() < 400)
        return size * count;
    SmtpClient &owner = *curl->owner;
    owner.m_lastReplyCode = curl->reply.code();
    owner.m_lastReplyText = QString::fromUtf8(curl->reply.text()).simplified();
    // What the refusal answers: the command sent last before it.
    owner.m_refusedCommand = owner.m_sentCommand;
    owner.m_refusedAddress = owner.m_sentAddress;
    return size * count;
}

// Of what the client sends, only the name of a command of a fixed list, and the address of MAIL
// and RCPT, so that a refusal tells what it refused; the login never leaves libcurl. The
// server's replies, which libcurl also passes here, are read by header() alone.
int SmtpClient::Curl::debug(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    // Only lines the client sent are passed on; the return of 0 is what libcurl expects from this
    // callback.
    if (type == CURLINFO_HEADER_OUT)
        static_cast<Curl *>(user)->owner->noteCommand(ServerReply::lineOf(data, size));
    return 0;
}

SmtpClient::SmtpClient() = default;

SmtpClient::~SmtpClient() = default;

// For example "mail.x:587" gives ("mail.x", 587), "mail.x" gives ("mail.x", 25), and a bare "::1"
// gives ("::1", 25); "[::1]:2525" keeps its brackets in the host.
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

// libcurl reports CURL_SOCKET_BAD once it holds no open connection, for example after the server
// hung up.
bool SmtpClient::connectionOpen() const
{
    curl_socket_t socket = CURL_SOCKET_BAD;
    return m_curl
        && curl_easy_getinfo(m_curl->handle.get(), CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK
        && socket != CURL_SOCKET_BAD;
}

// A line whose first word is not in the list, such as a continuation of the login, leaves the
// previous command noted. Each listed command clears the address, which only MAIL and RCPT set
// from between "<" and ">": "MAIL FROM:<a@b>" gives "MAIL" and "a@b".
void SmtpClient::noteCommand(const QByteArray &line)
{
    static const QList<QByteArray> kCommands {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL",
                                              "RCPT", "DATA", "QUIT",     "NOOP", "RSET"};
    const qsizetype space = line.indexOf(' ');
    const QByteArray verb = (space < 0 ? line : line.left(space)).trimmed().toUpper();
    if (!kCommands.contains(verb))
        return;
    m_sentCommand = QString::fromLatin1(verb);
    m_sentAddress.clear();
    const qsizetype open = line.indexOf('<');
    const qsizetype close = line.indexOf('>', open + 1);
    if ((verb == "MAIL" || verb == "RCPT") && open >= 0 && close > open)
        m_sentAddress = QString::fromUtf8(line.mid(open + 1, close - open - 1));
}

// Clears the libcurl and server fields, so causeInWords returns the given cause and failureCause
// shows the given technical text; the 1 matches perform's failure.
int SmtpClient::fail(const QString &cause, const QString &technical)
{
    m_lastCause = cause;
    m_lastError = technical;
    m_lastCurlCode = CURLE_OK;
    m_lastOsErrno = 0;
    m_lastReplyCode = 0;
    m_lastReplyText.clear();
    return 1;
}

// Clears every field of the last step first, so the cause reported always belongs to this step,
// and the reply reader starts afresh.
int SmtpClient::perform()
{
    m_lastCause.clear();
    m_lastError.clear();
    m_sentCommand.clear();
    m_sentAddress.clear();
    m_refusedCommand.clear();
    m_refusedAddress.clear();
    m_lastReplyCode = 0;
    m_lastReplyText.clear();
    m_curl->reply.clear();
    m_curl->errorBuffer[0] = '\0';
    const CURLcode code = curl_easy_perform(m_curl->handle.get());
    m_lastCurlCode = code;
    if (code == CURLE_OK)
        return 0;
    // The operating system's error is read only on failure, for FailureCause::ofNetwork.
    m_lastOsErrno = 0;
    curl_easy_getinfo(m_curl->handle.get(), CURLINFO_OS_ERRNO, &m_lastOsErrno);
    // The detailed text from the buffer is preferred; the generic text of the code is used only
    // when the buffer stayed empty.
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
    m_server = rt::trim(server);
    m_password = password;

    auto curl = std::make_unique<Curl>();
    curl->owner = this;
    curl->url.reset(curl_url());
    // A server text that endpoint passed on unparsed fails isHost, gives an empty host here and is
    // refused by name.
    const QString urlHost = HostPort::isHost(host) ? HostPort {host, {}}.urlHost() : QString();
    if (urlHost.isEmpty() || !curl->url
        || curl_url_set(curl->url.get(), CURLUPART_SCHEME, "smtp", 0) != CURLUE_OK
        || curl_url_set(curl->url.get(), CURLUPART_HOST, urlHost.toUtf8().constData(), 0)
            != CURLUE_OK
        || curl_url_set(curl->url.get(), CURLUPART_PORT, QByteArray::number(port).constData(), 0)
            != CURLUE_OK)
        return fail(QStringLiteral("O nome do servidor de email não é válido"));
    initialiseCurl();
    curl->handle.reset(curl_easy_init());
    if (!curl->handle)
        return fail(QStringLiteral("Não foi possível iniciar o envio"),
                    QStringLiteral("curl_easy_init"));

    CURL *h = curl->handle.get();
    // The handle reads its URL from the record's CURLU, so the URL object has to stay alive
    // alongside the handle.
    curl_easy_setopt(h, CURLOPT_CURLU, curl->url.get());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp");
    // Keeps libcurl's timeouts from relying on signals, since the client may run on any thread.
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
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Curl::header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, curl.get());
    // libcurl calls the debug function only with verbose output turned on, so noteCommand depends
    // on this option.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &Curl::debug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, curl.get());
    // A blank login sets no credentials, so libcurl skips the login.
    if (!rt::trim(login).isEmpty()) {
        // libcurl copies both.
        curl_easy_setopt(h, CURLOPT_USERNAME, login.toUtf8().constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.toUtf8().constData());
    }
    // The greeting, the greeting of our own, the login and a NOOP: the connection then waits
    // in libcurl for the mail.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "NOOP");
    // perform works on m_curl, so the record is installed first; the failure fields are members of
    // the client, so they survive the reset on failure.
    m_curl = std::move(curl);
    if (perform() != 0) {
        m_curl.reset();
        return 1;
    }
    // A server that closed the connection after the NOOP leaves nothing to send the mail on, so
    // connect fails.
    m_connected = connectionOpen();
    return m_connected ? 0 : fail(QStringLiteral("O servidor de email fechou a ligação"));
}

int SmtpClient::sendFile(const QString &sender, const QStringList &recipients,
                         const QString &messageFile,
                         const std::function<void(qint64 done, qint64 total)> &progress)
{
    if (!m_connected)
        return fail(QStringLiteral("Não há ligação ao servidor de email"));
    // The file lives on this stack frame; the record points at it only for the duration of
    // perform.
    QFile source(messageFile);
    if (!source.open(QIODevice::ReadOnly))
        return fail(FailureCause::ofLocalFile(source.errorString()),
                    QStringLiteral("%1: %2").arg(messageFile, source.errorString()));
    CurlList rcpt;
    for (const QString &r : recipients) {
        // A recipient must never be dropped silently.
        if (!appendLine(rcpt, '<' + MailMessage::envelopeAddress(r).toUtf8() + '>'))
            return fail(QStringLiteral("Falta memória neste computador"),
                        QString::fromUtf8(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
    }
    // An empty recipient list leaves the list null.
    if (!rcpt)
        return fail(QStringLiteral("O email não tem destinatários"));

    CURL *h = m_curl->handle.get();
    const QByteArray from = '<' + MailMessage::envelopeAddress(sender).toUtf8() + '>';
    // Removing the NOOP lets perform run the mail transfer: MAIL, RCPT and DATA.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    // The size is what libcurl reports as the upload total, which becomes the progress total.
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(source.size()));
    m_curl->source = &source;
    m_curl->progress = &progress;
    const int result = perform();
    // Cleared so that no callback can reach the file or the caller's function after this frame
    // ends.
    m_curl->source = nullptr;
    m_curl->progress = nullptr;
    // The list goes with this scope: libcurl must not keep it.
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, nullptr);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    // The server may close the connection after a refusal; a later sendFile then fails as not
    // connected.
    m_connected = connectionOpen();
    return result;
}

int SmtpClient::disconnect()
{
    // Without a connection there is nothing to say; any handle left over is dropped and the result
    // is 0.
    if (!m_connected) {
        m_curl.reset();
        return 0;
    }
    // Cleared before QUIT, so the client counts as disconnected even when QUIT fails.
    m_connected = false;
    curl_easy_setopt(m_curl->handle.get(), CURLOPT_CUSTOMREQUEST, "QUIT");
    const int result = perform();
    // The server closes its side after its answer; ours goes with the handle.
    m_curl.reset();
    return result;
}

QString SmtpClient::causeInWords() const
{
    // The order is fixed: a local cause first, then the server's refusal, then the network error,
    // then a general line.
    if (!m_lastCause.isEmpty())
        return m_lastCause;
    const int reply = m_lastReplyCode;
    if (reply >= 400) {
        const QString &command = m_refusedCommand;
        // A 421 reply is matched before the command is looked at.
        if (reply == 421)
            return QStringLiteral("O servidor de email não está disponível de momento");
        // A 530 reply to AUTH falls through to the next check, which names the login as refused.
        if (reply == 530 && command != QLatin1String("AUTH"))
            return QStringLiteral("O servidor de email exige utilizador e password");
        if (reply == 534 || reply == 535 || reply == 538 || command == QLatin1String("AUTH"))
            return QStringLiteral("O servidor de email recusou o utilizador ou a password");
        // trimmed() drops the trailing blank when no address was noted.
        if (command == QLatin1String("MAIL"))
            return QStringLiteral("O servidor de email recusou a conta de origem %1")
                .arg(m_refusedAddress)
                .trimmed();
        if (command == QLatin1String("RCPT"))
            return QStringLiteral("O servidor de email recusou o destinatário %1")
                .arg(m_refusedAddress)
                .trimmed();
        if (command == QLatin1String("DATA"))
            return reply == 452 || reply == 552
                ? QStringLiteral("O servidor de email não tem espaço para a mensagem")
                : QStringLiteral("O servidor de email recusou a mensagem");
        if (command == QLatin1String("STARTTLS"))
            return QStringLiteral("A ligação segura (TLS) ao servidor falhou");
        // An empty command means the refusal came before any command was sent, which is at the
        // greeting.
        if (command.isEmpty() || command == QLatin1String("EHLO")
            || command == QLatin1String("HELO"))
            return QStringLiteral("O servidor de email recusou a ligação");
        if (command == QLatin1String("QUIT"))
            return QStringLiteral("O servidor de email respondeu com um erro ao fim da ligação");
        return QStringLiteral("O servidor de email recusou o pedido");
    }
    if (const QString network = FailureCause::ofNetwork(m_lastCurlCode, m_lastOsErrno);
        !network.isEmpty())
        return network;
    return QStringLiteral("O envio do email falhou");
}

QString SmtpClient::failureCause() const
{
    // For a refusal the technical text is the code and the server's text, for example "550 no such
    // user"; otherwise it is libcurl's text or the text given to fail().
    const QString technical = m_lastReplyCode >= 400
        ? QString::number(m_lastReplyCode) + u' ' + m_lastReplyText
        : m_lastError;
    return FailureCause::line(causeInWords(), m_server, technical, m_password);
}

} // namespace platform
