#include "ChildLines.h"

#include "client/core/CommunicationState.h"
#include "client/core/CycleContext.h"
#include "client/core/CycleRunner.h"
#include "client/core/CycleText.h"
#include "client/core/SchedulerFlags.h"
#include "client/core/SchemaUpgrade.h"
#include "client/core/SiteConnection.h"
#include "client/core/TransferCycle.h"
#include "client/transfer/TransferEngine.h"
#include "database/CSql.h"
#include "runtime/Services.h"
#include "support/TestChild.h"
#include "support/TestDoubles.h"
#include "support/dialup/FakeDialer.h"
#include "support/process/ScopedVariable.h"
#include "support/process/SmallFileSystem.h"
#include "support/program/ProgramState.h"
#include "support/scripteddb/ScriptedDatabase.h"
#include "support/sitedb/SiteDatabase.h"
#include "support/smtpsink/SmtpSink.h"
#include "support/standalone/StandaloneSteps.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

using namespace database;

using namespace util;
using namespace dravik;

using testing_support::childLines;
using testing_support::ScriptedDatabase;
using testing_support::SmtpSink;
using testing_support::startOnSmallFileSystem;

namespace {

const QString kCount = "Select IsNull(Count(NumRegisto),0) as  Contagem from Actividade";
// Read once per run, before the first report.
const QString kEarlier =
    "Select IsNull(Max(Erro_Comunicacao),0) as Erro_Comunicacao from Actividade";
const QString kInsertFailed =
    "Insert Into Actividade (Erro_Comunicacao, Erro_Comunicacao_Descricao) Values (1, ?)";
const QString kUpdateFailed =
    "Update Actividade  Set Erro_Comunicacao=1, Erro_Comunicacao_Descricao=? ";
const QString kUpdateOk =
    "Update Actividade  Set Erro_Comunicacao=0, Erro_Comunicacao_Descricao=? ";
const QString kRecovery = "A falha relatada anteriormente encontra-se resolvida.";
// Read for a failure's mail only.
const QString kCodes = "Select Codigo from ClientesPLW Order By Codigo";
// What the full-disk child is told: its site folder, the mail server's port.
const char *const kSiteVariable = "DRAVIK_TEST_SITE";
const char *const kSmtpPortVariable = "DRAVIK_TEST_SMTP_PORT";

// A failure text longer than the column, with a quote in its first 50 characters.
const QString kLongFailure = "Não foi possível ligar ao servidor 'ftp.parlow.pt' (Connection "
                             "refused) após 30 segundos";

// The state record on a scripted server (exact statements and bound values), with the
// SMTP settings pointing at one sink for the whole suite.
class CommunicationStateTest : public testing_support::ProgramStateTest
{
protected:
    static void SetUpTestSuite() { sink = std::make_unique<SmtpSink>(); }
    static void TearDownTestSuite() { sink.reset(); }

    void SetUp() override
    {
        // The cycle frame reports to the program's one record: fresh, as the program starts.
        communicationState() = CommunicationState();
        ASSERT_TRUE(sink->isRunning()) << sink->error().toStdString();
        ProgramGlobals &g = globals();
        g.GlobalCSql = &csql;
        g.SqlServer = "scripted:actividade";
        g.SmtpServer = QStringLiteral("127.0.0.1:%1").arg(sink->port());
        g.SmtpFrom = "dravik@loja.pt";
        g.SmtpTo = "um@sede.pt; dois@sede.pt";
        g.SmtpLogin = "";
        g.SmtpPassword = "";
        db->on(kCount, ScriptedDatabase::rows({"Contagem"}, {{rt::Variant(1)}}));
        ScriptedDatabase::registerDatabase("actividade", db);
        mailsBefore = sink->messages().size();
    }
    void TearDown() override { ScriptedDatabase::unregisterDatabase("actividade"); }

    QList<SmtpSink::Message> newMails() const { return sink->messages().mid(mailsBefore); }
    // The text bound to the last statement.
    QString lastBoundText() const
    {
        const auto binds = db->boundValues();
        return binds.isEmpty() || binds.last().isEmpty() ? QString("<none>")
                                                         : binds.last().first().value.toString();
    }

    // The statements of the state record alone, without those of a schema upgrade that a cycle
    // runs when it first reaches the database.
    QStringList stateStatements() const
    {
        QStringList out;
        for (const QString &statement : db->statements()) {
            if (statement == kEarlier || statement == kCount || statement == kCodes
                || statement.startsWith("Update Actividade ")
                || statement.startsWith("Insert Into Actividade "))
                out << statement;
        }
        return out;
    }

