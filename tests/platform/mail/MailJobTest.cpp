/*
 * Runs the mail job end to end against an SMTP sink shared by the whole suite, a scripted server,
 * or a fake session, and checks four things: the progress texts a window would show, the
 * notifier's log lines and colours, the mails the sink received, and the message files left in the
 * work folder. Each fixture test points the job at its own temporary work folder and installs a
 * recording notifier. It then builds a request, runs a MailJob over an SmtpClient or a
 * FakeSession, and compares the outcome. The last tests check, without the fixture, how message
 * file names are chosen, the default work folder, and how a server setting is split into host and
 * port.
 */
#include "platform/mail/MailJob.h"
#include "platform/mail/SmtpClient.h"
#include "platform/mail/SmtpSession.h"
#include "runtime/RtError.h"
#include "support/TestDoubles.h"
#include "support/smtpsink/ScriptedSmtpServer.h"
#include "support/smtpsink/SmtpSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using platform::MailJob;
using platform::MailRequest;
using platform::SmtpClient;
using testing_support::ScriptedSmtpServer;
using testing_support::SmtpSink;

namespace {

// Progress texts of a run with no attachment step, in order; tests that expect attachments splice
// their steps in after the first text.
const QStringList kSuccessSteps {
    "Inicializando Mensagem..", "Codificando Mensagem...", "Conectando...",
    "Enviando Mensagem...",     "Desconectando...",        "Desconectando.."};

// What a window would show.
class RecordingObserver final : public MailJob::Observer
{
public:
    void progress(const QString &text) override
    {
        texts.append(text);
        if (onProgress)
            onProgress(text);
    }
    void attachments(const QString &folder, const QStringList &names) override
    {
        listedFolder = folder;
        listed = names;
    }
    void sending(qint64 done, qint64 total) override
    {
        lastDone = done;
        lastTotal = total;
    }
    void sent() override { wasSent = true; }

    QStringList texts;
    QString listedFolder;
    QStringList listed;
    qint64 lastDone = -1;
    qint64 lastTotal = -1;
    bool wasSent = false;
    // Called on every progress text before the test checks it, so a test can act in the middle of
    // a run, as the cancel test does.
    std::function<void(const QString &)> onProgress;
};

// A server conversation that only answers as it is told, for the steps no real server
// shows: a connection already open that will not close, and a failure of the program.
class FakeSession final : public platform::SmtpSession
{
public:
    bool isConnected() const override { return connected; }
    // Records each call in order, so a test can show that the job disconnected first or never
    // connected; throwOnConnect raises a run-time error instead of returning a result.
    int connect(const QString &, const QString &, const QString &) override
    {
        calls.append("connect");
        if (throwOnConnect)
            throw rt::Error(rt::ErrOutOfMemory);
        connected = true;
        return 0;
    }
    int sendFile(const QString &, const QStringList &, const QString &,
                 const std::function<void(qint64, qint64)> &) override
    {
        calls.append("send");
        return 0;
    }
    // Fails while leaving connected true when disconnectFails is set, which models a connection
    // that cannot be closed.
    int disconnect() override
    {
        calls.append("disconnect");
        if (disconnectFails)
            return 1;
        connected = false;
        return 0;
    }
    QString failureCause() const override { return QStringLiteral("ligação presa"); }

    bool connected = false;
    bool disconnectFails = false;
    bool throwOnConnect = false;
    QStringList calls;
};

class MailJobTest : public ::testing::Test
{
protected:
    // One sink serves every test in the suite, so each test counts only the mails that arrive
    // after its own SetUp.
    static void SetUpTestSuite() { sink = std::make_unique<SmtpSink>(); }
    static void TearDownTestSuite() { sink.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(sink->isRunning()) << sink->error().toStdString();
        ASSERT_TRUE(work.isValid());
        MailJob::SetWorkFolder(work.path());
        // Snapshot of the sink's mail count; newMails() returns only what arrived after it.
        mailsBefore = sink->messages().size();
    }
    // Resets the static work folder so that it does not point at this test's temporary folder once
    // that folder is deleted.
    void TearDown() override { MailJob::SetWorkFolder(QString()); }

