#pragma once

#include <QByteArray>
#include <QList>
#include <thread>

class QTcpSocket;

namespace testing_support {

// An SMTP server on 127.0.0.1 for what the sink cannot show: the login a client gives, and
// a server that refuses the sender or a recipient or answers QUIT with an error. Serves one
// connection on a thread of its own, with bounded waits, then ends.
class ScriptedSmtpServer
{
public:
    struct Script
    {
        bool acceptLogin = true; // AUTH PLAIN is offered; 235 or 535
        QByteArray rcptReply = "250 ok";
        QByteArray quitReply = "221 adeus";
        QByteArray mailReply = "250 ok"; // to MAIL FROM
    };

    explicit ScriptedSmtpServer(Script script);
    ~ScriptedSmtpServer();
    ScriptedSmtpServer(const ScriptedSmtpServer &) = delete;
    ScriptedSmtpServer &operator=(const ScriptedSmtpServer &) = delete;

    quint16 port() const { return m_port; }
    // Every line the client sent, once the conversation is over.
    QList<QByteArray> received();

private:
    void serve();

    Script m_script;
    std::thread m_thread;
    quint16 m_port = 0;
    QList<QByteArray> m_lines;
    QTcpSocket *m_socket = nullptr; // the connection, while it is served
};

} // namespace testing_support
