#include "FtpSession.h"

#include "platform/curl/CurlHandles.h"
#include "platform/curl/FailureCause.h"
#include "platform/net/HostPort.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <sys/select.h>
#include <sys/socket.h>
#include <utility>

namespace platform {

namespace {

bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

// "name", "name:port", "[v6]" or "[v6]:port" to the authority of a URL; empty when invalid.
QString authorityFor(const QString &hostText)
{
    const std::optional<HostPort> hostPort = HostPort::parse(hostText.trimmed());
    return hostPort ? hostPort->authority(21) : QString();
}

// The commands whose preliminary reply (1xx) opens a data transfer; to any other a 1xx is
// a reply that is not final.
bool isTransferVerb(const QByteArray &verb)
{
    for (const char *transfer : {"RETR", "STOR", "APPE", "STOU", "LIST", "NLST", "MLSD"}) {
        if (verb == transfer)
            return true;
    }
    return false;
}

// The command word at the start of a command line, in capitals; at most a few letters.
QByteArray verbOf(const char *line, size_t size)
{
    QByteArray verb;
    for (size_t i = 0; i < size && i < 8 && line[i] != ' ' && line[i] != '\r' && line[i] != '\n';
         ++i)
        verb += char(line[i] >= 'a' && line[i] <= 'z' ? line[i] - 'a' + 'A' : line[i]);
    return verb;
}

QString firstLetterSmall(const QString &text)
{
    return text.isEmpty() ? text : text.front().toLower() + text.mid(1);
}

bool isConnectionFailure(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_LOGIN_DENIED:
        return true;
    default:
        return false;
    }
}

// What a failure of the session means, in the operator's words, from the operation's result,
// the server's reply and the network's error.
QString inWords(int result, int reply, long osErrno, const QString &error, const QByteArray &verb)
{
    switch (result) {
    case FtpSession::NotConnected:
        return QStringLiteral("Não há ligação ao servidor");
    case FtpSession::InvalidHost:
        return QStringLiteral("O nome do servidor não é válido");
    case FtpSession::InvalidName:
        return QStringLiteral("O nome do ficheiro ou da pasta não é válido");
    case FtpSession::LocalFileError:
        return FailureCause::ofLocalFile(error);
    case FtpSession::SizeMismatch:
        return QStringLiteral("O ficheiro no servidor não ficou com o tamanho enviado");
    case CURLE_WRITE_ERROR:
        return QStringLiteral("Não foi possível gravar neste computador o ficheiro recebido");
    default:
        break;
    }
    // A command answered with a reply of another class than its own (a preliminary one, or
    // "350" to what should have been done).
    if (reply > 0 && reply < 400
        && (result == CURLE_QUOTE_ERROR || result == CURLE_WEIRD_SERVER_REPLY))
        return QStringLiteral("O servidor deu uma resposta que não se esperava");
    const bool permission =
        error.contains(QLatin1String("ermission")) || error.contains(QLatin1String("rivilege"));
    switch (reply) {
    case 530:
        return QStringLiteral("O servidor recusou o utilizador ou a password");
    case 421:
        return QStringLiteral("O servidor não aceita ligações de momento");
    case 452:
    case 552:
        return QStringLiteral("O servidor não tem espaço em disco");
    case 425:
    case 426:
        return QStringLiteral("A ligação de dados ao servidor falhou");
    case 450:
        return QStringLiteral("O ficheiro está ocupado ou indisponível no servidor");
    case 553:
        return QStringLiteral("O servidor recusou o nome do ficheiro");
    default:
        break;
    }
    if (reply == 550 || reply == 532) {
        if (permission)
            return QStringLiteral("O servidor recusou o acesso (sem permissão)");
        switch (result) {
        case CURLE_REMOTE_ACCESS_DENIED: // the folder change
            return QStringLiteral("A pasta não existe no servidor, ou o acesso foi recusado");
        case CURLE_UPLOAD_FAILED:
            return QStringLiteral("O servidor recusou gravar o ficheiro (sem permissão)");
        case CURLE_REMOTE_FILE_NOT_FOUND:
            return QStringLiteral("O ficheiro não existe no servidor");
        default:
            return QStringLiteral("O ficheiro não existe no servidor, ou o acesso foi recusado");
        }
    }
    if (result == CURLE_REMOTE_FILE_NOT_FOUND)
        return QStringLiteral("O ficheiro não existe no servidor");
    if (result == CURLE_FTP_COULDNT_SET_TYPE || verb == "TYPE")
        return QStringLiteral("O servidor recusou o modo de transferência pedido");
    if (result == CURLE_FTP_CANT_GET_HOST || result == CURLE_FTP_WEIRD_PASV_REPLY
        || result == CURLE_FTP_WEIRD_227_FORMAT || result == CURLE_FTP_ACCEPT_FAILED)
        return QStringLiteral("A ligação de dados ao servidor falhou");
    if (const QString network = FailureCause::ofNetwork(CURLcode(result), osErrno);
        !network.isEmpty())
        return network;
    if (reply >= 500)
        return QStringLiteral("O servidor recusou o pedido");
    if (reply >= 400)
        return QStringLiteral("O servidor não pôde atender o pedido de momento");
    return QStringLiteral("A operação no servidor FTP falhou");
}

} // namespace

struct FtpSession::Curl
{
    // The multi handle keeps the connection between operations; it goes first, so that it
    // says goodbye to the server before the easy handle is cleaned up.
    CurlEasy handle;
    CurlMulti multi;
    CurlList preQuote; // the commands of a folder operation
    CurlList postQuote; // the commands after a transfer
    // The control connection the last operation left open; CURL_SOCKET_BAD when none.
    curl_socket_t controlSocket = CURL_SOCKET_BAD;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QIODevice *source = nullptr; // file being uploaded
    QIODevice *sink = nullptr; // file being downloaded; a listing when null
    bool uploading = false;

    CURLcode run(const std::atomic<bool> &cancel);

    static size_t write(char *data, size_t size, size_t count, void *user);
    static size_t read(char *data, size_t size, size_t count, void *user);
    static int progress(void *user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                        curl_off_t ulNow);
    static size_t header(char *data, size_t size, size_t count, void *user);
    static int debug(CURL *handle, curl_infotype type, char *data, size_t size, void *user);
};

