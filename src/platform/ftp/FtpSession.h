#pragma once

#include "FtpPace.h"
#include "platform/curl/ServerReply.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// One entry of a folder listing, as the list event passes it on. A name listing tells only the
// name, and the size when the session is asked for it (0 otherwise).
struct FtpFileEntry
{
    QString fileName;
    qint64 fileLength = 0;
    // When the file last changed, as the listing wrote it (MLSD's "modify" fact, or the date
    // and time fields of a LIST line); empty when the listing told none. Only compared: a
    // file whose text here differs from an earlier listing's has changed.
    QString modified;
};

// The FTP client of the transfer account: one session on libcurl whose control connection is
// opened by connect() and reused by every operation until disconnect(). Operations that report a
// result return 0 for success and a non-zero code otherwise (lastErrorText() tells why). Events
// are raised synchronously on the calling thread, inside the operation that causes them.
// Credentials go to libcurl's own options only: never into a URL, an error text or a reply event.
class FtpSession
{
public:
    using FileListHandler = std::function<void(const FtpFileEntry &entry)>;
    // Bytes moved so far and the file's size (0 when the server did not tell it).
    using ProgressHandler = std::function<void(qint64 bytesCopied, qint64 fileLength)>;
    // Each complete reply of the server: its code and its text (lines joined with "\n", each
    // cut at a NUL byte, bounded as ServerReply says).
    using ReplyHandler = std::function<void(int code, const QString &text)>;

    // Codes of failures found before anything reaches the server; other failures return the
    // libcurl code of the operation (all of them non-zero). A command the session sends itself
    // (a rename, a removal, a size or type question) whose reply is not the one it expects
    // fails with CURLE_QUOTE_ERROR; a preliminary reply (1xx) to anything but a transfer with
    // CURLE_WEIRD_SERVER_REPLY, and the connection is dropped, since the final reply may still
    // come and would be read as the next command's.
    enum Result : int {
        Ok = 0,
        NotConnected = 1000,
        InvalidHost,
        InvalidName,
        LocalFileError,
        SizeMismatch,
        // The operation fell behind its pace (see Pace); the connection is dropped.
        PastDeadline,
        // A listing passed its bound of bytes, of names or of time: the entries read before the
        // bound were passed on, and the connection is dropped.
        ListingCut,
    };

    using Pace = FtpPace;

    // A listing's bounds besides its time (Pace::listingMs), whatever the server sends. 64 MiB,
    // as libcurl hands a listing over (a line end of text mode one byte), is some 600,000 lines
    // of a listing with sizes: every site's waiting files and years of fetched names in one
    // shared folder. 300,000 matching names, all a listing passes on, are some 75 MB in memory:
    // room for a flood of a quarter of a million junk names with the site's documents among
    // them, while the program with the memory of what it refused stays well under 400 MB.
    // A line longer than 16 MiB (no file system has such a name) is a line of no form, and is
    // not kept whole.
    static constexpr qint64 kListingBytes = qint64(64) << 20;
    static constexpr qsizetype kListingNames = 300000;
    static constexpr qsizetype kListingLine = qsizetype(16) << 20;

    FtpSession();
    ~FtpSession();
    FtpSession(const FtpSession &) = delete;
    FtpSession &operator=(const FtpSession &) = delete;

    // Drops any connection and forgets host, account, folder, the listing option and the last
    // error; the event handlers, the timeouts and the pace stay.
    void reset();

    // "name" or "name:port" (21 when absent); an IPv6 address goes in brackets.
    void setHostName(const QString &host) { m_host = host; }
    QString hostName() const { return m_host; }
    void setUserName(const QString &user) { m_user = user; }
    QString userName() const { return m_user; }
    void setPassword(const QString &password) { m_password = password; }

    // Seconds allowed to open the connection, and to wait for any reply or any data while
    // the server has gone silent.
    void setTimeouts(int connectSeconds, int idleSeconds);
    // The pace every operation keeps, from the next one on.
    void setPace(const Pace &pace) { m_pace = pace; }
    Pace pace() const { return m_pace; }

    // Opens the control connection and logs in.
    int connect();
    // Says goodbye to the server (waiting at most the idle time) and closes the connection.
    void disconnect();
    bool isConnected() const { return m_connected; }

    // Changes the remote folder: absolute when it starts with "/", otherwise below the
    // current one (the login folder just after connect()).
    int changeDirectory(const QString &folder);
    QString remoteDirectory() const { return m_folder; }

    // When on, each entry that a listing passes on carries its size in bytes (one more
    // question to the server per matching entry).
    void setListWithSizes(bool on) { m_listWithSizes = on; }
    bool listWithSizes() const { return m_listWithSizes; }