    static std::unique_ptr<SmtpSink> sink;
    qsizetype mailsBefore = 0;
    CSql csql;
    std::shared_ptr<ScriptedDatabase> db = std::make_shared<ScriptedDatabase>();
    testing_support::RecordingNotifier notifier;
    rt::ScopedNotifier scopedNotifier {&notifier};
    testing_support::FixedClock clock {QDateTime(QDate(2026, 12, 12), QTime(9, 5), Qt::UTC)};
    rt::ScopedClock scopedClock {&clock};
    CommunicationState state;
};

std::unique_ptr<SmtpSink> CommunicationStateTest::sink;

TEST_F(CommunicationStateTest, InsertsTheFirstRowAndUpdatesItLaterWithTheTextBoundAndCut)
{
    struct Case
    {
        ScriptedDatabase::Answer count;
        bool failed;
        QString text;
        QString statement;
        QString bound;
    };
    const QList<Case> cases {
        {ScriptedDatabase::rows({"Contagem"}, {{rt::Variant(0)}}), true, "Sem ligação",
         kInsertFailed, "Sem ligação"},
        {ScriptedDatabase::rows({"Contagem"}, {{rt::Variant(1)}}), true, kLongFailure,
         kUpdateFailed, kLongFailure.left(50)},
        {ScriptedDatabase::rows({"Contagem"}, {{rt::Variant(0)}}), false, "",
         "Insert Into Actividade (Erro_Comunicacao, Erro_Comunicacao_Descricao) Values (0, ?)", ""},
        // A count that fails or answers no row: the row is updated.
        {ScriptedDatabase::error(-2147217865, "Invalid object name 'Actividade'."), false, "",
         kUpdateOk, ""},
        {ScriptedDatabase::empty({"Contagem"}), true, "x", kUpdateFailed, "x"},
    };
    globals().SmtpServer.clear();
    bool first = true;
    for (const Case &c : cases) {
        db = std::make_shared<ScriptedDatabase>();
        db->on(kCount, c.count);
        ScriptedDatabase::registerDatabase("actividade", db);
        testing_support::RecordCommunicationState(state, c.failed, c.text);
        testing_support::EndCycleCommunicationState(state); // each case a cycle of its own
        const QStringList expected =
            (std::exchange(first, false) ? QStringList {kEarlier} : QStringList {})
            + QStringList {kCount, c.statement};
        EXPECT_EQ(db->statements(), expected) << c.text.toStdString();
        const auto binds = db->boundValues();
        ASSERT_EQ(binds.size(), expected.size());
        ASSERT_EQ(binds.last().size(), 1);
        EXPECT_FALSE(binds.last().first().value.isNull());
        EXPECT_EQ(binds.last().first().value.toString(), c.bound);
    }
    EXPECT_EQ(kLongFailure.left(50).size(), 50);
    EXPECT_TRUE(notifier.boxes.isEmpty());
    EXPECT_TRUE(notifier.log.isEmpty());
}

TEST_F(CommunicationStateTest, AFailureStandsForTheRestOfItsCycle)
{
    testing_support::RecordCommunicationState(state, false, "");
    testing_support::RecordCommunicationState(state, true,
                                              "Não Foi Possível Enviar o Ficheiro :E0012");
    testing_support::RecordCommunicationState(state, false, "");
    testing_support::RecordCommunicationState(state, true, "Sem ligação");
    testing_support::RecordCommunicationState(state, false, "");
    EXPECT_EQ(db->statements(),
              QStringList({kEarlier, kCount, kUpdateOk, kCodes, kCount, kUpdateFailed, kCount,
                           kUpdateFailed}));
    EXPECT_EQ(lastBoundText(), "Sem ligação");

    testing_support::EndCycleCommunicationState(state);
    testing_support::RecordCommunicationState(state, false, "");
    EXPECT_EQ(db->statements().mid(8), QStringList({kCount, kUpdateOk}));
}

TEST_F(CommunicationStateTest, ThreeFailuresThenACleanCycleMailOnceEach)
{
    const QStringList failures {kLongFailure, "Ficheiro E0012R0034T0001N000000000001.plw",
                                "Sem ligação ao servidor"};
    for (const QString &text : failures) {
        testing_support::RecordCommunicationState(state, true, text);
        EXPECT_EQ(lastBoundText(), text.left(50));
        testing_support::EndCycleCommunicationState(state);
    }
    EXPECT_TRUE(globals().FalhaComunicada);
    ASSERT_EQ(newMails().size(), 1);

    testing_support::RecordCommunicationState(state, false, "");
    EXPECT_EQ(db->statements().last(), kUpdateOk);
    EXPECT_EQ(lastBoundText(), "");
    EXPECT_EQ(newMails().size(), 1) << "the recovery waits for the end of the cycle";
    testing_support::EndCycleCommunicationState(state);
    EXPECT_FALSE(globals().FalhaComunicada);

    const auto mails = newMails();
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails[0].subject, "Falha PLW");
    EXPECT_EQ(mails[0].body, kLongFailure);
    EXPECT_EQ(mails[0].from, "dravik@loja.pt");
    EXPECT_EQ(mails[0].to, QStringList({"um@sede.pt", "dois@sede.pt"}));
    EXPECT_FALSE(mails[0].headers.value("date").isEmpty());
    EXPECT_FALSE(mails[0].headers.value("message-id").isEmpty());
    EXPECT_EQ(mails[1].subject, "PLW");
    EXPECT_EQ(mails[1].body, kRecovery);
    EXPECT_TRUE(notifier.log.isEmpty()) << notifier.log.join('\n').toStdString();