size_t FtpSession::Curl::write(char *data, size_t size, size_t count, void *user)
{
    auto *session = static_cast<FtpSession *>(user);
    const size_t bytes = size * count;
    if (session->m_cancel || session->m_handlerError)
        return 0;
    if (QIODevice *sink = session->m_curl->sink)
        return sink->write(data, qint64(bytes)) == qint64(bytes) ? bytes : 0;
    // A question about a file (NOBODY) writes what it learnt here as well, as header lines.
    if (!session->m_inListing)
        return bytes;
    try {
        return session->takeListing(data, bytes) ? bytes : 0;
    } catch (...) {
        session->m_handlerError = std::current_exception();
        return 0;
    }
}

size_t FtpSession::Curl::read(char *data, size_t size, size_t count, void *user)
{
    auto *session = static_cast<FtpSession *>(user);
    if (session->m_cancel || session->m_handlerError)
        return CURL_READFUNC_ABORT;
    const qint64 got = session->m_curl->source->read(data, qint64(size * count));
    return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}

int FtpSession::Curl::progress(void *user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                               curl_off_t ulNow)
{
    auto *session = static_cast<FtpSession *>(user);
    // libcurl calls this while it waits on anything, several times a second.
    session->m_bytesMoved = dlNow + ulNow;
    if (!session->m_cancel && session->pastDeadline(session->m_bytesMoved))
        session->m_pastDeadline = true;
    if (session->m_inListing && session->m_listingTimer.elapsed() > session->m_pace.listingMs)
        session->m_cut = Cut::Time;
    // A handler's exception must not cross libcurl: it ends the transfer and is thrown again
    // when libcurl has returned.
    if (session->m_inTransfer && !session->m_handlerError) {
        try {
            if (session->m_curl->uploading)
                session->noteProgress(ulNow, ulTotal);
            else
                session->noteProgress(dlNow, dlTotal);
        } catch (...) {
            session->m_handlerError = std::current_exception();
        }
    }
    return session->m_cancel || session->m_handlerError || session->m_pastDeadline
            || session->m_cut != Cut::None
        ? 1
        : 0;
}

// Each line of the server's replies, with its length; libcurl also passes a few lines of its
// own here, which belong to no reply. What the client sends (the PASS line among it) never
// comes here. A reply that must stop the operation ends it here, before libcurl sends
// anything more.
size_t FtpSession::Curl::header(char *data, size_t size, size_t count, void *user)
{
    auto *session = static_cast<FtpSession *>(user);
    try {
        if (!session->takeReplyLine(data, size * count))
            return 0;
    } catch (...) {
        if (!session->m_handlerError)
            session->m_handlerError = std::current_exception();
        return 0;
    }
    return size * count;
}

// libcurl's trace (CURLOPT_VERBOSE): only the commands it sends are read, each as it goes, so
// that every reply is known for the command it answers. The PASS line passes here too; only
// its command word is kept.
int FtpSession::Curl::debug(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    if (type == CURLINFO_HEADER_OUT)
        static_cast<FtpSession *>(user)->takeCommandSent(data, size);
    return 0;
}

CURLcode FtpSession::Curl::run(const std::atomic<bool> &cancel)
{
    CURLM *m = multi.get();
    CURL *e = handle.get();
    if (curl_multi_add_handle(m, e) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    int running = 1;
    int idleRounds = 0;
    while (running) {
        // Taking the handle out in the middle ends the transfer and drops its connection.
        if (cancel) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl_multi_perform(m, &running) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
        if (!running)
            break;
        long wait = -1;
        curl_multi_timeout(m, &wait);
        // Short enough for a cancel to be seen soon, whatever libcurl waits for.
        if (wait < 0 || wait > 200)
            wait = 200;
        // After a passive-mode reply libcurl (7.88) has the data connection still to open but
        // waits on no socket and sets no timer for it, so its own blocking loop sleeps a whole
        // second there. With nothing to wait on, go on at once (briefly pausing if that
        // repeats, so that this never spins).
        fd_set readSet;
        fd_set writeSet;
        fd_set errorSet;
        FD_ZERO(&readSet);
        FD_ZERO(&writeSet);
        FD_ZERO(&errorSet);
        int maxFd = -1;
        curl_multi_fdset(m, &readSet, &writeSet, &errorSet, &maxFd);
        if (maxFd < 0)
            wait = std::min(wait, idleRounds++ < 3 ? 0L : 1L);
        else
            idleRounds = 0;
        if (wait > 0)
            curl_multi_poll(m, nullptr, 0, int(wait), nullptr);
    }
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == e)
            result = message->data.result;
    }
    // libcurl tells it only while the handle is in the multi handle.
    controlSocket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(e, CURLINFO_ACTIVESOCKET, &controlSocket) != CURLE_OK)
        controlSocket = CURL_SOCKET_BAD;
    curl_multi_remove_handle(m, e);
    return result;
}

FtpSession::FtpSession()
{
    initialiseCurl();
}

FtpSession::~FtpSession() = default;

void FtpSession::reset()
{
    disconnect();
    m_host.clear();
    m_user.clear();
    m_password.clear();
    m_hostPart.clear();
    m_folder.clear();
    m_listWithSizes = false;
    m_machineListRefused = false;
    m_sizeBeforeDownload = true;
    m_cancel = false;
    m_lastError.clear();
    m_lastReplyCode = 0;
    m_lastReplyText.clear();
    m_reply.clear();
}

void FtpSession::setTimeouts(int connectSeconds, int idleSeconds)
{
    m_connectTimeout = connectSeconds;
    m_idleTimeout = idleSeconds;
}

