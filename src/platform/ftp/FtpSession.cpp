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
#include <exception>
#include <optional>
#include <sys/select.h>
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
QString inWords(int result, int reply, long osErrno, const QString &error)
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
    CurlList preQuote; // the command of a folder operation
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QIODevice *source = nullptr; // file being uploaded
    QIODevice *sink = nullptr; // file being downloaded; m_body when null
    bool uploading = false;

    CURLcode run(const std::atomic<bool> &cancel);

    static size_t write(char *data, size_t size, size_t count, void *user);
    static size_t read(char *data, size_t size, size_t count, void *user);
    static int progress(void *user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                        curl_off_t ulNow);
    static size_t header(char *data, size_t size, size_t count, void *user);
};

size_t FtpSession::Curl::write(char *data, size_t size, size_t count, void *user)
{
    auto *session = static_cast<FtpSession *>(user);
    const size_t bytes = size * count;
    if (session->m_cancel || session->m_handlerError)
        return 0;
    if (QIODevice *sink = session->m_curl->sink)
        return sink->write(data, qint64(bytes)) == qint64(bytes) ? bytes : 0;
    session->m_body.append(data, qsizetype(bytes));
    return bytes;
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
    return session->m_cancel || session->m_handlerError || session->m_pastDeadline ? 1 : 0;
}