    // Another clean cycle: nothing more to report.
    testing_support::RecordCommunicationState(state, false, "");
    testing_support::EndCycleCommunicationState(state);
    EXPECT_EQ(newMails().size(), 2);
}

TEST_F(CommunicationStateTest, AFailedFileInACycleWithAConnectionHoldsTheRecoveryBack)
{
    testing_support::RecordCommunicationState(state, true, "Sem ligação");
    testing_support::EndCycleCommunicationState(state);

    // The connection works again, but a file fails in the same cycle.
    testing_support::RecordCommunicationState(state, false, "");
    testing_support::RecordCommunicationState(state, true, "Erro ao enviar o ficheiro");
    testing_support::EndCycleCommunicationState(state);
    EXPECT_EQ(lastBoundText(), "Erro ao enviar o ficheiro");
    EXPECT_TRUE(globals().FalhaComunicada);
    ASSERT_EQ(newMails().size(), 1) << "neither a recovery nor a second failure mail";

    // A cycle in which nothing was reported tells nothing either.
    testing_support::EndCycleCommunicationState(state);
    EXPECT_EQ(newMails().size(), 1);

    testing_support::RecordCommunicationState(state, false, "");
    testing_support::EndCycleCommunicationState(state);
    const auto mails = newMails();
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails[1].subject, "PLW");
}

TEST_F(CommunicationStateTest, IncompleteSmtpSettingsSendNothingAndKeepTheFlag)
{
    const QList<QString ProgramGlobals::*> settings {
        &ProgramGlobals::SmtpServer, &ProgramGlobals::SmtpFrom, &ProgramGlobals::SmtpTo};
    for (const auto member : settings) {
        const QString kept = globals().*member;
        globals().*member = "";
        db->clearRecorded();
        testing_support::RecordCommunicationState(state, true, "Sem ligação");
        testing_support::EndCycleCommunicationState(state);
        EXPECT_FALSE(globals().FalhaComunicada);
        EXPECT_EQ(db->statements().mid(db->statements().size() - 2),
                  QStringList({kCount, kUpdateFailed}))
            << "the row is still written";
        globals().*member = kept;
    }
    EXPECT_TRUE(newMails().isEmpty());

    // Completed settings: the next failure is the first one mailed.
    testing_support::RecordCommunicationState(state, true, "Ainda sem ligação");
    EXPECT_TRUE(globals().FalhaComunicada);
    ASSERT_EQ(newMails().size(), 1) << notifier.log.join("\n").toStdString();
    EXPECT_EQ(newMails().first().body, "Ainda sem ligação");
    testing_support::EndCycleCommunicationState(state);

    // Settings emptied while the failure lasts: the recovery is not mailed, the flag clears.
    globals().SmtpTo = "";
    testing_support::RecordCommunicationState(state, false, "");
    testing_support::EndCycleCommunicationState(state);
    EXPECT_FALSE(globals().FalhaComunicada);
    EXPECT_EQ(newMails().size(), 1);
}

TEST_F(CommunicationStateTest, AMailThatCannotGoOutIsLoggedAndStillCounts)
{
    struct Case
    {
        QString server;
        QString from;
        QString logLine;
    };
    const QList<Case> cases {
        {QStringLiteral("127.0.0.1:%1").arg(SmtpSink::freePort()), "dravik@loja.pt",
         "SMTP - Não foi possível ligar ao servidor"},
        {globals().SmtpServer, "   ", "SMTP - Tem que introduzir um email origem!."},
    };
    // The connection's failure says its cause on a line of its own.
    const auto lines = [](const QStringList &log) {
        return log.filter(QRegularExpression("^SMTP - "));
    };
    for (const Case &c : cases) {
        resetProgramGlobals();
        ProgramGlobals &g = globals();
        g.GlobalCSql = &csql;
        g.SqlServer = "scripted:actividade";
        g.SmtpServer = c.server;
        g.SmtpFrom = c.from;
        g.SmtpTo = "um@sede.pt";
        g.SmtpLogin = "conta";
        g.SmtpPassword = "segredo-smtp";
        notifier.log.clear();
        notifier.colours.clear();

        testing_support::RecordCommunicationState(state, true, "Sem ligação");
        EXPECT_EQ(lines(notifier.log), QStringList {c.logLine});
        EXPECT_EQ(notifier.colours, QList<int>(notifier.log.size(), 255));
        EXPECT_TRUE(g.FalhaComunicada);
        // Not retried at the next failure.
        const qsizetype logged = notifier.log.size();
        testing_support::RecordCommunicationState(state, true, "Sem ligação");
        testing_support::EndCycleCommunicationState(state);
        EXPECT_EQ(notifier.log.size(), logged);
        testing_support::RecordCommunicationState(state, false, "");
        testing_support::EndCycleCommunicationState(state);
        EXPECT_FALSE(g.FalhaComunicada);
        EXPECT_EQ(lines(notifier.log), QStringList({c.logLine, c.logLine}));
        for (const QString &line : notifier.log)
            EXPECT_FALSE(line.contains("segredo"));
    }
    EXPECT_TRUE(newMails().isEmpty());
}

