#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;

namespace platform {

// The close message of a program's window, found by its caption and program folder: the running
// program listens on a local socket named after both, in a folder where only its user can create
// names; another program of that user (the updater) posts the close message to it. Each end
// checks the other's user: only the exact message, from a program of the same user, runs the
// handler, and the message goes only to a program of the same user.
class CloseChannel : public QObject
{
    Q_OBJECT
public:
    CloseChannel(const QString &caption, const QString &programFolder,
                 std::function<void()> onClose, QObject *parent = nullptr);
    ~CloseChannel() override;

    // Starts listening (true when it already does), in the first of the places socketFolders()
    // lists where it can, making the user's own folders when they are missing: a folder another
    // user holds, or where the socket cannot be made, is passed over. A socket file nobody
    // answers on (left by a copy that died) is replaced; one that answers belongs to a running
    // program and is never taken over.
    bool listen();
    bool isListening() const;
    // Where it listens; empty when it does not.
    QString path() const;
    QString errorString() const;

    // Posts the close message to the window of that caption in that folder and returns without
    // waiting for it to close. False when no such window listens.
    static bool postClose(const QString &caption, const QString &programFolder);

    // The socket's full path for a caption and folder where listen() tries first: in the first
    // of socketFolders() that can hold it.
    static QString serverName(const QString &caption, const QString &programFolder);

    // Where the socket may live, best first: $XDG_RUNTIME_DIR, a 0700 folder of the user's own in
    // the temporary folder (made when missing), a 0700 folder ".dravik" of the user's own in the
    // home folder (listed once listen() has made it), the program folder. A folder of the first
    // three kinds counts only when it is a real folder of this user that nobody else may enter,
    // the program folder only when it is a real folder of this user where nobody else may
    // create names. In a folder the socket is named "dravik-" and a hash of caption and program
    // folder, or, where the folder's path leaves too little room for that, "d-" and part of the
    // same hash; where even that does not fit, it keeps its usual name and is reached through a
    // descriptor of the folder (a path under /proc/self/fd), so any of these folders can hold it.
    static QStringList socketFolders(const QString &programFolder);

    // The bytes a close message consists of, alone on its connection.
    static QByteArray closeMessage();

signals:
    // A connection ended without being the close message; nothing was done.
    void rejected();

private:
    void accept();
    void releaseFolder();

    QString m_caption;
    QString m_folder;
    QString m_error;
    // Where it listens, and the descriptor of that folder when the socket is reached through it.
    QString m_path;
    int m_listenFolder = -1;
    std::function<void()> m_onClose;
    QLocalServer *m_server;
};

} // namespace platform