int FtpSession::connect()
{
    disconnect();
    m_lastError.clear();
    m_hostPart = authorityFor(m_host);
    if (m_hostPart.isEmpty())
        return fail(InvalidHost, QStringLiteral("Invalid FTP host name"));
    m_curl = std::make_unique<Curl>();
    m_curl->handle.reset(curl_easy_init());
    m_curl->multi.reset(curl_multi_init());
    if (!m_curl->handle || !m_curl->multi) {
        m_curl.reset();
        return fail(CURLE_FAILED_INIT, QStringLiteral("Cannot start an FTP session"));
    }
    m_folder.clear();
    prepare(urlFor(QString(), QString()));
    curl_easy_setopt(m_curl->handle.get(), CURLOPT_NOBODY, 1L);
    const int result = perform();
    m_connected = result == Ok;
    m_binaryMode = false;
    if (!m_connected)
        m_curl.reset(); // nothing of a failed login is worth keeping
    return result;
}

void FtpSession::disconnect()
{
    // Cleaning up sends QUIT on a live control connection, waiting at most the idle time for
    // the answer.
    m_curl.reset();
    m_connected = false;
}

void FtpSession::dropConnection()
{
    // Shut first: not even the goodbye goes on a connection that may owe a reply or be in
    // another type, and nothing waits for its answer.
    if (m_curl && m_curl->controlSocket != CURL_SOCKET_BAD)
        ::shutdown(m_curl->controlSocket, SHUT_RDWR);
    m_curl.reset();
    m_connected = false;
    m_binaryMode = false;
}

int FtpSession::changeDirectory(const QString &folder)
{
    if (const int r = requireConnected(); r != Ok)
        return r;
    if (hasControlCharacters(folder))
        return fail(InvalidName, QStringLiteral("Invalid folder name"));
    QString target;
    if (folder.startsWith(u'/'))
        target = folder;
    else if (m_folder.isEmpty())
        target = folder;
    else
        target = m_folder + u'/' + folder;
    // Every operation of the session names its folder, so libcurl is already where the last
    // one left it: a change to the same folder would send nothing, and an operation that sends
    // nothing must not run (see command()).
    const QString url = urlFor(target, QString());
    if (url == urlFor(m_folder, QString())) {
        m_folder = target;
        m_lastError.clear();
        return Ok;
    }
    prepare(url);
    curl_easy_setopt(m_curl->handle.get(), CURLOPT_NOBODY, 1L);
    const int result = perform();
    if (result == Ok)
        m_folder = target;
    return result;
}

int FtpSession::listNames(const QString &mask, QStringList &names)
{
    names.clear();
    if (const int r = requireConnected(); r != Ok)
        return r;
    m_listingTimer.start();
    return nameListing(mask, names);
}

int FtpSession::nameListing(const QString &mask, QStringList &names)
{
    // NLST: names only; the mask is ours because servers differ in the masks they accept.
    return list("NLST", [&](const QByteArray &raw, bool whole) {
        const QString name = whole ? QString::fromUtf8(raw) : QString();
        if (name.isEmpty() || !isBareName(name) || !matchesMask(name, mask))
            return true;
        if (names.size() == kListingNames)
            return false;
        names.append(name);
        return true;
    });
}