// A database that cannot be opened still shows its critical message and has nothing written; the
// failure is mailed all the same, once, with what is known without it: the text and the cause.
TEST_F(CommunicationStateTest, AnUnreachableDatabaseShowsItsBoxAndStillMailsTheFailure)
{
    db->failOpen(-2147467259, "[DBNETLIB]SQL Server does not exist or access denied.");
    testing_support::RecordCommunicationState(state, true, "Sem ligação",
                                              "O servidor não responde");

    ASSERT_EQ(notifier.boxes.size(), 1);
    EXPECT_EQ(notifier.boxes[0].text,
              "Não foi possível abrir a base de dados \"Parlow\".\r"
              "[DBNETLIB]SQL Server does not exist or access denied.");
    EXPECT_EQ(notifier.boxes[0].style & rt::mb::Critical, rt::mb::Critical);
    EXPECT_EQ(globals().UltimoErroNumero, -2147467259);
    EXPECT_TRUE(db->statements().isEmpty());
    EXPECT_TRUE(globals().FalhaComunicada);
    ASSERT_EQ(newMails().size(), 1);
    EXPECT_EQ(newMails()[0].subject, "Falha PLW");
    EXPECT_EQ(newMails()[0].body.split(QRegularExpression("\\r?\\n")),
              QStringList({"Sem ligação", "", "Causa: O servidor não responde"}));

    // The run of failures goes on: no second mail.
    testing_support::RecordCommunicationState(state, true, "Sem ligação");
    testing_support::EndCycleCommunicationState(state);
    EXPECT_EQ(notifier.boxes.size(), 2);
    EXPECT_EQ(newMails().size(), 1);
}

// A cycle as the transfer halves run it: each opens the site database (its failure logged), and
// reports a failure or a success of the server only when it reaches one.
class SiteCycle final : public TransferCycle
{
public:
    void SendFiles(CycleContext &context) override
    {
        const SiteConnection site(context);
        if (!site.isOpen())
            return;
        if (!failure.isEmpty())
            RecordCommunicationState(context, true, failure);
        else if (reachesServer)
            RecordCommunicationState(context, false, "");
    }
    void ReceiveFiles(CycleContext &context) override { const SiteConnection site(context); }
    void CloseFtpSession() override { }
    bool PendingFilesExist(CycleContext &) override { return false; }

    QString failure;
    bool reachesServer = false;
};

// No step of a cycle can open the database: one failure mail for the run, with its connection
// line and cause, whatever the cycles; a cycle that opens it again and has nothing for the
// server ends the run with the recovery mail, and the row's failure is replaced.
TEST_F(CommunicationStateTest, ADatabaseThatCannotBeOpenedIsMailedOnceAndItsRecoveryAfter)
{
    SiteCycle cycle;
    testing_support::FakeDialer dialer;
    const SchedulerFlags flags;
    CycleRunner runner(cycle, dialer, flags);
    const QString missing = "[DBNETLIB]SQL Server does not exist or access denied.";
    db->failOpen(-2147467259, missing);
    for (int round = 0; round < 3; ++round)
        runner.run({});
    ASSERT_EQ(newMails().size(), 1);
    const QStringList body = newMails()[0].body.split(QRegularExpression("\\r?\\n"));
    ASSERT_EQ(body.size(), 3) << newMails()[0].body.toStdString();
    EXPECT_EQ(body[0], "Conecção: -2147467259 - " + missing + u' ' + CycleText::Agora());
    EXPECT_EQ(body[2], "Causa: O servidor SQL Server não foi encontrado ou não aceita ligações");
    EXPECT_EQ(notifier.log.filter("Conecção: -2147467259 - ").size(), 6)
        << "each half of each cycle says so";
    EXPECT_TRUE(stateStatements().isEmpty());

    // It opens again, holding the failure an earlier run wrote; the site has nothing to send.
    db->failOpen(0, QString());
    db->on(kEarlier, ScriptedDatabase::rows({"Erro_Comunicacao"}, {{rt::Variant(1)}}));
    runner.run({});
    ASSERT_EQ(newMails().size(), 2);
    EXPECT_EQ(newMails()[1].subject, "PLW");
    EXPECT_EQ(newMails()[1].body, kRecovery);
    EXPECT_FALSE(globals().FalhaComunicada);
    EXPECT_EQ(stateStatements(), QStringList({kEarlier, kCount, kUpdateOk}));
    EXPECT_EQ(lastBoundText(), "");
    runner.run({});
    EXPECT_EQ(newMails().size(), 2);
    EXPECT_EQ(stateStatements().size(), 3) << "the row is up to date";
}

