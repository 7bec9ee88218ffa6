#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

namespace platform {

// The close message of a program's window, found by its caption and program folder: the running
// program listens on a per-user local socket named after both; another program (the updater)
// posts the close message to it. Only the exact message runs the handler.
class CloseChannel : public QObject
{
    Q_OBJECT
public:
    CloseChannel(const QString &caption, const QString &programFolder,
                 std::function<void()> onClose, QObject *parent = nullptr);
    ~CloseChannel() override;

    // Starts listening. Call only while holding the program's instance lock: a socket left by a
    // dead copy is removed first.
    bool listen();
    QString errorString() const;

    // Posts the close message to the window of that caption in that folder and returns without
    // waiting for it to close. False when no such window listens.
    static bool postClose(const QString &caption, const QString &programFolder);

    // The socket name for a caption and folder: the user id and a hash of both.
    static QString serverName(const QString &caption, const QString &programFolder);

    // The bytes a close message consists of, alone on its connection.
    static QByteArray closeMessage();

signals:
    // A connection ended without being the close message; nothing was done.
    void rejected();

private:
    void accept();

    QString m_name;
    std::function<void()> m_onClose;
    QLocalServer *m_server;
};

} // namespace platform