namespace {

// One line of a MLSD listing: "fact=value;...; name". A file's entry, or nothing.
std::optional<FtpFileEntry> machineEntry(const QString &line)
{
    const qsizetype space = line.indexOf(u' ');
    if (space < 0)
        return std::nullopt;
    FtpFileEntry entry;
    entry.fileName = line.mid(space + 1);
    bool isFile = false;
    for (const QString &fact : line.left(space).split(u';', Qt::SkipEmptyParts)) {
        const QString key = fact.section(u'=', 0, 0).toLower();
        const QString value = fact.section(u'=', 1);
        if (key == QLatin1String("type"))
            isFile = value.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
        else if (key == QLatin1String("size"))
            entry.fileLength = qMax<qint64>(0, value.toLongLong());
        else if (key == QLatin1String("modify"))
            entry.modified = value;
    }
    return isFile ? std::optional(entry) : std::nullopt;
}

bool isAsciiDigits(QStringView text, qsizetype least = 1, qsizetype most = -1)
{
    if (text.size() < least || (most >= 0 && text.size() > most))
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The blank-separated fields of a listing line, one after another.
class LineFields
{
public:
    explicit LineFields(QStringView line)
        : m_line(line)
    {
    }

    // The next field (empty at the end of the line); position() is then just after it.
    QStringView next()
    {
        while (m_position < m_line.size() && m_line[m_position].isSpace())
            ++m_position;
        const qsizetype start = m_position;
        while (m_position < m_line.size() && !m_line[m_position].isSpace())
            ++m_position;
        return m_line.sliced(start, m_position - start);
    }
    qsizetype position() const { return m_position; }

private:
    QStringView m_line;
    qsizetype m_position = 0;
};

// "-rw-r--r-- 1 owner [group] size Mon dd hh:mm|yyyy name", as the Unix daemons write it: the
// name is all that follows the one blank after the time or year.
std::optional<FtpFileEntry> unixEntry(QStringView line)
{
    static constexpr QStringView kKinds = u"-dlbcps";
    if (line.isEmpty() || !kKinds.contains(line[0]))
        return std::nullopt;
    LineFields fields(line);
    const QStringView mode = fields.next();
    if (mode.size() < 10 || !isAsciiDigits(fields.next()) || fields.next().isEmpty())
        return std::nullopt;
    // With the group the fields run one further; the form with it is tried first.
    QStringView after[5];
    qsizetype ends[5];
    for (int i = 0; i < 5; ++i) {
        after[i] = fields.next();
        ends[i] = fields.position();
    }
    for (const int size : {1, 0}) {
        const QStringView month = after[size + 1];
        const QStringView time = after[size + 3];
        const qsizetype end = ends[size + 3];
        const bool reads = isAsciiDigits(after[size]) && month.size() == 3
            && std::all_of(month.begin(), month.end(),
                           [](QChar c) { return c.isLetterOrNumber() || c == u'_'; })
            && isAsciiDigits(after[size + 2], 1, 2) && !time.isEmpty()
            && std::all_of(time.begin(), time.end(),
                           [](QChar c) { return c == u':' || (c >= u'0' && c <= u'9'); })
            && end + 1 < line.size();
        if (!reads)
            continue;
        FtpFileEntry entry;
        if (mode[0] == u'-') {
            entry.fileName = line.sliced(end + 1).toString();
            entry.fileLength = after[size].toLongLong();
            entry.modified = QStringLiteral("%1 %2 %3").arg(month, after[size + 2], time);
        }
        return entry;
    }
    return std::nullopt;
}

// "mm-dd-yy[yy] hh:mm[AM|PM] <DIR>|size name", as the Windows server writes it.
std::optional<FtpFileEntry> windowsEntry(QStringView line)
{
    LineFields fields(line);
    if (!line.isEmpty() && line[0].isSpace())
        return std::nullopt;
    const QStringView date = fields.next();
    if (date.size() < 8 || date[2] != u'-' || date[5] != u'-' || !isAsciiDigits(date.first(2))
        || !isAsciiDigits(date.sliced(3, 2)) || !isAsciiDigits(date.sliced(6), 2, 4))
        return std::nullopt;
    const QStringView timeField = fields.next();
    QStringView time = timeField;
    if (time.size() >= 2 && QStringView(u"AaPp").contains(time[time.size() - 2])
        && (time.back() == u'M' || time.back() == u'm'))
        time.chop(2);
    const qsizetype colon = time.indexOf(u':');
    if (colon < 0 || !isAsciiDigits(time.first(colon), 1, 2)
        || !isAsciiDigits(time.sliced(colon + 1), 2, 2))
        return std::nullopt;
    const QStringView size = fields.next();
    const bool folder = size == u"<DIR>";
    if (!folder && !isAsciiDigits(size))
        return std::nullopt;
    // The name starts after the blanks; a name of blanks only keeps the last of them.
    const qsizetype end = fields.position();
    qsizetype start = end;
    while (start < line.size() && line[start].isSpace())
        ++start;
    if (start == line.size())
        start = line.size() - end >= 2 ? line.size() - 1 : -1;
    if (start <= end)
        return std::nullopt;
    FtpFileEntry entry;
    if (!folder) {
        entry.fileName = line.sliced(start).toString();
        entry.fileLength = size.toLongLong();
        entry.modified = QStringLiteral("%1 %2").arg(date, timeField);
    }
    return entry;
}

// One line of a LIST listing, as the Unix daemons and the Windows server write it. A file's
// entry; a folder or link gives an entry without a name; nullopt when the line does not read.
// Scans, not regular expressions: a server's lines may be of any length.
std::optional<FtpFileEntry> listedEntry(QStringView line)
{
    if (std::optional<FtpFileEntry> entry = unixEntry(line))
        return entry;
    return windowsEntry(line);
}

} // namespace

int FtpSession::list(const char *request, const LineTaker &take)
{
    prepare(urlFor(m_folder, QString()));
    CURL *h = m_curl->handle.get();
    if (std::strcmp(request, "NLST") == 0)
        curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 1L);
    else if (std::strcmp(request, "LIST") != 0)
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request);
    m_takeLine = take;
    m_partialLine.clear();
    m_skippingLine = false;
    m_listedBytes = 0;
    m_inListing = true;
    int result = perform();
    m_inListing = false;
    // The last line may come without its line end.
    if (result == Ok && !m_skippingLine && !m_partialLine.isEmpty()) {
        if (m_partialLine.endsWith('\r'))
            m_partialLine.chop(1);
        if (!m_takeLine(m_partialLine, true)) {
            m_cut = Cut::Names;
            result = listingCut();
        }
    }
    m_takeLine = {};
    m_partialLine = QByteArray(); // its room too
    return result;
}

// The listing's bytes as libcurl hands them over: each whole line goes to the taker at once,
// and only the line being read is kept, up to kListingLine; past the bounds, false ends the
// transfer.
bool FtpSession::takeListing(const char *data, size_t size)
{
    const qint64 room = kListingBytes - m_listedBytes;
    const bool past = qint64(size) > room;
    const qsizetype taken = past ? qsizetype(room) : qsizetype(size);
    m_listedBytes += taken;
    qsizetype start = 0;
    while (start < taken) {
        const auto *end =
            static_cast<const char *>(std::memchr(data + start, '\n', size_t(taken - start)));
        const qsizetype stop = end ? qsizetype(end - data) : taken;
        if (!m_skippingLine && m_partialLine.size() + (stop - start) > kListingLine) {
            m_skippingLine = true;
            m_partialLine = QByteArray();
        }
        if (!end) {
            if (!m_skippingLine)
                m_partialLine.append(data + start, stop - start);
            break;
        }
        bool goOn = true;
        if (m_skippingLine) {
            goOn = m_takeLine(QByteArray(), false);
        } else if (m_partialLine.isEmpty()) {
            // The whole line is in this piece: read where it lies.
            const qsizetype length = stop - start - (stop > start && data[stop - 1] == '\r');
            goOn = m_takeLine(QByteArray::fromRawData(data + start, length), true);
        } else {
            m_partialLine.append(data + start, stop - start);
            if (m_partialLine.endsWith('\r'))
                m_partialLine.chop(1);
            goOn = m_takeLine(m_partialLine, true);
            m_partialLine.clear();
        }
        m_skippingLine = false;
        if (!goOn) {
            m_cut = Cut::Names;
            return false;
        }
        start = stop + 1;
    }
    if (past)
        m_cut = Cut::Bytes;
    return !past;
}

int FtpSession::listingCut()
{
    dropConnection();
    m_failedCut = m_cut;
    switch (m_cut) {
    case Cut::Bytes:
        return fail(ListingCut,
                    QStringLiteral("Listing cut at %1 bytes").arg(QString::number(kListingBytes)));
    case Cut::Names:
        return fail(
            ListingCut,
            QStringLiteral("Listing cut at %1 matching names").arg(QString::number(kListingNames)));
    case Cut::Time:
    case Cut::None:
        break;
    }
    return fail(
        ListingCut,
        QStringLiteral("Listing cut after %1 ms, %2 bytes read")
            .arg(QString::number(m_listingTimer.elapsed()), QString::number(m_listedBytes)));
}