// A failure mailed earlier is over once a cycle reports none, though no row of the site goes to
// the server (all stay, or there are none): the recovery is mailed and the row brought up to
// date. A cycle with a failure holds it back, as always.
TEST_F(CommunicationStateTest, ACycleWithNothingForTheServerEndsAFailureMailedEarlier)
{
    SiteCycle cycle;
    testing_support::FakeDialer dialer;
    const SchedulerFlags flags;
    CycleRunner runner(cycle, dialer, flags);
    cycle.failure = "Erro de Ligação FTP";
    runner.run({});
    ASSERT_EQ(newMails().size(), 1);
    cycle.failure.clear();
    db->clearRecorded();
    runner.run({});
    ASSERT_EQ(newMails().size(), 2);
    EXPECT_EQ(newMails()[1].subject, "PLW");
    EXPECT_EQ(stateStatements(), QStringList({kCount, kUpdateOk}));
    EXPECT_EQ(lastBoundText(), "");

    // The next run of failures is mailed again, and a cycle that reaches the server ends it as
    // before, the row written once.
    cycle.failure = "Erro de Ligação FTP";
    runner.run({});
    cycle.failure.clear();
    cycle.reachesServer = true;
    db->clearRecorded();
    runner.run({});
    ASSERT_EQ(newMails().size(), 4);
    EXPECT_EQ(newMails()[3].subject, "PLW");
    EXPECT_EQ(stateStatements(), QStringList({kCount, kUpdateOk}));
}

// A cycle the end cut short reported nothing because it stopped, not because the site needs no
// server, which may still be out of reach: it ends no failure, however the end was asked. One
// that reached the server before it stopped ends it.
TEST_F(CommunicationStateTest, ACycleCutShortByTheEndEndsAFailureOnlyWhenItReachedTheServer)
{
    SiteCycle cycle;
    testing_support::FakeDialer dialer;
    SchedulerFlags flags;
    std::atomic<bool> signalled {false};
    flags.EndSignalled = &signalled;
    CycleRunner runner(cycle, dialer, flags);
    for (std::atomic<bool> *end : {&flags.EndRequested, &signalled}) {
        SCOPED_TRACE(end == &signalled ? "signalled" : "requested");
        const qsizetype mailed = newMails().size();
        cycle.failure = "Erro de Ligação FTP";
        cycle.reachesServer = false;
        runner.run({});
        ASSERT_EQ(newMails().size(), mailed + 1);

        cycle.failure.clear();
        *end = true;
        db->clearRecorded();
        runner.run({});
        EXPECT_EQ(newMails().size(), mailed + 1) << "no recovery while the server may be away";
        EXPECT_TRUE(globals().FalhaComunicada);
        EXPECT_TRUE(stateStatements().filter("Update Actividade ").isEmpty())
            << stateStatements().join('\n').toStdString();

        cycle.reachesServer = true;
        runner.run({});
        ASSERT_EQ(newMails().size(), mailed + 2);
        EXPECT_EQ(newMails().last().subject, "PLW");
        EXPECT_FALSE(globals().FalhaComunicada);
        *end = false;
    }
}