    // When off, a download does not ask the file's size first (one command less per file);
    // its progress then reports a total of 0. A caller that checks the content itself
    // (a zip carries its own checksums) has no use for the size.
    void setSizeBeforeDownload(bool on) { m_sizeBeforeDownload = on; }

    // Lists the current remote folder and raises the list event once per file whose name
    // matches the mask ("?" one character, "*" any run, letters without regard to case), in
    // the server's order, before returning. Names that are not bare file names are skipped.
    // The sizes come with the listing, in one command (MLSD, or LIST where the server does not
    // know it; 0 when its lines do not read), unless listWithSizes asks each file's size.
    // A listing that passes kListingBytes, kListingNames matching names or the pace's
    // listingMs is cut there: the entries of the whole lines read before it are raised (with
    // no size when each was to be asked), the connection is dropped, and ListingCut returned;
    // failureCause() says which bound was passed.
    int listFiles(const QString &mask);
    // The same names, returned rather than raised as list events; cut as above, with names
    // holding those read before the bound.
    int listNames(const QString &mask, QStringList &names);

    // Transfers through files; a download replaces the local file only when it is complete.
    int getFile(const QString &localPath, const QString &remoteName);
    // Into a device the caller opened and answers for, also when the transfer fails. A size
    // known from a listing is reported as the progress's total when the server tells none.
    int getFile(QIODevice &sink, const QString &remoteName, qint64 knownSize = 0);
    int putFile(const QString &localPath, const QString &remoteName);
    int renameFile(const QString &oldName, const QString &newName);
    int deleteFile(const QString &remoteName);
    // The size of a remote file in bytes: Ok with -1 when the server does not tell sizes, a
    // failure when the file is not there.
    int fileSize(const QString &remoteName, qint64 *size);

    // A rename that also works on servers that refuse to rename onto an existing name: when the
    // plain rename fails while both files are there, newName is removed and the rename tried
    // again. Only for a newName that stands for the same content as oldName.
    int renameReplacing(const QString &oldName, const QString &newName);
    // Puts the local file on the server under finalName only once it is complete: any leftover
    // temporaryName of an earlier attempt is removed, the file is uploaded as temporaryName and
    // renamed (replacing) to finalName, and the server must then hold the file's size under
    // finalName (or under temporaryName again, when a receiver renamed it meanwhile). A file of
    // the wrong size under finalName is removed. Ok only when all of that holds. The rename
    // goes in the upload's own operation, after the server confirmed the transfer; a rename
    // that fails says so in failureCause().
    // With namesAbsent the caller has seen, in a listing taken before, that neither name is on
    // the server: there is no leftover to remove, and the upload's and rename's own replies
    // prove that finalName holds this file, so the removal and the size check are skipped.
    int uploadAs(const QString &localPath, const QString &temporaryName, const QString &finalName,
                 bool namesAbsent = false);

    // Stops the running operation, or else the next one, within a fraction of a second also
    // when the server has gone silent; safe to call from another thread or from an event
    // handler. The operation returns a non-zero code; the session stays usable (it logs in
    // anew when the server needs it). An exception thrown by a progress or reply handler stops the
    // operation the same way and then reaches the operation's caller.
    void cancel() { m_cancel = true; }

    QString lastErrorText() const { return m_lastError; }
    // Why the last operation failed, for a log line: in Portuguese (the connection refused, the
    // login refused, a folder or file that is not there, a full disk...) with the server's
    // address, then " — " and the technical text: the server's reply when it refused (its code
    // and text), otherwise libcurl's or the session's text. Never the password.
    QString failureCause() const;
    int lastReplyCode() const { return m_lastReplyCode; }
    // The text of the server's last complete reply, without its code (as the reply event has it).
    QString lastReplyText() const { return m_lastReplyText; }

    void setFileListHandler(FileListHandler h) { m_onFileList = std::move(h); }
    void setProgressHandler(ProgressHandler h) { m_onProgress = std::move(h); }
    void setReplyHandler(ReplyHandler h) { m_onReply = std::move(h); }

    // A name as listed by a server may be used as a local file name or inside a statement
    // only when it is bare: no folder separators, "..", quotes or control characters.
    static bool isBareName(const QString &name);
    // The listing's mask rule.
    static bool matchesMask(const QString &name, const QString &mask);

private:
    struct Curl;

    // The reply a command the session sends itself must get.
    enum class Expect {
        Pending, // 350: RNFR, waiting for the rest of the rename
        Done, // 2xx: RNTO, DELE, TYPE
        Size, // 213: SIZE
    };
    // A command the session sends itself in an operation, and the reply it got there.
    struct Command
    {
        QByteArray line;
        Expect expect;
        bool sent = false;
        int code = 0; // of the reply; 0 while none came
        QString text = {};

