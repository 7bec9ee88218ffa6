/*
 * Plays the server side of one SMTP conversation on a thread of its own. The constructor binds a
 * loopback port and returns once that port is known. The thread serves the first client with
 * replies taken from the Script. received() joins the thread before returning every line the
 * client sent, since only that thread writes m_lines and m_socket.
 */
#include "support/smtpsink/ScriptedSmtpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <future>
#include <memory>

namespace testing_support {

namespace {

// Bounds every wait (for the connection, a line or a write), so a client that never comes or falls
// silent ends the thread after 30 seconds.
constexpr int kWaitMs = 30000;

} // namespace

ScriptedSmtpServer::ScriptedSmtpServer(Script script)
    : m_script(std::move(script))
{
    std::promise<quint16> listening;
    auto port = listening.get_future();
    m_thread = std::thread([this, p = std::move(listening)]() mutable {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        p.set_value(server.serverPort());
        if (server.waitForNewConnection(kWaitMs)) {
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            m_socket = socket.get();
            serve();
            m_socket = nullptr;
        }
    });
    // Blocks until the thread has bound port 0 and reported the port the system chose, so port()
    // is valid once the object exists.
    m_port = port.get();
}

ScriptedSmtpServer::~ScriptedSmtpServer()
{
    if (m_thread.joinable())
        m_thread.join();
}

QList<QByteArray> ScriptedSmtpServer::received()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_lines;
}

void ScriptedSmtpServer::serve()
{
    QTcpSocket &s = *m_socket;
    const auto say = [&](const QByteArray &line) {
        s.write(line + "\r\n");
        s.waitForBytesWritten(kWaitMs);
    };
    say("220 teste ESMTP");
    bool inData = false;
    while (s.state() == QAbstractSocket::ConnectedState) {
        if (!s.canReadLine() && !s.waitForReadyRead(kWaitMs))
            return;
        const QByteArray line = s.readLine().trimmed();
        m_lines.append(line);
        // Tested before any command, so text lines that start with MAIL, RCPT or QUIT count as
        // data until the lone dot.
        if (inData) {
            if (line == ".") {
                inData = false;
                say("250 aceite");
            }
        } else if (line.startsWith("EHLO")) {
            say("250-teste\r\n250 AUTH PLAIN");
        } else if (line == "AUTH PLAIN") {
            say("334 ");
        } else if (m_lines.size() >= 2 && m_lines.at(m_lines.size() - 2) == "AUTH PLAIN") {
            say(m_script.acceptLogin ? "235 2.7.0 ok" : "535 5.7.8 recusado");
        } else if (line.startsWith("MAIL")) {
            say(m_script.mailReply);
        } else if (line.startsWith("RCPT")) {
            say(m_script.rcptReply);
        } else if (line == "DATA") {
            inData = true;
            say("354 continue");
        } else if (line == "QUIT") {
            say(m_script.quitReply);
            return;
        } else {
            say("250 ok");
        }
    }
}

} // namespace testing_support