TEST_F(CommunicationStateTest, TheRowOfAnUpgradedSiteDatabaseFollowsTheReports)
{
    testing_support::SiteDatabase site;
    ProgramGlobals &g = globals();
    g.GlobalEDiv = std::make_unique<EDiv>();
    site.use();
    testing_support::UpgradeDatabaseSchema();
    ASSERT_TRUE(site.hasColumn("Actividade", "Erro_Comunicacao_Descricao"));
    const auto row = [&] {
        const auto rows =
            site.rows("select Erro_Comunicacao, Erro_Comunicacao_Descricao from Actividade");
        EXPECT_EQ(rows.size(), 1);
        return rows.isEmpty() ? QVariantMap() : rows.first();
    };

    testing_support::RecordCommunicationState(state, true, kLongFailure);
    EXPECT_EQ(row().value("Erro_Comunicacao").toInt(), 1);
    EXPECT_EQ(row().value("Erro_Comunicacao_Descricao").toString(), kLongFailure.left(50));
    testing_support::RecordCommunicationState(state, true, "Sem ligação");
    EXPECT_EQ(row().value("Erro_Comunicacao_Descricao").toString(), "Sem ligação");
    testing_support::EndCycleCommunicationState(state);

    testing_support::RecordCommunicationState(state, false, "");
    EXPECT_EQ(row().value("Erro_Comunicacao").toInt(), 0);
    EXPECT_FALSE(row().value("Erro_Comunicacao_Descricao").isNull());
    EXPECT_EQ(row().value("Erro_Comunicacao_Descricao").toString(), "");
    testing_support::EndCycleCommunicationState(state);

    const auto mails = newMails();
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails[0].body, kLongFailure);
    EXPECT_EQ(mails[1].body, kRecovery);
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(CommunicationStateTest, ARestartDuringAFailureStillMailsItsRecoveryAndNoSecondFailure)
{
    testing_support::SiteDatabase site;
    const auto startProgram = [&] {
        resetProgramGlobals();
        ProgramGlobals &g = globals();
        g.GlobalEDiv = std::make_unique<EDiv>();
        g.GlobalCSql = &csql;
        g.SmtpServer = QStringLiteral("127.0.0.1:%1").arg(sink->port());
        g.SmtpFrom = "dravik@loja.pt";
        g.SmtpTo = "um@sede.pt";
        site.use();
    };
    startProgram();
    testing_support::UpgradeDatabaseSchema();
    {
        CommunicationState firstRun;
        testing_support::RecordCommunicationState(firstRun, true, "Erro de Ligação FTP");
        testing_support::EndCycleCommunicationState(firstRun);
    }
    ASSERT_EQ(newMails().size(), 1);

    // The program starts again while the failure lasts: the row still tells of it.
    startProgram();
    ASSERT_FALSE(globals().FalhaComunicada);
    CommunicationState secondRun;
    testing_support::RecordCommunicationState(secondRun, true, "Erro de Ligação FTP");
    testing_support::EndCycleCommunicationState(secondRun);
    EXPECT_EQ(newMails().size(), 1) << "the failure was mailed before the restart";
    testing_support::RecordCommunicationState(secondRun, false, "");
    testing_support::EndCycleCommunicationState(secondRun);
    const auto mails = newMails();
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails[1].subject, "PLW");
    EXPECT_EQ(mails[1].body, kRecovery);

    // A start after the recovery finds nothing to report.
    startProgram();
    CommunicationState thirdRun;
    testing_support::RecordCommunicationState(thirdRun, false, "");
    testing_support::EndCycleCommunicationState(thirdRun);
    EXPECT_FALSE(globals().FalhaComunicada);
    EXPECT_EQ(newMails().size(), 2);
}

TEST_F(CommunicationStateTest, ADocumentThatFailsAgainAfterARecoveryIsNotMailedAgainInTheRun)
{
    const QString poison = "Não Foi Possível Receber o Ficheiro E0099R0012T0001N000000000001.plw";
    const QString other = "Não Foi Possível Receber o Ficheiro E0099R0012T0001N000000000002.plw";
    const auto moment = [] {
        return u' ' + CycleText::Agora();
    };
    // The file is put up and taken away in turn, a cycle each, hours apart.
    for (int round = 0; round < 4; ++round) {
        testing_support::RecordCommunicationState(state, true, poison + moment());
        testing_support::EndCycleCommunicationState(state);
        clock.advance(3600 + 61);
        testing_support::RecordCommunicationState(state, false, "");
        testing_support::EndCycleCommunicationState(state);
        clock.advance(3600 + 61);
    }
    auto mails = newMails();
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails[0].subject, "Falha PLW");
    EXPECT_TRUE(mails[0].body.startsWith(poison));
    EXPECT_EQ(mails[1].subject, "PLW");
    // The row still tells of every failure.
    EXPECT_EQ(db->statements().filter("Erro_Comunicacao=1").size(), 4);

    // Another document, and a failure that is no document's, are news.
    testing_support::RecordCommunicationState(state, true, other + moment());
    testing_support::EndCycleCommunicationState(state);
    testing_support::RecordCommunicationState(state, false, "");
    testing_support::EndCycleCommunicationState(state);
    testing_support::RecordCommunicationState(state, true, "Erro de Ligação FTP" + moment());
    testing_support::EndCycleCommunicationState(state);
    testing_support::RecordCommunicationState(state, false, "");
    testing_support::EndCycleCommunicationState(state);
    testing_support::RecordCommunicationState(state, true, "Erro de Ligação FTP" + moment());
    mails = newMails();
    ASSERT_EQ(mails.size(), 7);
    EXPECT_TRUE(mails[2].body.startsWith(other));
    EXPECT_TRUE(mails[4].body.startsWith("Erro de Ligação FTP"));
    EXPECT_TRUE(mails[6].body.startsWith("Erro de Ligação FTP"));
}

