/*
 * Tests MailSender, which sends one MailRequest in a single call and returns a result code with a
 * log text for each code. A fixed clock and a fixed random sequence make the Date and Message-ID
 * headers exact. Delivery is checked against the SmtpSink. The login, which the sink does not
 * show, is checked against LoginServer: a small SMTP server on its own thread that records every
 * line it receives and accepts or refuses the login as told.
 */
#include "platform/mail/MailSender.h"
#include "support/TestDoubles.h"
#include "support/smtpsink/SmtpSink.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimeZone>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using platform::MailRequest;
using platform::MailSender;
using testing_support::SmtpSink;

namespace {

// 1796653815 seconds since 1970 in UTC, which shows in the Message-ID.
const QDateTime fixedNow(QDate(2026, 12, 7), QTime(14, 30, 15), Qt::UTC);

// A mail with a login to a server on this machine.
MailRequest loginMail(quint16 port)
{
    MailRequest mail;
    mail.server = QStringLiteral("127.0.0.1");
    mail.port = port;
    mail.recipients = QStringLiteral("um@site.pt");
    mail.from = QStringLiteral("dravik@loja.pt");
    mail.subject = QStringLiteral("PLW");
    mail.body = QStringLiteral("A falha relatada anteriormente encontra-se resolvida.");
    mail.login = QStringLiteral("conta");
    mail.password = QStringLiteral("segredo-42");
    return mail;
}

// The fixture installs the clock and random source for each test, so SendMail stamps every mail
// with fixedNow and with 0xdeadbeef and 0x1234.
class MailSenderTest : public ::testing::Test
{
protected:
    testing_support::FixedClock clock {fixedNow};
    testing_support::SequenceRandom random {{0xdeadbeef, 0x1234}};
    rt::ScopedClock scopedClock {&clock};
    rt::ScopedRandom scopedRandom {&random};
};

TEST_F(MailSenderTest, DeliversToTheSinkWithEveryRecipientAndHeader)
{
    SmtpSink sink;
    ASSERT_TRUE(sink.isRunning()) << sink.error().toStdString();

    MailRequest mail;
    mail.server = QStringLiteral("127.0.0.1");
    mail.port = sink.port();
    // A trailing separator and mixed separators must still give exactly three recipients.
    mail.recipients = QStringLiteral("um@site.pt; dois@site.pt ,tres@site.pt;");
    mail.from = QStringLiteral("  dravik@loja.pt ");
    mail.subject = QStringLiteral("Falha PLW");
    // A body with a line holding only "." must arrive unchanged, so the client must escape it in
    // the SMTP data.
    mail.body = QStringLiteral("Não foi possível ligar.\r\nLinha dois: ação\r\n.\r\nfim");
    QString detail;
    ASSERT_EQ(MailSender::SendMail(mail, &detail), MailSender::Ok) << detail.toStdString();

    const auto messages = sink.messages();
    ASSERT_EQ(messages.size(), 1);
    const auto &m = messages.first();
    EXPECT_EQ(m.from, "dravik@loja.pt");
    EXPECT_EQ(m.to, QStringList({"um@site.pt", "dois@site.pt", "tres@site.pt"}));
    EXPECT_EQ(m.subject, "Falha PLW");
    EXPECT_EQ(m.body, mail.body);
    EXPECT_EQ(m.headers.value("date"), "Mon, 07 Dec 2026 14:30:15 +0000");
    // The two random values as 8 hex digits each, then the time in seconds, then the sender's
    // domain.
    EXPECT_EQ(m.headers.value("message-id"), "<deadbeef00001234.1796653815@loja.pt>");
    EXPECT_EQ(m.headers.value("to"), "um@site.pt, dois@site.pt, tres@site.pt");
}

TEST_F(MailSenderTest, FailuresGiveTheirResultAndLogLine)
{
    // The port is free, so nothing answers and the connection fails.
    const MailRequest mail = loginMail(testing_support::freeLocalPort());

    QString detail;
    EXPECT_EQ(MailSender::SendMail(mail, &detail), MailSender::ConnectFailed);
    // The detail of a failure never includes the password.
    EXPECT_FALSE(detail.contains(u"segredo-42"));
    EXPECT_EQ(MailSender::logText(MailSender::ConnectFailed),
              "SMTP - Não foi possível ligar ao servidor");

    MailRequest noSender = mail;
    noSender.from = QStringLiteral("   ");
    EXPECT_EQ(MailSender::SendMail(noSender), MailSender::NoSender);
    EXPECT_EQ(MailSender::logText(MailSender::NoSender),
              "SMTP - Tem que introduzir um email origem!.");

    MailRequest noRecipient = mail;
    // Only separators, so no recipient is left and the send fails.
    noRecipient.recipients = QStringLiteral(" ; , ");
    EXPECT_EQ(MailSender::SendMail(noRecipient), MailSender::SendFailed);
    EXPECT_EQ(MailSender::logText(MailSender::SendFailed),
              "SMTP - Não foi possível enviar o email.");

    MailRequest badServer = mail;
    // A server name with a path and a query is not a host, and fails as a connection failure.
    badServer.server = QStringLiteral("host/caminho?x");
    EXPECT_EQ(MailSender::SendMail(badServer), MailSender::ConnectFailed);
    EXPECT_EQ(MailSender::logText(MailSender::Ok), "");
}

TEST(MailSenderRecipients, SplitAtSemicolonsAndCommas)
{
    EXPECT_EQ(MailSender::splitRecipients(QStringLiteral("a@x.pt")), QStringList({"a@x.pt"}));
    EXPECT_EQ(MailSender::splitRecipients(QStringLiteral(" a@x.pt ;b@y.pt,, c@z.pt ; ")),
              QStringList({"a@x.pt", "b@y.pt", "c@z.pt"}));
    EXPECT_TRUE(MailSender::splitRecipients(QStringLiteral(" ;,")).isEmpty());
}

TEST(MailSenderMessage, HeadersStayOneLineAndTextsAreEncoded)
{
    MailRequest mail;
    mail.from = QStringLiteral("dravik@loja.pt");
    mail.recipients = QStringLiteral("a@x.pt\r\nBcc: intruso@x.pt");
    mail.subject = QStringLiteral("Falha\r\nBcc: intruso@x.pt");
    mail.body = QStringLiteral("corpo");
    const QDateTime lisbonSummer(QDate(2026, 7, 1), QTime(9, 5, 0), QTimeZone(3600));
    const QByteArray raw = MailSender::buildMessage(mail, lisbonSummer, 1, 2);
    EXPECT_FALSE(raw.contains("\nBcc"));
    EXPECT_TRUE(raw.contains("Date: Wed, 01 Jul 2026 09:05:00 +0100\r\n"));
    EXPECT_TRUE(raw.contains("Message-ID: <0000000100000002.1782893100@loja.pt>\r\n"));

    mail.subject = QStringLiteral("  ");
    mail.body = QStringLiteral("   ");
    const auto empty = SmtpSink::parse(MailSender::buildMessage(mail, lisbonSummer, 1, 2));
    EXPECT_FALSE(empty.headers.contains("subject"));
    EXPECT_EQ(empty.body, "");

    mail.subject = QStringLiteral("Comunicação restabelecida às 09:05 — ") + QString(40, u'é');
    const auto accented = SmtpSink::parse(MailSender::buildMessage(mail, lisbonSummer, 1, 2));
    EXPECT_EQ(accented.subject, mail.subject);
    for (const QByteArray &line : MailSender::buildMessage(mail, lisbonSummer, 1, 2).split('\n'))
        EXPECT_LE(line.size(), 78);
}

// A scripted SMTP server on its own thread, for what the sink cannot check: the login.
class LoginServer
{
public:
    explicit LoginServer(bool acceptLogin)
    {
        // The thread hands back its listening port through the promise; the constructor waits for
        // it, so port() is valid once the constructor returns.
        std::promise<quint16> listening;
        auto port = listening.get_future();
        m_thread = std::thread(
            [this, acceptLogin, p = std::move(listening)]() mutable { serve(acceptLogin, p); });
        m_port = port.get();
    }
    // Waits for the thread, which ends on QUIT, on a read timeout, or when no client connects
    // within 30 s.
    ~LoginServer()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    quint16 port() const { return m_port; }
    // Every line the client sent, after the thread ended.
    QList<QByteArray> received()
    {
        // Joining first means m_lines is read only after the thread has stopped writing it.
        if (m_thread.joinable())
            m_thread.join();
        return m_lines;
    }

private:
    void serve(bool acceptLogin, std::promise<quint16> &listening)
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        listening.set_value(server.serverPort());
        if (!server.waitForNewConnection(30000))
            return;
        std::unique_ptr<QTcpSocket> s(server.nextPendingConnection());
        const auto say = [&](const QByteArray &line) {
            s->write(line + "\r\n");
            s->waitForBytesWritten(5000);
        };
        say("220 teste ESMTP");
        bool inData = false;
        // Answers one line at a time; in data mode it only waits for the "." line, and a client
        // silent for 10 s ends the session.
        while (s->state() == QAbstractSocket::ConnectedState) {
            if (!s->canReadLine() && !s->waitForReadyRead(10000))
                return;
            const QByteArray line = s->readLine().trimmed();
            m_lines.append(line);
            if (inData) {
                if (line == ".") {
                    inData = false;
                    say("250 aceite");
                }
            } else if (line.startsWith("EHLO")) {
                // A two-line EHLO reply that offers AUTH PLAIN, so the client can log in.
                say("250-teste\r\n250 AUTH PLAIN");
            } else if (line == "AUTH PLAIN") {
                say("334 ");
            } else if (m_lines.size() >= 2 && m_lines.at(m_lines.size() - 2) == "AUTH PLAIN") {
                say(acceptLogin ? "235 2.7.0 ok" : "535 5.7.8 recusado");
            } else if (line == "DATA") {
                inData = true;
                say("354 continue");
            } else if (line == "QUIT") {
                say("221 adeus");
                return;
            } else {
                say("250 ok");
            }
        }
    }