int FtpSession::listWithSizesInOneCommand(const QString &mask, QList<FtpFileEntry> &entries)
{
    // MLSD says every entry's kind and size in a form fixed by its standard; a server that does
    // not know it gets LIST, whose forms are the common daemons'. A LIST that does not read
    // gives names only.
    const bool machine = !m_machineListRefused;
    bool unreadable = false;
    const int result = list(machine ? "MLSD" : "LIST", [&](const QByteArray &raw, bool whole) {
        if (unreadable || (whole && raw.isEmpty()))
            return true;
        const QString line = QString::fromUtf8(raw);
        if (!machine && line.startsWith(QLatin1String("total ")))
            return true;
        const std::optional<FtpFileEntry> entry = !whole ? std::nullopt
            : machine                                    ? machineEntry(line)
                                                         : listedEntry(line);
        if (!machine && !entry) {
            unreadable = true;
            entries = {};
            return true;
        }
        if (!entry || entry->fileName.isEmpty() || !isBareName(entry->fileName)
            || !matchesMask(entry->fileName, mask))
            return true;
        if (entries.size() == kListingNames)
            return false;
        entries.append(*entry);
        return true;
    });
    if (result != Ok) {
        const int code = m_lastReplyCode;
        if (machine && m_connected && (code == 500 || code == 501 || code == 502 || code == 504)) {
            m_machineListRefused = true;
            return listWithSizesInOneCommand(mask, entries);
        }
        return result;
    }
    if (!unreadable)
        return Ok;
    QStringList names;
    const int named = nameListing(mask, names);
    for (const QString &name : names)
        entries.append({name, 0, {}});
    return named;
}

int FtpSession::listFiles(const QString &mask)
{
    QList<FtpFileEntry> entries;
    if (const int r = requireConnected(); r != Ok)
        return r;
    m_listingTimer.start();
    int result = Ok;
    if (!m_listWithSizes) {
        result = listWithSizesInOneCommand(mask, entries);
    } else {
        QStringList names;
        result = nameListing(mask, names);
        for (const QString &name : names)
            entries.append({name, 0, {}});
        for (FtpFileEntry &entry : entries) {
            if (result != Ok)
                break;
            prepare(urlFor(m_folder, entry.fileName));
            curl_easy_setopt(m_curl->handle.get(), CURLOPT_NOBODY, 1L);
            if (const int r = perform(); r == Ok) {
                curl_off_t length = -1;
                curl_easy_getinfo(m_curl->handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T,
                                  &length);
                entry.fileLength = length < 0 ? 0 : length;
            } else if (!m_connected) {
                return r;
            }
        }
        if (result == Ok)
            m_lastError.clear();
    }
    // What a cut listing read before its bound is passed on as well.
    if (result != Ok && result != ListingCut)
        return result;
    if (m_onFileList) {
        for (const FtpFileEntry &entry : entries)
            m_onFileList(entry);
    }
    return result;
}

int FtpSession::getFile(const QString &localPath, const QString &remoteName)
{
    if (const int r = checkTransferName(remoteName); r != Ok)
        return r;
    QSaveFile file(localPath);
    if (!file.open(QIODevice::WriteOnly))
        return localFileError(localPath, file);
    if (const int r = transfer(remoteName, file, false); r != Ok) {
        file.cancelWriting();
        return r;
    }
    // commit() would put a file in place even when writing out its last buffered bytes failed
    // (a full disk): the flush is checked first, so a short file never replaces the old one.
    if (!file.flush() || !file.commit()) {
        file.cancelWriting();
        return localFileError(localPath, file);
    }
    return Ok;
}

int FtpSession::getFile(QIODevice &sink, const QString &remoteName, qint64 knownSize)
{
    if (const int r = checkTransferName(remoteName); r != Ok)
        return r;
    m_knownSize = knownSize;
    const int result = transfer(remoteName, sink, false);
    m_knownSize = 0;
    return result;
}

int FtpSession::putFile(const QString &localPath, const QString &remoteName)
{
    if (const int r = checkTransferName(remoteName); r != Ok)
        return r;
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return localFileError(localPath, file);
    return transfer(remoteName, file, true);
}

int FtpSession::checkTransferName(const QString &remoteName)
{
    if (const int r = requireConnected(); r != Ok)
        return r;
    if (remoteName.isEmpty() || hasControlCharacters(remoteName))
        return fail(InvalidName, QStringLiteral("Invalid remote file name"));
    return Ok;
}

int FtpSession::localFileError(const QString &path, const QIODevice &file)
{
    return fail(LocalFileError, QStringLiteral("%1: %2").arg(path, file.errorString()));
}