// The failure mail says, after the failure's own text, which site sends it (its client codes)
// and why it failed (the line the log has under the failure); the state row keeps the text.
TEST_F(CommunicationStateTest, AFailureMailNamesTheSiteAndTheCause)
{
    db->on(kCodes,
           ScriptedDatabase::rows({"Codigo"},
                                  {{rt::Variant(QStringLiteral("0012"))},
                                   {rt::Variant::null()},
                                   {rt::Variant(QStringLiteral("0034 "))}}));
    const QString text = "Erro de Ligação FTP " + CycleText::Agora();
    const QString cause = "O servidor recusou o utilizador ou a password (127.0.0.1:2121) — 530 "
                          "Authentication failed.";
    testing_support::RecordCommunicationState(state, true, text, cause);
    EXPECT_EQ(lastBoundText(), text.left(50));
    auto mails = newMails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].body.split(QRegularExpression("\\r?\\n")),
              QStringList({text, "", "Código do site: 0012, 0034", "Causa: " + cause}));
    testing_support::EndCycleCommunicationState(state);
    testing_support::RecordCommunicationState(state, false, "");
    testing_support::EndCycleCommunicationState(state);

    // A failure that has no cause of its own names the site all the same.
    testing_support::RecordCommunicationState(state, true, "Sem ligação");
    mails = newMails();
    ASSERT_EQ(mails.size(), 3);
    EXPECT_EQ(mails[2].body.split(QRegularExpression("\\r?\\n")),
              QStringList({"Sem ligação", "", "Código do site: 0012, 0034"}));
}

TEST(CommunicationStateText, TheMomentAtTheEndIsNotPartOfWhatFailed)
{
    testing_support::FixedClock clock(QDateTime(QDate(2026, 12, 7), QTime(9, 5, 7)));
    const rt::ScopedClock scopedClock(&clock);
    const QString earlier = u' ' + CycleText::Agora();
    clock.set(QDateTime(QDate(2027, 1, 23), QTime(17, 45, 59)));
    const QString name = "Não Foi Possível Enviar o Ficheiro :E0012R0034T0101N000000000007.plw";
    EXPECT_EQ(CommunicationState::FailureWithoutMoment(name + earlier), name);
    EXPECT_EQ(CommunicationState::FailureWithoutMoment(name + u' ' + CycleText::Agora()), name);
    EXPECT_EQ(CommunicationState::FailureWithoutMoment(name), name);
    EXPECT_EQ(CommunicationState::FailureWithoutMoment("Erro de Ligação FTP" + earlier),
              "Erro de Ligação FTP");
}

// The cycle frame ends each cycle with the state's cycle-end call.
class ReportingCycle final : public TransferCycle
{
public:
    void SendFiles(CycleContext &context) override
    {
        if (!sendFailure.isEmpty())
            RecordCommunicationState(context, true, sendFailure);
        else
            RecordCommunicationState(context, false, "");
    }
    void ReceiveFiles(CycleContext &context) override
    {
        RecordCommunicationState(context, false, "");
    }
    void CloseFtpSession() override { }
    bool PendingFilesExist(CycleContext &) override { return false; }

    QString sendFailure;
};

TEST_F(CommunicationStateTest, TheCycleFrameMailsTheRecoveryOnlyAfterACleanCycle)
{
    ReportingCycle cycle;
    testing_support::FakeDialer dialer;
    const SchedulerFlags flags;
    CycleRunner runner(cycle, dialer, flags);

    runner.run({});
    EXPECT_TRUE(newMails().isEmpty()) << "a clean cycle with no failure before mails nothing";

    // The send side fails every cycle while the receive side connects.
    cycle.sendFailure = "Não foi possível ligar ao servidor FTP";
    runner.run({});
    runner.run({});
    ASSERT_EQ(newMails().size(), 1);
    EXPECT_EQ(newMails().first().subject, "Falha PLW");

    cycle.sendFailure.clear();
    runner.run({});
    const auto mails = newMails();
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails[1].subject, "PLW");
    EXPECT_EQ(mails[1].body, kRecovery);
    EXPECT_FALSE(globals().FalhaComunicada);
}

// The site of the next test, on its full disk: two cycles as the program runs them, then, once
// the test has made room (a line on standard input), two more; its log lines, then the state
// row as it is at the end, on standard output.
TEST_CHILD(FullDiskChild, RunsCycles)
{
    const QString folder = qEnvironmentVariable(kSiteVariable);
    ASSERT_FALSE(folder.isEmpty());
    const testing_support::ProgramState program;
    testing_support::RecordingNotifier notifier;
    const rt::ScopedNotifier installed(&notifier);
    CSql csql;
    ProgramGlobals &g = globals();
    g.GlobalCSql = &csql;
    g.SqlServer = QStringLiteral("sqlite:");
    g.SqlDatabase = QStringLiteral("Parlow");
    g.AppPath = folder + u'/';
    // Never reached: the site has nothing to send and no client to poll.
    g.FtpHost = QStringLiteral("127.0.0.1:1");
    g.SmtpServer = QStringLiteral("127.0.0.1:") + qEnvironmentVariable(kSmtpPortVariable);
    g.SmtpFrom = QStringLiteral("dravik@loja.pt");
    g.SmtpTo = QStringLiteral("sede@parlow.pt");
    CycleText::SetWatchedFolders({folder});
    {
        TransferEngine engine;
        testing_support::FakeDialer dialer;
        const SchedulerFlags flags;
        CycleRunner runner(engine, dialer, flags);
        runner.run({});
        runner.run({});
        testing_support::printChildLines(notifier.log);
        std::puts("ROOM?");
        std::fflush(stdout);
        char answer[16] = {};
        ASSERT_NE(std::fgets(answer, sizeof answer, stdin), nullptr);
        notifier.log.clear();
        runner.run({});
        runner.run({});
    }
    CycleText::SetWatchedFolders({});
    {
        QSqlDatabase row = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "estado");
        row.setDatabaseName(folder + QStringLiteral("/Parlow.sqlite"));
        ASSERT_TRUE(row.open());
        QSqlQuery q(row);
        ASSERT_TRUE(q.exec("select Erro_Comunicacao, Erro_Comunicacao_Descricao from Actividade"));
        while (q.next())
            notifier.log
                << QStringLiteral("ROW %1|%2").arg(q.value(0).toString(), q.value(1).toString());
    }
    QSqlDatabase::removeDatabase("estado");
    testing_support::printChildLines(notifier.log);
}