        bool accepted() const;
    };
    // A reply that was not the one its command expects, with the command's verb.
    struct WrongReply
    {
        QByteArray verb;
        int code = 0;
        QString text;
    };
    // The bound a listing passed.
    enum class Cut { None, Bytes, Names, Time };
    // Takes each line of a listing, without its line end (whole: false for a line past
    // kListingLine, which is not kept); false: the bound of names is passed, and the listing
    // ends.
    using LineTaker = std::function<bool(const QByteArray &line, bool whole)>;

    int perform();
    bool pastDeadline(qint64 bytesMoved) const;
    int fail(int code, const QString &text);
    int failWithReply(int code, const WrongReply &reply);
    int requireConnected();
    int checkTransferName(const QString &remoteName);
    int checkRenameNames(const QString &oldName, const QString &newName);
    int localFileError(const QString &path, const QIODevice &file);
    // then: commands sent once the server has confirmed the transfer.
    int transfer(const QString &remoteName, QIODevice &file, bool upload, QList<Command> then = {});
    // Runs the commands in the current folder as one operation of their own, each judged by
    // the reply it expects; the first that does not get it fails the operation, and those
    // after it are not sent.
    int command(QList<Command> commands);
    int judgeCommands(int performed);
    static QList<Command> renameCommands(const QString &oldName, const QString &newName);
    // After a rename that failed while the connection stayed: when both files are there,
    // newName is removed and the rename tried again; otherwise the rename's failure stands.
    int replaceAfterFailedRename(const QString &oldName, const QString &newName, int failure);
    void dropConnection();
    // Listings: the request (MLSD, LIST, NLST) on the current folder, each whole line to take,
    // within the bounds.
    int list(const char *request, const LineTaker &take);
    int listWithSizesInOneCommand(const QString &mask, QList<FtpFileEntry> &entries);
    int nameListing(const QString &mask, QStringList &names);
    bool takeListing(const char *data, size_t size);
    int listingCut();
    QString urlFor(const QString &folder, const QString &name) const;
    void prepare(const QString &url);
    void takeCommandSent(const char *data, size_t size);
    bool takeReplyLine(const char *data, size_t size);
    void noteProgress(qint64 done, qint64 total);

    std::unique_ptr<Curl> m_curl;
    QString m_host;
    QString m_user;
    QString m_password;
    QString m_hostPart; // host and port as they go into URLs, checked by connect()
    QString m_folder;
    int m_connectTimeout = 30;
    int m_idleTimeout = 60;
    Pace m_pace;
    QElapsedTimer m_operationTimer; // since the running operation started
    bool m_pastDeadline = false; // the running operation fell behind its pace
    qint64 m_bytesMoved = 0; // by the running operation, as libcurl last told
    bool m_slowTransfer = false; // the last operation past its deadline moved data
    bool m_connected = false;
    bool m_listWithSizes = false;
    bool m_machineListRefused = false; // the server does not know MLSD
    qint64 m_knownSize = 0; // of the download in progress, from a listing
    bool m_sizeBeforeDownload = true;
    // Whether the server is known to be in binary mode, where every server answers SIZE: set
    // when a "TYPE I" got its 2xx on this connection, and cleared by any other TYPE, a login
    // or a new connection.
    bool m_binaryMode = false;
    std::atomic<bool> m_cancel = false;
    bool m_inTransfer = false;
    std::exception_ptr m_handlerError; // thrown by a handler inside libcurl, thrown on after
    qint64 m_lastDone = -1;
    qint64 m_lastTotal = -1;
    QString m_lastError;
    int m_lastResult = Ok; // of the last failure
    long m_lastOsErrno = 0; // the system's error number of the last failed connection
    int m_lastReplyCode = 0;
    QString m_lastReplyText;
    QByteArray m_failedVerb; // of the command whose reply failed the last operation
    bool m_renameFailed = false; // the last failure was an uploaded file's rename
    ServerReply m_reply; // the reply being read

    // The running operation's commands, as libcurl sends them.
    QList<Command> m_commands; // the session's own, in the order they go
    qsizetype m_commandsSent = 0;
    qsizetype m_replyTo = -1; // the own command the next reply answers; -1: one of libcurl's
    QByteArray m_sentVerb; // of the last command sent
    bool m_sentBinaryType = false; // the last command sent was "TYPE I"
    std::optional<WrongReply> m_preliminary; // a 1xx to anything but a transfer

    // The running listing.
    LineTaker m_takeLine;
    QByteArray m_partialLine; // what came of the line being read
    bool m_skippingLine = false; // the line being read is past kListingLine
    qint64 m_listedBytes = 0;
    Cut m_cut = Cut::None; // passed by the running operation
    Cut m_failedCut = Cut::None; // by the last listing cut
    bool m_inListing = false;
    QElapsedTimer m_listingTimer; // since the listing (and any fallback to names) started

    FileListHandler m_onFileList;
    ProgressHandler m_onProgress;
    ReplyHandler m_onReply;
};

} // namespace platform