// Each line of the server's replies, with its length; libcurl also passes a few lines of its
// own here, which belong to no reply. What the client sends (the PASS line among it) never
// comes here.
size_t FtpSession::Curl::header(char *data, size_t size, size_t count, void *user)
{
    auto *session = static_cast<FtpSession *>(user);
    try {
        session->takeReplyLine(data, size * count);
    } catch (...) {
        if (!session->m_handlerError)
            session->m_handlerError = std::current_exception();
    }
    return size * count;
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
    prepare(urlFor(m_folder, QString()));
    // NLST: names only; the mask is ours because servers differ in the masks they accept.
    curl_easy_setopt(m_curl->handle.get(), CURLOPT_DIRLISTONLY, 1L);
    m_binaryMode = false;
    if (const int r = perform(); r != Ok)
        return r;
    for (const QByteArray &raw : m_body.split('\n')) {
        const QString name = QString::fromUtf8(raw.endsWith('\r') ? raw.chopped(1) : raw);
        if (!name.isEmpty() && isBareName(name) && matchesMask(name, mask))
            names.append(name);
    }
    m_body.clear();
    return Ok;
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

int FtpSession::listWithSizesInOneCommand(const QString &mask, QList<FtpFileEntry> &entries)
{
    // MLSD says every entry's kind and size in a form fixed by its standard; a server that does
    // not know it gets LIST, whose forms are the common daemons'. A LIST that does not read
    // gives names only.
    const bool machine = !m_machineListRefused;
    prepare(urlFor(m_folder, QString()));
    if (machine)
        curl_easy_setopt(m_curl->handle.get(), CURLOPT_CUSTOMREQUEST, "MLSD");
    m_binaryMode = false;
    if (const int r = perform(); r != Ok) {
        const int code = m_lastReplyCode;
        if (machine && m_connected && (code == 500 || code == 501 || code == 502 || code == 504)) {
            m_machineListRefused = true;
            return listWithSizesInOneCommand(mask, entries);
        }
        return r;
    }
    const QByteArray body = std::exchange(m_body, {});
    for (const QByteArray &raw : body.split('\n')) {
        const QString line = QString::fromUtf8(raw.endsWith('\r') ? raw.chopped(1) : raw);
        if (line.isEmpty() || (!machine && line.startsWith(QLatin1String("total "))))
            continue;
        const std::optional<FtpFileEntry> entry = machine ? machineEntry(line) : listedEntry(line);
        if (!machine && !entry) {
            QStringList names;
            if (const int r = listNames(mask, names); r != Ok)
                return r;
            entries.clear();
            for (const QString &name : names)
                entries.append({name, 0, {}});
            return Ok;
        }
        if (entry && !entry->fileName.isEmpty() && isBareName(entry->fileName)
            && matchesMask(entry->fileName, mask))
            entries.append(*entry);
    }
    return Ok;
}

int FtpSession::listFiles(const QString &mask)
{
    QList<FtpFileEntry> entries;
    if (const int r = requireConnected(); r != Ok)
        return r;
    if (!m_listWithSizes) {
        if (const int r = listWithSizesInOneCommand(mask, entries); r != Ok)
            return r;
    } else {
        QStringList names;
        if (const int r = listNames(mask, names); r != Ok)
            return r;
        for (const QString &name : names) {
            FtpFileEntry entry;
            entry.fileName = name;
            entries.append(entry);
        }
        for (FtpFileEntry &entry : entries) {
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
        m_lastError.clear();
    }

    if (m_onFileList) {
        for (const FtpFileEntry &entry : entries)
            m_onFileList(entry);
    }
    return Ok;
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

int FtpSession::transfer(const QString &remoteName, QIODevice &file, bool upload)
{
    prepare(urlFor(m_folder, remoteName));
    if (upload) {
        curl_easy_setopt(m_curl->handle.get(), CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(m_curl->handle.get(), CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
        m_curl->source = &file;
    } else {
        m_curl->sink = &file;
        if (!m_sizeBeforeDownload)
            curl_easy_setopt(m_curl->handle.get(), CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    }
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
    m_binaryMode = true;
    return perform();
}

int FtpSession::renameFile(const QString &oldName, const QString &newName)
{
    if (const int r = requireConnected(); r != Ok)
        return r;
    // The names go into command lines of their own: a line break would start another command.
    if (oldName.isEmpty() || newName.isEmpty() || hasControlCharacters(oldName)
        || hasControlCharacters(newName))
        return fail(InvalidName, QStringLiteral("Invalid remote file name"));
    return command({"RNFR " + oldName.toUtf8(), "RNTO " + newName.toUtf8()});
}

int FtpSession::deleteFile(const QString &remoteName)
{
    if (const int r = checkTransferName(remoteName); r != Ok)
        return r;
    return command({"DELE " + remoteName.toUtf8()});
}

int FtpSession::command(const QList<QByteArray> &lines)
{
    for (const QByteArray &line : lines) {
        if (const int r = command(line); r != Ok)
            return r;
    }
    return Ok;
}

// One command on the current folder, as an operation of its own whose first command it is.
// libcurl (7.88) keeps what a server sent past the end of a reply, and the reading position
// points into the buffer of the operation that read it, freed when that operation ended; only
// sending a command sets the position anew. An operation that starts with nothing to send
// (a folder operation in the folder libcurl is already in) reads at once whatever the server
// left, through the freed pointer. So the command goes as the operation's pre-transfer
// command: sent after the folder change when there is one, and first when there is none.
int FtpSession::command(const QByteArray &line)
{
    CurlList commands;
    // "*": libcurl takes any reply as success, since a refused command before a transfer
    // would make it drop the connection; the reply's code is judged below, as libcurl judges
    // the commands after a transfer.
    if (!appendLine(commands, '*' + line))
        return fail(CURLE_OUT_OF_MEMORY,
                    QString::fromUtf8(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
    prepare(urlFor(m_folder, QString()));
    m_curl->preQuote = std::move(commands);
    CURL *h = m_curl->handle.get();
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_PREQUOTE, m_curl->preQuote.get());
    if (const int r = perform(); r != Ok)
        return r;
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    if (code < 400)
        return Ok;
    return fail(CURLE_QUOTE_ERROR,
                QStringLiteral("%1: QUOT string not accepted: %2")
                    .arg(QString::fromUtf8(curl_easy_strerror(CURLE_QUOTE_ERROR)),
                         QString::fromUtf8(line)));
}

int FtpSession::fileSize(const QString &remoteName, qint64 *size)
{
    *size = -1;
    if (const int r = checkTransferName(remoteName); r != Ok)
        return r;
    // The command alone: a request for the file itself would add a REST round trip. Some
    // servers answer SIZE in binary mode only.
    QList<QByteArray> lines;
    if (!m_binaryMode)
        lines.append("TYPE I");
    lines.append("SIZE " + remoteName.toUtf8());
    const int result = command(lines);
    if (result == Ok)
        m_binaryMode = true;
    if (result != Ok) {
        // Not implemented or not understood: the server tells no sizes.
        const int code = m_lastReplyCode;
        if (m_connected && (code == 500 || code == 501 || code == 502 || code == 504))
            return Ok;
        return result;
    }
    // The number stands on the reply's last line (its only one, from a sound server).
    bool ok = false;
    const qint64 value = m_lastReplyText.section(u'\n', -1).trimmed().toLongLong(&ok);
    if (m_lastReplyCode == 213 && ok && value >= 0)
        *size = value;
    return Ok;
}

int FtpSession::renameReplacing(const QString &oldName, const QString &newName)
{
    const int result = renameFile(oldName, newName);
    if (result == Ok || !m_connected || result == InvalidName)
        return result;
    const QString why = m_lastError;
    const int replyCode = m_lastReplyCode;
    const QString replyText = m_lastReplyText;
    // Only when the source is still there is the target worth removing: otherwise the rename
    // failed for another reason, and the target may be all that is left.
    qint64 ignored = 0;
    if (fileSize(oldName, &ignored) != Ok || fileSize(newName, &ignored) != Ok) {
        fail(result, why);
        m_lastReplyCode = replyCode;
        m_lastReplyText = replyText;
        return result;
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
    if (namesAbsent) {
        if (const int r = putFile(localPath, temporaryName); r != Ok)
            return r;
        return renameReplacing(temporaryName, finalName);
    }
    // A leftover of a cut-short upload would make a server that renames uploads store this one
    // beside it, and the rename would then move the leftover into place. Not there is fine.
    if (deleteFile(temporaryName) != Ok && !m_connected)
        return requireConnected();
    if (const int r = putFile(localPath, temporaryName); r != Ok)
        return r;
    if (const int r = renameReplacing(temporaryName, finalName); r != Ok)
        return r;

    const qint64 expected = QFileInfo(localPath).size();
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
    // A failure found before anything reached the server has no reply of its own.
    if (code >= NotConnected && code != PastDeadline) {
        m_lastReplyCode = 0;
        m_lastReplyText.clear();
        m_lastOsErrno = 0;
    }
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
    QString technical = m_lastReplyCode >= 400
        ? QString::number(m_lastReplyCode) + u' ' + m_lastReplyText.simplified()
        : m_lastError;
    if (technical.isEmpty())
        technical = QStringLiteral("sem resposta do servidor");
    return FailureCause::line(inWords(m_lastResult, m_lastReplyCode, m_lastOsErrno, m_lastError),
                              m_host.trimmed(), technical, m_password);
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
    m_curl->errorBuffer[0] = '\0';
    m_body.clear();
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
    m_reply.clear();
    m_handlerError = nullptr;
    m_pastDeadline = false;
    m_bytesMoved = 0;
    m_operationTimer.start();
    const CURLcode code = m_curl->run(m_cancel);
    // A cancel ends the operation that runs when it comes, or else the next one.
    const bool cancelled = m_cancel.exchange(false);
    if (m_handlerError) {
        // libcurl dropped the connection it was interrupted on; the next operation opens
        // and logs in anew.
        std::rethrow_exception(std::exchange(m_handlerError, nullptr));
    }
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
    if (isConnectionFailure(code))
        m_connected = false;
    curl_easy_getinfo(m_curl->handle.get(), CURLINFO_OS_ERRNO, &m_lastOsErrno);
    QString text = QString::fromUtf8(curl_easy_strerror(code));
    if (m_curl->errorBuffer[0] != '\0')
        text += QStringLiteral(": ") + QString::fromUtf8(m_curl->errorBuffer).trimmed();
    return fail(int(code), text);
}

void FtpSession::takeReplyLine(const char *data, size_t size)
{
    if (!m_reply.take(data, size))
        return;
    m_lastReplyCode = m_reply.code();
    m_lastReplyText = QString::fromUtf8(m_reply.text());
    if (m_onReply)
        m_onReply(m_lastReplyCode, m_lastReplyText);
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