    MailRequest request(const QString &server) const
    {
        MailRequest r;
        r.server = server;
        r.recipients = QStringLiteral("um@sede.pt; dois@sede.pt");
        // The spaces around the sender and the subject must be trimmed: the sink sees them without
        // the spaces.
        r.sender = QStringLiteral(" dravik@loja.pt ");
        r.subject = QStringLiteral(" Falha PLW ");
        r.body = QStringLiteral("Erro de Ligação FTP 07-12-2026 14:30:15");
        return r;
    }
    QString sinkServer() const { return QStringLiteral("127.0.0.1:%1").arg(sink->port()); }
    QList<SmtpSink::Message> newMails() const { return sink->messages().mid(mailsBefore); }
    QStringList workFiles() const { return QDir(work.path()).entryList(QDir::Files); }
    void writeFile(const QString &path, const QByteArray &data) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    static std::unique_ptr<SmtpSink> sink;
    qsizetype mailsBefore = 0;
    QTemporaryDir work;
    testing_support::RecordingNotifier notifier;
    // Declared after notifier, so the notifier exists when the scope installs it and outlives the
    // scope; every log line of the test lands in notifier.log.
    rt::ScopedNotifier scopedNotifier {&notifier};
    RecordingObserver observer;
};

std::unique_ptr<SmtpSink> MailJobTest::sink;

TEST_F(MailJobTest, SendsTheMailWithItsAttachmentsAndDeletesTheMessageFile)
{
    QTemporaryDir folder;
    writeFile(folder.filePath("b.txt"), "segundo");
    writeFile(folder.filePath("A.TXT"), "primeiro");
    writeFile(folder.filePath("c.log"), "fora do padrão");
    writeFile(folder.filePath(".oculto.txt"), "oculto");
    ASSERT_TRUE(QDir(folder.path()).mkdir("d.txt"));
    MailRequest r = request(sinkServer());
    r.attachmentFolder = folder.path();
    // Only A.TXT and b.txt match: c.log fails the pattern, and the hidden .oculto.txt and the
    // folder d.txt are left out even though their names end in .txt, so the pattern match ignores
    // letter case.
    r.attachmentPattern = QStringLiteral("*.txt; *.zip");

    SmtpClient session;
    MailJob job(r, session, &observer);
    ASSERT_TRUE(job.run()) << notifier.log.join('\n').toStdString();

    EXPECT_EQ(observer.listedFolder, folder.path());
    EXPECT_EQ(observer.listed, QStringList({"A.TXT", "b.txt"}));
    // The attachment steps come between the first text and the encoding: 1 + 3 + 5 = 9 texts in
    // all, with a numbered text for each file.
    const QStringList steps = kSuccessSteps.mid(0, 1)
        + QStringList {"Inserindo anexos...", "Enviando Ficheiro(s) (1/2) A.TXT",
                       "Enviando Ficheiro(s) (2/2) b.txt"}
        + kSuccessSteps.mid(1);
    EXPECT_EQ(observer.texts, steps);
    EXPECT_TRUE(observer.wasSent);
    EXPECT_GT(observer.lastTotal, 0);
    // The last byte count reported equals the total, so the whole message went out.
    EXPECT_EQ(observer.lastDone, observer.lastTotal);
    EXPECT_TRUE(notifier.log.isEmpty()) << notifier.log.join('\n').toStdString();
    EXPECT_FALSE(session.isConnected());
    // A run that succeeds deletes the message file it encoded into the work folder.
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();

    const auto mails = newMails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].from, "dravik@loja.pt");
    EXPECT_EQ(mails[0].to, QStringList({"um@sede.pt", "dois@sede.pt"}));
    EXPECT_EQ(mails[0].subject, "Falha PLW");
    EXPECT_EQ(mails[0].body, r.body);
    const QList<std::pair<QString, QByteArray>> attached {{"A.TXT", "primeiro"},
                                                          {"b.txt", "segundo"}};
    EXPECT_EQ(mails[0].attachments, attached);

    // The window's mail goes once: a second run sends nothing.
    EXPECT_FALSE(job.run());
    EXPECT_EQ(newMails().size(), 1);
}