    std::thread m_thread;
    quint16 m_port = 0;
    QList<QByteArray> m_lines;
};

TEST_F(MailSenderTest, LogsInWhenALoginIsGivenAndReportsARefusal)
{
    MailRequest mail = loginMail(0);

    {
        // Each block gets its own server; received() waits for it to end, which happens after
        // QUIT.
        LoginServer server(true);
        mail.port = server.port();
        QString detail;
        EXPECT_EQ(MailSender::SendMail(mail, &detail), MailSender::Ok) << detail.toStdString();
        const auto lines = server.received();
        const auto auth = lines.indexOf("AUTH PLAIN");
        ASSERT_GE(auth, 0);
        EXPECT_EQ(QByteArray::fromBase64(lines.at(auth + 1)),
                  QByteArray("\0conta\0segredo-42", 17));
        EXPECT_TRUE(lines.contains("MAIL FROM:<dravik@loja.pt>"));
        EXPECT_TRUE(lines.contains("RCPT TO:<um@site.pt>"));
    }
    {
        LoginServer server(false);
        mail.port = server.port();
        QString detail;
        // A refused login is reported as a connection failure, the detail holds no password, and
        // no message data is sent.
        EXPECT_EQ(MailSender::SendMail(mail, &detail), MailSender::ConnectFailed);
        EXPECT_FALSE(detail.contains(u"segredo-42"));
        EXPECT_FALSE(server.received().contains("DATA"));
    }
}

} // namespace