int FtpSession::transfer(const QString &remoteName, QIODevice &file, bool upload,
                         QList<Command> then)
{
    prepare(urlFor(m_folder, remoteName));
    CURL *h = m_curl->handle.get();
    if (upload) {
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
        m_curl->source = &file;
    } else {
        m_curl->sink = &file;
        if (!m_sizeBeforeDownload)
            curl_easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    }
    // Commands after the transfer: libcurl sends them only once the server has confirmed it.
    for (const Command &c : then) {
        if (!appendLine(m_curl->postQuote, c.line))
            return fail(CURLE_OUT_OF_MEMORY,
                        QString::fromUtf8(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
    }
    if (!then.isEmpty())
        curl_easy_setopt(h, CURLOPT_POSTQUOTE, m_curl->postQuote.get());
    m_commands = std::move(then);
    m_curl->uploading = upload;
    m_inTransfer = true;
    // The file goes with the caller, also when a handler's exception passes through here.
    const struct Restore
    {
        FtpSession *session;
        ~Restore()
        {
            session->m_inTransfer = false;
            if (session->m_curl) {
                session->m_curl->uploading = false;
                session->m_curl->source = nullptr;
                session->m_curl->sink = nullptr;
            }
        }
    } restore {this};
    return judgeCommands(perform());
}

int FtpSession::checkRenameNames(const QString &oldName, const QString &newName)
{
    if (const int r = requireConnected(); r != Ok)
        return r;
    // The names go into command lines of their own: a line break would start another command.
    if (oldName.isEmpty() || newName.isEmpty() || hasControlCharacters(oldName)
        || hasControlCharacters(newName))
        return fail(InvalidName, QStringLiteral("Invalid remote file name"));
    return Ok;
}

QList<FtpSession::Command> FtpSession::renameCommands(const QString &oldName,
                                                      const QString &newName)
{
    return {{"RNFR " + oldName.toUtf8(), Expect::Pending},
            {"RNTO " + newName.toUtf8(), Expect::Done}};
}

int FtpSession::renameFile(const QString &oldName, const QString &newName)
{
    if (const int r = checkRenameNames(oldName, newName); r != Ok)
        return r;
    // An operation each: in one, a refused RNFR would keep RNTO from being sent only by
    // stopping libcurl, which then drops the connection.
    for (Command &c : renameCommands(oldName, newName)) {
        if (const int r = command({std::move(c)}); r != Ok)
            return r;
    }
    return Ok;
}

int FtpSession::deleteFile(const QString &remoteName)
{
    if (const int r = checkTransferName(remoteName); r != Ok)
        return r;
    return command({{"DELE " + remoteName.toUtf8(), Expect::Done}});
}

bool FtpSession::Command::accepted() const
{
    switch (expect) {
    case Expect::Pending:
        return code == 350;
    case Expect::Done:
        return code / 100 == 2;
    case Expect::Size:
        return code == 213;
    }
    return false;
}

// Commands on the current folder, as an operation of their own whose first commands they are.
// libcurl (7.88) keeps what a server sent past the end of a reply, and the reading position
// points into the buffer of the operation that read it, freed when that operation ended; only
// sending a command through its state machine sets the position anew (its commands after a
// transfer do not). An operation that starts with nothing to send (a folder operation in the
// folder libcurl is already in) reads at once whatever the server left, through the freed
// pointer. So the commands go as the operation's pre-transfer commands: sent after the folder
// change when there is one, and first when there is none. Each is marked "*", since libcurl
// would drop the connection after a refusal; every reply is judged as it comes
// (takeReplyLine), and a command that does not get its reply keeps the next from being sent.
int FtpSession::command(QList<Command> commands)
{
    prepare(urlFor(m_folder, QString()));
    for (const Command &c : commands) {
        if (!appendLine(m_curl->preQuote, '*' + c.line))
            return fail(CURLE_OUT_OF_MEMORY,
                        QString::fromUtf8(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
    }
    m_commands = std::move(commands);
    CURL *h = m_curl->handle.get();
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_PREQUOTE, m_curl->preQuote.get());
    return judgeCommands(perform());
}

// The operation's own commands by the replies they got: the first that did not get the one it
// expects fails the operation with that reply. A refused type leaves the server in another
// type than the session takes it to be in: the connection is dropped.
int FtpSession::judgeCommands(int performed)
{
    for (const Command &c : std::as_const(m_commands)) {
        if (c.accepted())
            continue;
        if (c.code == 0) {
            if (performed != Ok)
                return performed;
            return fail(
                CURLE_QUOTE_ERROR,
                QStringLiteral("No reply to %1")
                    .arg(QString::fromUtf8(verbOf(c.line.constData(), size_t(c.line.size())))));
        }
        const WrongReply reply {verbOf(c.line.constData(), size_t(c.line.size())), c.code, c.text};
        if (reply.verb == "TYPE")
            dropConnection();
        return failWithReply(CURLE_QUOTE_ERROR, reply);
    }
    return performed;
}

int FtpSession::fileSize(const QString &remoteName, qint64 *size)
{
    *size = -1;
    if (const int r = checkTransferName(remoteName); r != Ok)
        return r;
    // The command alone: a request for the file itself would add a REST round trip. Some
    // servers answer SIZE in binary mode only.
    QList<Command> commands;
    if (!m_binaryMode)
        commands.append({"TYPE I", Expect::Done});
    commands.append({"SIZE " + remoteName.toUtf8(), Expect::Size});
    if (const int result = command(commands); result != Ok) {
        // Not implemented or not understood: the server tells no sizes.
        const int code = m_lastReplyCode;
        if (m_connected && m_failedVerb == "SIZE"
            && (code == 500 || code == 501 || code == 502 || code == 504))
            return Ok;
        return result;
    }
    // The number stands on the reply's last line (its only one, from a sound server).
    bool ok = false;
    const qint64 value = m_commands.last().text.section(u'\n', -1).trimmed().toLongLong(&ok);
    if (ok && value >= 0)
        *size = value;
    return Ok;
}

int FtpSession::renameReplacing(const QString &oldName, const QString &newName)
{
    const int result = renameFile(oldName, newName);
    return result == Ok ? Ok : replaceAfterFailedRename(oldName, newName, result);
}

int FtpSession::replaceAfterFailedRename(const QString &oldName, const QString &newName,
                                         int failure)
{
    if (!m_connected || failure == InvalidName)
        return failure;
    const QString why = m_lastError;
    const int replyCode = m_lastReplyCode;
    const QString replyText = m_lastReplyText;
    const QByteArray verb = m_failedVerb;
    // Only when the source is still there is the target worth removing: otherwise the rename
    // failed for another reason, and the target may be all that is left.
    qint64 ignored = 0;
    if (fileSize(oldName, &ignored) != Ok || fileSize(newName, &ignored) != Ok) {
        fail(failure, why);
        m_lastReplyCode = replyCode;
        m_lastReplyText = replyText;
        m_failedVerb = verb;
        return failure;
    }
    if (const int r = deleteFile(newName); r != Ok)
        return r;
    return renameFile(oldName, newName);
}

int FtpSession::uploadAs(const QString &localPath, const QString &temporaryName,
                         const QString &finalName, bool namesAbsent)
{
    if (const int r = checkTransferName(temporaryName); r != Ok)
        return r;
    if (const int r = checkRenameNames(temporaryName, finalName); r != Ok)
        return r;
    // A leftover of a cut-short upload would make a server that renames uploads store this one
    // beside it, and the rename would then move the leftover into place. Not there is fine.
    if (!namesAbsent && deleteFile(temporaryName) != Ok && !m_connected)
        return requireConnected();
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return localFileError(localPath, file);
    // The rename in the upload's own operation: one operation a file on a near server, where
    // the work of each costs more than its round trips.
    if (int r = transfer(temporaryName, file, true, renameCommands(temporaryName, finalName));
        r != Ok) {
        // Its first command is sent only once the server has confirmed the transfer.
        if (!m_commands.value(0).sent)
            return r;
        r = replaceAfterFailedRename(temporaryName, finalName, r);
        m_renameFailed = r != Ok;
        if (r != Ok)
            return r;
    }
    if (namesAbsent)
        return Ok;

    const qint64 expected = file.size();
    qint64 held = -1;
    int r = fileSize(finalName, &held);
    if (r != Ok && m_connected) {
        const QString why = m_lastError;
        // A receiver may have taken the file and renamed it in the meantime.
        qint64 taken = -1;
        if (fileSize(temporaryName, &taken) == Ok && taken == expected)
            return Ok;
        return fail(
            r, QStringLiteral("%1 is not on the server after its upload: %2").arg(finalName, why));
    }
    if (r != Ok)
        return r;
    // A server that tells no sizes cannot be checked further.
    if (held < 0 || held == expected)
        return Ok;
    deleteFile(finalName);
    return fail(SizeMismatch,
                QStringLiteral("%1 holds %2 bytes on the server instead of %3")
                    .arg(finalName, QString::number(held), QString::number(expected)));
}

bool FtpSession::isBareName(const QString &name)
{
    if (name.isEmpty() || name == u"." || name.contains(u"..") || hasControlCharacters(name))
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u'"' || c == u'\'' || c == u'`')
            return false;
    }
    return true;
}

bool FtpSession::matchesMask(const QString &name, const QString &mask)
{
    // Greedy wildcard match with one back-tracking point for the last "*".
    qsizetype n = 0;
    qsizetype m = 0;
    qsizetype starMask = -1;
    qsizetype starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size()
                   && (mask[m] == u'?' || mask[m].toCaseFolded() == name[n].toCaseFolded())) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

int FtpSession::requireConnected()
{
    if (!m_connected || !m_curl)
        return fail(NotConnected, QStringLiteral("Not connected"));
    return Ok;
}

int FtpSession::fail(int code, const QString &text)
{
    m_lastError = text;
    m_lastResult = code;
    m_failedVerb.clear();
    m_renameFailed = false;
    // A failure found before anything reached the server has no reply of its own.
    if (code >= NotConnected && code != PastDeadline) {
        m_lastReplyCode = 0;
        m_lastReplyText.clear();
        m_lastOsErrno = 0;
    }
    return code;
}

int FtpSession::failWithReply(int code, const WrongReply &reply)
{
    fail(code,
         QStringLiteral("%1 answered %2 %3")
             .arg(QString::fromLatin1(reply.verb), QString::number(reply.code),
                  reply.text.simplified()));
    m_lastReplyCode = reply.code;
    m_lastReplyText = reply.text;
    m_failedVerb = reply.verb;
    return code;
}

QString FtpSession::failureCause() const
{
    if (m_lastResult == PastDeadline) {
        const QString cause = m_slowTransfer
            ? QStringLiteral("A transferência foi interrompida por ser demasiado lenta (menos "
                             "de %1 bytes por segundo)")
                  .arg(m_pace.floorBytesPerSecond)
            : QStringLiteral("O servidor não respondeu a tempo");
        return FailureCause::line(cause, m_host.trimmed(), m_lastError, m_password);
    }
    if (m_lastResult == ListingCut) {
        QString cause;
        switch (m_failedCut) {
        case Cut::Bytes:
            cause = QStringLiteral("A lista de ficheiros do servidor passou de %1 bytes e foi "
                                   "interrompida")
                        .arg(QString::number(kListingBytes));
            break;
        case Cut::Names:
            cause = QStringLiteral("A lista de ficheiros do servidor passou de %1 nomes e foi "
                                   "interrompida")
                        .arg(QString::number(kListingNames));
            break;
        case Cut::Time:
        case Cut::None:
            cause = QStringLiteral("A lista de ficheiros do servidor não terminou em %1 segundos "
                                   "e foi interrompida")
                        .arg(QString::number(m_pace.listingMs / 1000));
            break;
        }
        return FailureCause::line(cause, m_host.trimmed(), m_lastError, m_password);
    }
    // The reply that failed a command is said with the command it answered.
    QString technical = !m_failedVerb.isEmpty()
        ? QStringLiteral("%1 %2 (reply to %3)")
              .arg(QString::number(m_lastReplyCode), m_lastReplyText.simplified(),
                   QString::fromLatin1(m_failedVerb))
        : m_lastReplyCode >= 400
        ? QString::number(m_lastReplyCode) + u' ' + m_lastReplyText.simplified()
        : m_lastError;
    if (technical.isEmpty())
        technical = QStringLiteral("sem resposta do servidor");
    QString cause =
        inWords(m_lastResult, m_lastReplyCode, m_lastOsErrno, m_lastError, m_failedVerb);
    // A file the server holds under its temporary name is no failed transfer.
    if (m_renameFailed)
        cause = QStringLiteral("O ficheiro foi enviado, mas não mudou de nome: %1")
                    .arg(firstLetterSmall(cause));
    return FailureCause::line(cause, m_host.trimmed(), technical, m_password);
}

QString FtpSession::urlFor(const QString &folder, const QString &name) const
{
    QString url = QStringLiteral("ftp://") + m_hostPart + u'/';
    const QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    // An absolute folder starts from the server's root rather than the login folder.
    if (folder.startsWith(u'/'))
        url += QStringLiteral("%2F");
    for (const QString &part : parts)
        url += QString::fromLatin1(QUrl::toPercentEncoding(part)) + u'/';
    if (!name.isEmpty())
        url += QString::fromLatin1(QUrl::toPercentEncoding(name, "/"));
    return url;
}

// Every operation starts from clean options; the connection, its login and its current
// folder stay with the handle.
void FtpSession::prepare(const QString &url)
{
    CURL *h = m_curl->handle.get();
    curl_easy_reset(h);
    m_curl->preQuote.reset();
    m_curl->postQuote.reset();
    m_curl->errorBuffer[0] = '\0';
    m_commands.clear();
    m_commandsSent = 0;
    m_replyTo = -1;
    m_sentVerb.clear();
    m_sentBinaryType = false;
    const QByteArray urlBytes = url.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData()); // libcurl copies it
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(h, CURLOPT_USERNAME, m_user.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, m_password.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(m_connectTimeout));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(m_idleTimeout));
    // A data connection that moves nothing for the idle time is given up.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(m_idleTimeout));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_curl->errorBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Curl::write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &Curl::read);
    curl_easy_setopt(h, CURLOPT_READDATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Curl::progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Curl::header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    // The trace tells each command as it goes (Curl::debug).
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &Curl::debug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    m_lastDone = -1;
    m_lastTotal = -1;
}

