#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace testing_support {

// A real FTP server for tests: pyftpdlib run by the system interpreter on 127.0.0.1, on a free
// port, serving a fresh temporary folder to one user with a generated password and write
// rights. The constructor starts it and waits until it answers; the destructor stops it. The
// server also ends when the thread that started it ends, so start it on a thread that outlives
// its use (the test's own). A folder holding a file named ".unreadable" cannot be listed, as
// a folder the account may not read (tests run as root, for whom permissions do not count).
// One holding ".nosize" answers SIZE as a server without the command, one holding ".sizelie"
// answers it with a size no file there has; one holding ".nolistsize" lists names without
// sizes. Listings come in name order.
class FtpTestServer
{
public:
    // What the server does with a name that exists, as the common daemons differ.
    enum class Mode {
        Overwrite, // an upload or a rename replaces the file
        Strict, // an upload onto a file or a rename onto a name that exists is refused
        AutoRename, // an upload onto a file that exists is stored as name.1, name.2, ...
    };

    // With logCommands the server's log names every command it receives ("<- CMD arg"). With
    // replyDelayMs every reply waits that long, as a distant site's do; with commandDelayMs
    // every command waits that long before it is carried out, however many replies it has.
    explicit FtpTestServer(Mode mode = Mode::Overwrite, bool logCommands = false,
                           int replyDelayMs = 0, int commandDelayMs = 0);
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer &) = delete;
    FtpTestServer &operator=(const FtpTestServer &) = delete;

    bool isRunning() const;
    Mode mode() const { return m_mode; }
    // "overwrite", "strict" or "autorename", for test names and messages.
    static const char *modeName(Mode mode);
    // Why the server did not start (with its log), when isRunning() is false.
    QString errorText() const { return m_error; }
    // What the server has logged so far (its start, each connection and command), for the
    // message of a failed check.
    QString logText() const;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    // "127.0.0.1:port", the form a client's host setting takes.
    QString hostPort() const;
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    // The folder the user logs into.
    QString rootPath() const { return m_root.path(); }
    // Absolute local path of a file or folder below the root.
    QString pathOf(const QString &relative) const;
    // The server's log file (its start line, sessions, transfers; commands with logCommands).
    QString logPath() const;

    // Holds the reply to the next rename onto a name that matches pattern (a regular expression
    // for the whole name): the rename is done, and its client hears of it only once
    // releaseRename() is called, so that it can be stopped in between.
    void holdRenameTo(const QString &pattern);
    // The name whose rename is held; empty while none is.
    QString heldRename() const;
    void releaseRename();

    // Moves the data of each command (RETR, STOR, LIST, NLST, MLSD) on a name matching pattern
    // (a regular expression for the whole file name, or the listed folder's) at that many
    // bytes a second, a few bytes at a time, from the next such command on; 0 stops it.
    void trickle(const QString &command, const QString &pattern, int bytesPerSecond);

    // Makes the server fail at random, repeatably for a seed: each transfer, listing, rename,
    // removal, size, type or folder command fails with probability rate (the connection
    // dropped, a refusal, a transfer cut short with 426, a rename or removal done whose reply is
    // lost, or the whole server ended). commands narrows the faults to those commands ("TYPE"),
    // or widens them to every command the server gets ("*": the login and passive mode too);
    // kinds to those kinds ("error", "drop", ...). stopFaults() makes it reliable again.
    void startFaults(quint32 seed, double rate, const QStringList &commands = {},
                     const QStringList &kinds = {});
    void stopFaults();
    // Makes the next command (RETR, STOR, RNTO, ...) on a name matching pattern fail once, in
    // the way kind names ("drop", "error", "cut", "lost-reply", "die").
    void failOnce(const QString &kind, const QString &command, const QString &pattern);
    // What the server does with a command a test gives a reply of its own.
    enum class Answer {
        NotDone, // the command is not carried out: the reply is all the client gets
        Done, // the command is carried out, and the reply stands in for its own
        DoneAfter, // the reply, then the command carried out with its own reply after it
    };
    // From now on every command (RNTO, TYPE, SIZE, ... answered at once, not a transfer) on a
    // name or argument matching pattern gets reply, a whole reply line of any class ("150
    // more", "350 more"), in the way how says; several may be in force. stopAnswering() lets
    // the server answer as itself again.
    void answer(const QString &command, const QString &pattern, Answer how, const QString &reply);
    void stopAnswering();
    // The faults made so far, one "KIND CMD NAME" line each.
    QStringList faultsDone() const;
    // Starts the server again on its port, with its folder and account, when it has ended
    // (killed, or ended by a fault). False when it does not answer.
    bool ensureRunning();

    // Ends the server at once, as a crash would (SIGKILL to its process id).
    void kill();
    // Freezes the server (SIGSTOP) so that it stops answering, and lets it go on (SIGCONT).
    void pause();
    void resume();

private:
    void start(quint16 port = 0);
    // Whether the server greets a new connection.
    bool answers() const;
    void signal(int number);

    Mode m_mode;
    bool m_logCommands;
    int m_replyDelayMs;
    int m_commandDelayMs;
    QTemporaryDir m_root;
    QTemporaryDir m_work; // the server's log, outside the served folder
    std::unique_ptr<QProcess> m_process;
    QString m_user;
    QString m_password;
    quint16 m_port = 0;
    bool m_paused = false;
    QStringList m_answers; // the lines of the answers in force
    QString m_error;
};

} // namespace testing_support