// Names with accents in the sender and the recipients: the server reads both addresses, in
// the envelope and in the headers, and the names come back whole.
TEST_F(MailJobTest, AccentedNamesKeepTheAddressesReadable)
{
    MailRequest r = request(sinkServer());
    // Display names with accents around bare addresses: the envelope (from, to) must carry only
    // the part in angle brackets.
    r.sender = QStringLiteral(" Estação Norte <estacao@loja.pt> ");
    r.recipients = QStringLiteral("Sede Operações <um@sede.pt>; João <dois@sede.pt>");
    SmtpClient session;
    MailJob job(r, session, &observer);
    ASSERT_TRUE(job.run()) << notifier.log.join('\n').toStdString();
    const auto mails = newMails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].from, "estacao@loja.pt");
    EXPECT_EQ(mails[0].to, QStringList({"um@sede.pt", "dois@sede.pt"}));
    const QString from = mails[0].headers.value("from");
    const QString to = mails[0].headers.value("to");
    // The header holds an encoded word (RFC 2047, UTF-8, base64) for the name, followed by the
    // plain address, so the server can still read it.
    EXPECT_TRUE(from.startsWith("=?UTF-8?B?") && from.endsWith("?= <estacao@loja.pt>"))
        << from.toStdString();
    EXPECT_TRUE(to.contains("?= <um@sede.pt>, =?UTF-8?B?") && to.endsWith("?= <dois@sede.pt>"))
        << to.toStdString();
    EXPECT_EQ(SmtpSink::decodeHeader(from), "Estação Norte <estacao@loja.pt>");
    EXPECT_EQ(SmtpSink::decodeHeader(to), "Sede Operações <um@sede.pt>, João <dois@sede.pt>");
}