bool FtpSession::pastDeadline(qint64 bytesMoved) const
{
    const qint64 floor = std::max<qint64>(m_pace.floorBytesPerSecond, 1);
    return m_operationTimer.elapsed() > m_pace.allowanceMs + bytesMoved * 1000 / floor;
}

int FtpSession::perform()
{
    // The reply that explains a failure must be this operation's own.
    m_lastReplyCode = 0;
    m_lastReplyText.clear();
    m_failedVerb.clear();
    m_renameFailed = false;
    m_reply.clear();
    m_handlerError = nullptr;
    m_pastDeadline = false;
    m_preliminary.reset();
    m_cut = Cut::None;
    m_bytesMoved = 0;
    m_operationTimer.start();
    const CURLcode code = m_curl->run(m_cancel);
    // A cancel ends the operation that runs when it comes, or else the next one.
    const bool cancelled = m_cancel.exchange(false);
    if (m_handlerError) {
        // libcurl dropped the connection it was interrupted on; the next operation opens
        // and logs in anew.
        if (m_preliminary)
            dropConnection();
        std::rethrow_exception(std::exchange(m_handlerError, nullptr));
    }
    if (m_preliminary) {
        // The final reply may still come, and would be read as the next command's.
        dropConnection();
        return failWithReply(CURLE_WEIRD_SERVER_REPLY, *m_preliminary);
    }
    if (m_cut != Cut::None && !cancelled && code != CURLE_OK)
        return listingCut();
    if (m_pastDeadline && !cancelled && code != CURLE_OK) {
        // libcurl dropped the connection, as after any interruption.
        m_connected = false;
        m_lastOsErrno = 0;
        m_slowTransfer = m_bytesMoved > 0 || m_inTransfer;
        return fail(PastDeadline,
                    QStringLiteral("Too slow: %1 bytes moved in %2 ms, short of %3 bytes a "
                                   "second after the first %4 ms")
                        .arg(QString::number(m_bytesMoved),
                             QString::number(m_operationTimer.elapsed()),
                             QString::number(m_pace.floorBytesPerSecond),
                             QString::number(m_pace.allowanceMs)));
    }
    if (code == CURLE_OK) {
        m_lastError.clear();
        return Ok;
    }
    curl_easy_getinfo(m_curl->handle.get(), CURLINFO_OS_ERRNO, &m_lastOsErrno);
    QString text = QString::fromUtf8(curl_easy_strerror(code));
    if (m_curl->errorBuffer[0] != '\0')
        text += QStringLiteral(": ") + QString::fromUtf8(m_curl->errorBuffer).trimmed();
    if (code == CURLE_FTP_COULDNT_SET_TYPE) {
        // libcurl (7.88) takes the type as set when it sends TYPE, not when the server accepts
        // it, and keeps the connection: its next transfer would skip "TYPE I" and move the
        // bytes in the type the server stayed in, text, whose line ends a server rewrites.
        dropConnection();
    } else if (isConnectionFailure(code)) {
        m_connected = false;
    }
    return fail(int(code), text);
}

