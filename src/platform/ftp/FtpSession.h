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
    // libcurl code of the operation (all of them non-zero).
    enum Result : int {
        Ok = 0,
        NotConnected = 1000,
        InvalidHost,
        InvalidName,
        LocalFileError,
        SizeMismatch,
        // The operation fell behind its pace (see Pace); the connection is dropped.
        PastDeadline,
        // A listing passed its bound of bytes or of time: the entries read before the bound
        // were passed on, and the connection is dropped.
        ListingCut,
    };

    using Pace = FtpPace;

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
    int listFiles(const QString &mask);
    // The same names, returned rather than raised as list events.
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
    // the wrong size under finalName is removed. Ok only when all of that holds.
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

    int perform();
    bool pastDeadline(qint64 bytesMoved) const;
    int listWithSizesInOneCommand(const QString &mask, QList<FtpFileEntry> &entries);
    int fail(int code, const QString &text);
    int requireConnected();
    int checkTransferName(const QString &remoteName);
    int localFileError(const QString &path, const QIODevice &file);
    int transfer(const QString &remoteName, QIODevice &file, bool upload);
    // Runs the commands on the control connection in the current folder, one after another
    // while they succeed.
    int command(const QList<QByteArray> &lines);
    int command(const QByteArray &line);
    QString urlFor(const QString &folder, const QString &name) const;
    void prepare(const QString &url);
    void takeReplyLine(const char *data, size_t size);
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
    // Whether the server is known to be in binary mode, where every server answers SIZE:
    // libcurl sets it for transfers and ASCII for listings.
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
    ServerReply m_reply; // the reply being read
    QByteArray m_body; // what a listing or a size question brings back

    FileListHandler m_onFileList;
    ProgressHandler m_onProgress;
    ReplyHandler m_onReply;
};

} // namespace platform