// A site whose program folder's disk is full, the database in write-ahead mode as the program
// keeps it: each cycle says the database cannot be opened for want of room, and the head office
// gets one mail for all of them; once there is room the next cycle opens it, has nothing for the
// server, and ends the run with the recovery mail and the state row brought up to date.
TEST(CommunicationStateOnAFullDisk, IsMailedOnceAsNoRoomAndItsRecoveryOnceThereIsRoom)
{
    QString why;
    if (!testing_support::SmallFileSystem::available(&why))
        GTEST_SKIP() << why.toStdString();
    SmtpSink sink;
    ASSERT_TRUE(sink.isRunning()) << sink.error().toStdString();
    testing_support::SiteDatabase site(true);
    // The failure an earlier run wrote, and the mode the program leaves the file in.
    ASSERT_TRUE(site.exec("create table Actividade (NumRegisto integer primary key, "
                          "Erro_Comunicacao smallint null, Erro_Comunicacao_Descricao "
                          "varchar(50) null)"));
    ASSERT_TRUE(site.exec("insert into Actividade (Erro_Comunicacao, Erro_Comunicacao_Descricao) "
                          "values (1, 'Erro de Ligação FTP')"));
    ASSERT_TRUE(site.exec("pragma journal_mode=WAL"));
    const testing_support::ScopedVariable port(kSmtpPortVariable, QString::number(sink.port()));
    QProcess child;
    if (!startOnSmallFileSystem(child, "FullDiskChild.RunsCycles", kSiteVariable, site.folder(),
                                2048, &why, QStringLiteral("enchimento")))
        GTEST_SKIP() << why.toStdString();
    QStringList full;
    for (QByteArray line; line != "ROOM?\n";) {
        ASSERT_TRUE(child.canReadLine() || child.waitForReadyRead(60000))
            << full.join('\n').toStdString() << child.readAllStandardError().toStdString();
        line = child.readLine();
        if (line.startsWith("LINE="))
            full << QString::fromUtf8(line.mid(5).chopped(1));
    }
    const QString connection = QStringLiteral("Conecção: -2147024784 - disk I/O error");
    const QString noRoom = QStringLiteral("Não há espaço em disco neste computador");
    // Each half of each cycle says so, and the first failure of each cycle names the folder.
    EXPECT_EQ(full.count(connection), 4) << full.join('\n').toStdString();
    EXPECT_EQ(full.count(noRoom), 4);
    EXPECT_EQ(full.count(QStringLiteral("Não há espaço livre em \"%1\".").arg(site.folder())), 2);
    EXPECT_TRUE(full.filter("Erro de leitura ou escrita").isEmpty());
    ASSERT_EQ(sink.messages().size(), 1) << full.join('\n').toStdString();
    EXPECT_EQ(sink.messages()[0].subject, "Falha PLW");
    EXPECT_TRUE(sink.messages()[0].body.startsWith(connection + u' '))
        << sink.messages()[0].body.toStdString();
    EXPECT_TRUE(sink.messages()[0].body.endsWith("Causa: " + noRoom))
        << sink.messages()[0].body.toStdString();

    ASSERT_TRUE(QFile::remove(testing_support::SmallFileSystem::seenFromOutside(
        child, site.folder() + QStringLiteral("/enchimento"))));
    child.write("room\n");
    const QStringList after = childLines(child);
    EXPECT_TRUE(after.filter("Conecção").isEmpty()) << after.join('\n').toStdString();
    EXPECT_EQ(after.filter(QRegularExpression("^ROW ")), QStringList {"ROW 0|"})
        << after.join('\n').toStdString() << child.readAllStandardError().toStdString();
    const auto mails = sink.messages();
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails[1].subject, "PLW");
    EXPECT_EQ(mails[1].body, kRecovery);
}

} // namespace