void FtpSession::takeCommandSent(const char *data, size_t size)
{
    m_sentVerb = verbOf(data, size);
    size_t length = size;
    while (length > 0 && (data[length - 1] == '\n' || data[length - 1] == '\r'))
        --length;
    m_sentBinaryType = m_sentVerb == "TYPE" && length == 6 && data[5] == 'I';
    // A login, on a connection of libcurl's own or one it opened again: in no type yet.
    if (m_sentVerb == "USER")
        m_binaryMode = false;
    // One of the session's own commands, which go in their order.
    m_replyTo = -1;
    if (m_commandsSent < m_commands.size()) {
        const QByteArray &own = m_commands[m_commandsSent].line;
        if (qsizetype(length) == own.size() && std::memcmp(data, own.constData(), length) == 0) {
            m_commands[m_commandsSent].sent = true;
            m_replyTo = m_commandsSent++;
        }
    }
}

bool FtpSession::takeReplyLine(const char *data, size_t size)
{
    if (!m_reply.take(data, size))
        return true;
    m_lastReplyCode = m_reply.code();
    m_lastReplyText = QString::fromUtf8(m_reply.text());
    const int code = m_lastReplyCode;
    bool goOn = true;
    if (m_sentVerb == "TYPE")
        m_binaryMode = m_sentBinaryType && code / 100 == 2;
    if (code / 100 == 1 && !m_sentVerb.isEmpty() && !isTransferVerb(m_sentVerb)) {
        // Preliminary: the command is not done, and whatever the server says next belongs to
        // it. Nothing more goes on this connection.
        m_preliminary = WrongReply {m_sentVerb, code, m_lastReplyText};
        goOn = false;
    } else if (m_replyTo >= 0) {
        Command &own = m_commands[m_replyTo];
        own.code = code;
        own.text = m_lastReplyText;
        // A command that did not get its reply keeps the next from being sent: libcurl
        // would send it after anything under 400, or anything at all for a "*" command.
        goOn = own.accepted() || m_replyTo == m_commands.size() - 1;
        m_replyTo = -1;
    }
    if (m_onReply)
        m_onReply(m_lastReplyCode, m_lastReplyText);
    return goOn;
}

void FtpSession::noteProgress(qint64 done, qint64 total)
{
    if (total <= 0 && !m_curl->uploading)
        total = m_knownSize;
    if (done == m_lastDone && total == m_lastTotal)
        return;
    m_lastDone = done;
    m_lastTotal = total;
    if (m_onProgress)
        m_onProgress(done, total);
}

} // namespace platform