// A display name may hold a comma or a semicolon: the mail reaches every address of the list.
TEST_F(MailJobTest, EveryRecipientOfTheListReceivesTheMail)
{
    // Each list, and the bare envelope addresses it must produce; the quotes and brackets keep the
    // commas and semicolons inside them from splitting the list.
    const struct
    {
        QString list;
        QStringList envelope;
    } cases[] = {
        {"\"Sede, Lisboa\" <sede@sede.pt>", {"sede@sede.pt"}},
        {"\"Sede, Lisboa\" <sede@sede.pt>; \"Porto; Norte\" <porto@sede.pt>",
         {"sede@sede.pt", "porto@sede.pt"}},
        {"<um@sede.pt>,<dois@sede.pt>", {"um@sede.pt", "dois@sede.pt"}},
        {" ;um@sede.pt;; , dois@sede.pt ;", {"um@sede.pt", "dois@sede.pt"}},
        {"\"Sede \\\"Centro, Baixa\\\"\" <sede@sede.pt>, Loja <loja@sede.pt>",
         {"sede@sede.pt", "loja@sede.pt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list.toStdString());
        // Counted per case, because all the cases send to the same sink within one test.
        const qsizetype before = sink->messages().size();
        MailRequest r = request(sinkServer());
        r.recipients = c.list;
        SmtpClient session;
        MailJob job(r, session, &observer);
        ASSERT_TRUE(job.run()) << notifier.log.join('\n').toStdString();
        const auto mails = sink->messages().mid(before);
        ASSERT_EQ(mails.size(), 1);
        EXPECT_EQ(mails[0].to, c.envelope);
    }
    // The header keeps the display names as they were written.
    EXPECT_EQ(newMails().first().headers.value("to"), "\"Sede, Lisboa\" <sede@sede.pt>");
}

TEST_F(MailJobTest, AMailWithoutAttachmentsNeitherListsNorAttaches)
{
    // An empty pattern skips the attachment step entirely; a pattern of only blanks still runs it
    // but lists nothing.
    for (const QString &pattern : {QString(), QStringLiteral("   ")}) {
        RecordingObserver seen;
        MailRequest r = request(sinkServer());
        r.attachmentPattern = pattern;
        SmtpClient session;
        MailJob job(r, session, &seen);
        ASSERT_TRUE(job.run()) << notifier.log.join('\n').toStdString();
        EXPECT_TRUE(seen.listed.isEmpty());
        QStringList steps = kSuccessSteps;
        // A pattern of blanks still passes the attachment step, with nothing listed.
        if (!pattern.isEmpty())
            steps.insert(1, "Inserindo anexos...");
        EXPECT_EQ(seen.texts, steps) << pattern.size();
    }
    const auto mails = newMails();
    ASSERT_EQ(mails.size(), 2);
    EXPECT_TRUE(mails[0].attachments.isEmpty());
    // Without attachments the mail is a single plain-text UTF-8 part and not multipart.
    EXPECT_EQ(mails[0].headers.value("content-type"), "text/plain; charset=UTF-8");
}

TEST_F(MailJobTest, ALoginIsGivenToTheServerAndNeverShown)
{
    // Given an empty script, the scripted server accepts a login, which lets the test see the
    // lines the client sends.
    ScriptedSmtpServer server({});
    MailRequest r = request(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    r.login = QStringLiteral("conta");
    r.password = QStringLiteral("segredo-42");
    SmtpClient session;
    MailJob job(r, session, &observer);
    ASSERT_TRUE(job.run()) << notifier.log.join('\n').toStdString();

    const auto lines = server.received();
    const auto auth = lines.indexOf("AUTH PLAIN");
    ASSERT_GE(auth, 0);
    // SASL PLAIN credentials are an empty authorization id, the login, and the password, each
    // after a NUL byte: 1 + 5 + 1 + 10 = 17 bytes.
    EXPECT_EQ(QByteArray::fromBase64(lines.at(auth + 1)), QByteArray("\0conta\0segredo-42", 17));
    // One connection: the login, then the mail, then goodbye.
    const QList<QByteArray> commands {"NOOP",
                                      "MAIL FROM:<dravik@loja.pt>",
                                      "RCPT TO:<um@sede.pt>",
                                      "RCPT TO:<dois@sede.pt>",
                                      "DATA",
                                      "QUIT"};
    // Collects the listed commands in the order the server received them; an equal list shows each
    // command came exactly once and in this order, over a single connection.
    QList<QByteArray> seen;
    for (const QByteArray &line : lines) {
        for (const QByteArray &c : commands) {
            if (line == c)
                seen.append(line);
        }
    }
    EXPECT_EQ(seen, commands);
}

TEST_F(MailJobTest, EachFailingStepLogsItsOwnLineAndCauseAndCancels)
{
    // One failing step: setUp changes the request, line is the first log line expected, causeStart
    // the start of the second one, and messageFileLeft whether an encoded message is left in the
    // work folder.
    struct Case
    {
        const char *name;
        std::function<void(MailRequest &)> setUp;
        ScriptedSmtpServer::Script script; // used when scripted
        bool scripted;
        QString line;
        QString causeStart; // in Portuguese, then " — " and the technical text; empty: no cause
        bool messageFileLeft;
    };
    QTemporaryDir folder;
    // A work folder that does not exist, so encoding the message file fails.
    const QString missing = QDir(work.path()).filePath("pasta-que-falta");
    // A local port that nothing listens on, so the connection is refused.
    const quint16 nobody = testing_support::freeLocalPort();
    // The scripted server's address is known once it runs: "SERVIDOR" stands for it.
    const QString scripted = QStringLiteral("SERVIDOR");
    const QList<Case> cases {
        {"no sender",
         [](MailRequest &r) { r.sender = QStringLiteral("   "); },
         {},
         false,
         MailJob::kNoSender,
         {},
         false},
        {"attachment unreadable",
         [](MailRequest &r) {
             // /proc/self/mem is listed in its folder but cannot be read from its start, so
             // attaching it fails on the read.
             r.attachmentFolder = QStringLiteral("/proc/self");
             r.attachmentPattern = QStringLiteral("mem");
         },
         {},
         false,
         MailJob::kAttachFailed,
         "/proc/self/mem",
         false},
        {"message file",
         [&](MailRequest &) { MailJob::SetWorkFolder(missing); },
         {},
         false,
         MailJob::kEncodeFailed,
         "pasta-que-falta",
         false},
        {"no server",
         [nobody](MailRequest &r) { r.server = QStringLiteral("127.0.0.1:%1").arg(nobody); },
         {},
         false,
         MailJob::kConnectFailed,
         QStringLiteral("O servidor recusou a ligação (127.0.0.1:%1) — ").arg(nobody),
         true},
        {"server name not found",
         [](MailRequest &r) { r.server = QStringLiteral("correio.nao-existe.invalid"); },
         {},
         false,
         MailJob::kConnectFailed,
         "O nome do servidor não foi encontrado (correio.nao-existe.invalid) — ",
         true},
        {"login refused",
         [](MailRequest &r) {
             r.login = QStringLiteral("conta");
             r.password = QStringLiteral("segredo-42");
         },
         {false, "250 ok", "221 adeus"},
         true,
         MailJob::kConnectFailed,
         "O servidor de email recusou o utilizador ou a password (" + scripted
             + ") — 535 5.7.8 recusado",
         true},
        {"login required",
         [](MailRequest &) {},
         {true, "250 ok", "221 adeus", "530 5.7.0 Authentication required"},
         true,
         MailJob::kSendFailed,
         "O servidor de email exige utilizador e password (" + scripted
             + ") — 530 5.7.0 Authentication required",
         true},
        {"sender refused",
         [](MailRequest &) {},
         {true, "250 ok", "221 adeus", "553 5.1.8 remetente recusado"},
         true,
         MailJob::kSendFailed,
         "O servidor de email recusou a conta de origem dravik@loja.pt (" + scripted
             + ") — 553 5.1.8 remetente recusado",
         true},
        {"recipient refused",
         [](MailRequest &) {},
         {true, "550 5.1.1 desconhecido", "221 adeus"},
         true,
         MailJob::kSendFailed,
         "O servidor de email recusou o destinatário um@sede.pt (" + scripted
             + ") — 550 5.1.1 desconhecido",
         true},
        {"goodbye refused",
         [](MailRequest &) {},
         {true, "250 ok", "500 5.5.1 nao"},
         true,
         MailJob::kDisconnectFailed,
         "O servidor de email respondeu com um erro ao fim da ligação (" + scripted
             + ") — 500 5.5.1 nao",
         true},
        {"attachment folder missing",
         [&](MailRequest &r) {
             r.attachmentFolder = folder.filePath("nao-existe");
             r.attachmentPattern = QStringLiteral("*");
         },
         {},
         false,
         QStringLiteral("SMTP - 76 - ") + rt::Error(rt::ErrPathNotFound).description(),
         {},
         false},
    };
    // The cases share the fixture's notifier and work folder, so both are emptied before each one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        notifier.log.clear();
        notifier.colours.clear();
        for (const QString &f : workFiles())
            QFile::remove(QDir(work.path()).filePath(f));
        std::unique_ptr<ScriptedSmtpServer> server;
        MailRequest r = request(sinkServer());
        if (c.scripted) {
            // Each scripted case gets a fresh server, and its address replaces the sink's in the
            // request before setUp runs.
            server = std::make_unique<ScriptedSmtpServer>(c.script);
            r.server = QStringLiteral("127.0.0.1:%1").arg(server->port());
        }
        c.setUp(r);
        RecordingObserver seen;
        SmtpClient session;
        MailJob job(r, session, &seen);
        EXPECT_FALSE(job.run());
        // Restores the work folder after the "message file" case moved it, so later cases and
        // TearDown use the right one.
        MailJob::SetWorkFolder(work.path());

        ASSERT_FALSE(notifier.log.isEmpty());
        EXPECT_EQ(notifier.log.first(), c.line);
        if (c.causeStart.isEmpty()) {
            EXPECT_EQ(notifier.log.size(), 1) << notifier.log.join('\n').toStdString();
        } else {
            ASSERT_EQ(notifier.log.size(), 2);
            QString cause = c.causeStart;
            if (server)
                cause.replace(scripted, r.server);
            // The failures of this program's own work name only what they concern.
            const bool ownWork =
                c.line == MailJob::kAttachFailed || c.line == MailJob::kEncodeFailed;
            // For attachment and encoding failures, only part of the cause is fixed, so a match
            // anywhere in the line is enough; server causes must start the line.
            EXPECT_TRUE(ownWork ? notifier.log[1].contains(cause)
                                : notifier.log[1].startsWith(cause))
                << notifier.log[1].toStdString();
            EXPECT_FALSE(notifier.log[1].contains("segredo"));
        }
        // Every failure line is logged with colour 255.
        EXPECT_EQ(notifier.colours, QList<int>(notifier.log.size(), 255));
        EXPECT_FALSE(seen.wasSent);
        EXPECT_FALSE(session.isConnected());
        // A run-time error ends the window without the cancel text.
        if (!c.line.startsWith("SMTP - 76")) {
            EXPECT_EQ(seen.texts.last(), "Cancelando Mensagem..");
        }
        // A message file is left only when the failure came after the message was encoded, that
        // is, while connecting, sending or disconnecting.
        EXPECT_EQ(workFiles().size(), c.messageFileLeft ? 1 : 0);
        // After the mail was tried, the connection is closed with a goodbye.
        if (server && c.line != MailJob::kConnectFailed) {
            EXPECT_TRUE(server->received().contains("QUIT"));
        }
    }
    EXPECT_TRUE(newMails().isEmpty());
}

TEST_F(MailJobTest, AConnectionThatWillNotCloseFirstAndAFailureOfTheProgramAreLogged)
{
    // A connection already open that refuses to close: the job tries to disconnect before anything
    // else, logs the close failure with the session's cause, and never connects.
    FakeSession stuck;
    stuck.connected = true;
    stuck.disconnectFails = true;
    EXPECT_FALSE(MailJob(request("servidor"), stuck, &observer).run());
    EXPECT_EQ(notifier.log, QStringList({MailJob::kCloseBeforeFailed, "ligação presa"}));
    EXPECT_EQ(stuck.calls.first(), "disconnect");
    EXPECT_FALSE(stuck.calls.contains("connect"));
    EXPECT_EQ(observer.texts.last(), "Cancelando Mensagem..");

    notifier.log.clear();
    FakeSession failing;
    failing.throwOnConnect = true;
    // Built without an observer; the run-time error thrown inside connect must be caught and
    // logged as one line with its code and description.
    EXPECT_FALSE(MailJob(request("servidor"), failing).run());
    EXPECT_EQ(
        notifier.log,
        QStringList {QStringLiteral("SMTP - 7 - ") + rt::Error(rt::ErrOutOfMemory).description()});
    EXPECT_EQ(notifier.colours.last(), 255);
}

TEST_F(MailJobTest, ACancelStopsTheMailBeforeTheNextAttachment)
{
    QTemporaryDir folder;
    for (const char *name : {"1.txt", "2.txt", "3.txt"})
        writeFile(folder.filePath(name), name);
    MailRequest r = request(sinkServer());
    r.attachmentFolder = folder.path();
    r.attachmentPattern = QStringLiteral("*.txt");
    // A fake session, so that a call to connect would show that the cancel came too late.
    FakeSession session;
    MailJob job(r, session, &observer);
    // The cancel comes while the second attachment is shown.
    observer.onProgress = [&](const QString &text) {
        if (text.startsWith("Enviando Ficheiro(s) (2/3)"))
            job.cancel();
    };
    // The cancel is taken after the second attachment's text and before the third file is
    // reported; the run ends with the cancel text, no connection, no message file and no log line.
    EXPECT_FALSE(job.run());

    EXPECT_EQ(observer.texts,
              QStringList({"Inicializando Mensagem..", "Inserindo anexos...",
                           "Enviando Ficheiro(s) (1/3) 1.txt", "Enviando Ficheiro(s) (2/3) 2.txt",
                           "Cancelando Mensagem.."}));
    EXPECT_FALSE(session.calls.contains("connect"));
    EXPECT_TRUE(workFiles().isEmpty());
    EXPECT_TRUE(notifier.log.isEmpty());
}

TEST_F(MailJobTest, MailsEncodedAtOnceInOneFolderAllGoOut)
{
    // Each job takes the first free name; another job can write it between the look and the
    // write, as another run sharing the folder could.
    constexpr int kThreads = 8;
    constexpr int kEach = 6;
    std::atomic<int> sent {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int m = 0; m < kEach; ++m) {
                MailRequest r = request(sinkServer());
                r.subject = QStringLiteral("%1-%2").arg(t).arg(m);
                SmtpClient session;
                if (MailJob(r, session).run())
                    ++sent;
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(sent.load(), kThreads * kEach) << notifier.log.join('\n').toStdString();
    QStringList subjects;
    for (const SmtpSink::Message &m : newMails())
        subjects.append(m.subject);
    subjects.sort();
    EXPECT_EQ(subjects.size(), kThreads * kEach);
    EXPECT_EQ(QSet<QString>(subjects.begin(), subjects.end()).size(), kThreads * kEach);
    EXPECT_TRUE(workFiles().isEmpty());
}

TEST(MailJobFiles, WithoutAWorkFolderMessagesGoToAFolderOfTheProcessAlone)
{
    // With no folder set, workFolder() falls back to a folder of its own.
    MailJob::SetWorkFolder(QString());
    const QString folder = MailJob::workFolder();
    // The default folder lies under the system temp folder but is not the temp folder itself.
    EXPECT_NE(QDir(folder).canonicalPath(), QDir(QDir::tempPath()).canonicalPath());
    EXPECT_TRUE(QDir(folder).canonicalPath().startsWith(QDir(QDir::tempPath()).canonicalPath()));
    const QFileInfo info(folder);
    EXPECT_TRUE(info.isDir());
    // Group and others get no rights at all on the default folder; only the owner can use it.
    EXPECT_EQ(info.permissions()
                  & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                     | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    EXPECT_EQ(MailJob::workFolder(), folder) << "one folder for the whole run";
}

TEST(MailJobFiles, MessageFilesTakeTheFirstFreeName)
{
    QTemporaryDir dir;
    // The next free name in dir, as its file name alone.
    const auto next = [&] {
        return QFileInfo(MailJob::NomeFicheiroTemporario(dir.path())).fileName();
    };
    EXPECT_EQ(next(), "msg00000.mim");
    for (int k = 0; k < 10; ++k) {
        QFile f(QDir(dir.path()).filePath(QStringLiteral("msg0000%1.mim").arg(k)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // With msg00000 to msg00009 taken, the next number, 10, is appended to the same "msg0000"
    // prefix, giving msg000010.mim and not a five-digit number.
    EXPECT_EQ(next(), "msg000010.mim");
    QFile::remove(QDir(dir.path()).filePath("msg00003.mim"));
    // The search starts again from 0, so the freed msg00003 is chosen before any higher number.
    EXPECT_EQ(next(), "msg00003.mim");
}

TEST(SmtpClientEndpoint, TakesAPortOnlyWhereItCannotBeReadAsPartOfTheHost)
{
    // Setting, expected host, expected port: the port is split off only when it follows a host
    // name, an IPv4 address or a bracketed IPv6 address and lies in 1–65535; otherwise the whole
    // setting is the host and the port is 25.
    const QList<std::tuple<QString, QString, quint16>> cases {
        {"mail.loja.pt", "mail.loja.pt", 25},
        {" mail.loja.pt:2525 ", "mail.loja.pt", 2525},
        {"10.0.0.7:587", "10.0.0.7", 587},
        {"[::1]:2525", "[::1]", 2525},
        {"::1", "::1", 25},
        {"fe80::1:25", "fe80::1:25", 25},
        {"mail.loja.pt:0", "mail.loja.pt:0", 25},
        {"mail.loja.pt:70000", "mail.loja.pt:70000", 25},
        {"mail.loja.pt:abc", "mail.loja.pt:abc", 25},
    };
    for (const auto &[setting, host, port] : cases) {
        const auto endpoint = SmtpClient::endpoint(setting);
        EXPECT_EQ(endpoint.first, host) << setting.toStdString();
        EXPECT_EQ(endpoint.second, port) << setting.toStdString();
    }
}

} // namespace
