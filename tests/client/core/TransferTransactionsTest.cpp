// The cycles against databases that end a transaction under them: the scripted backend with
// SQL Server's rules (a deadlock victim, a lost connection or a failed step loses the whole
// transaction, savepoints included) and SQLite (a trigger's RAISE(ROLLBACK) does the same).
// Every document is either stored with its file marked fetched, or left on the server for the
// next cycle; every sent row is marked or goes again under its own name.
#include "TransferSitesFixture.h"

#include "platform/ado/AdoTypes.h"
#include "support/scripteddb/ScriptedDatabase.h"
#include "support/standalone/StandaloneSteps.h"

#include "client/transfer/TransferLimits.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <numeric>
#include <optional>

using namespace util;
using namespace dravik;

namespace {

using testing_support::ScriptedDatabase;

const QString Contribuinte34 = QStringLiteral("501234567");
const QString Deadlock = QStringLiteral("Transaction (Process ID 57) was deadlocked on lock "
                                        "resources with another process and has been chosen as "
                                        "the deadlock victim. Rerun the transaction.");
const QString InsertText = QStringLiteral("^Insert Into FicheirosRecebe");
const QString Marca = QStringLiteral("^Update FicheirosEnviar Set Enviada='S'");
// The question the send cycle asks SQL Server before its first upload.
const QString Pergunta =
    QStringLiteral("Select HAS_PERMS_BY_NAME('FicheirosEnviar', 'OBJECT', 'UPDATE') as Gravar, "
                   "Cast(DATABASEPROPERTYEX(DB_NAME(), 'Updateability') as varchar(20)) as Modo");

// The marks of sent rows in a scripted server's log: how many each committed group held, and
// how many were marked on their own.
struct MarkGroups
{
    QList<int> committed;
    int alone = 0;
};

class TransferTransactionsTest : public TransferSitesFixture
{
protected:
    void SetUp() override
    {
        TransferSitesFixture::SetUp();
        a.db.addClient("0012", "509999999");
        ScriptedDatabase::registerDatabase(QStringLiteral("rx"), rx);
        scriptSiteB();
    }
    void TearDown() override { ScriptedDatabase::unregisterDatabase(QStringLiteral("rx")); }

    // What the scripted server answers apart from the cases' own rules.
    void scriptSiteB()
    {
        rx->on(QStringLiteral("Select  * from ClientesPLW Order By Codigo"),
               ScriptedDatabase::rows({"Codigo", "Contribuinte"},
                                      {{rt::Variant("0034"), rt::Variant(Contribuinte34)}}));
        rx->onPattern(QStringLiteral("^Select Emissor, Contribuinte from FicheirosEnviar"),
                      ScriptedDatabase::empty({"Emissor", "Contribuinte"}));
        rx->onPattern(QStringLiteral("^Select IsNull\\(Count\\(NumRegisto\\),0\\) as Contagem"),
                      ScriptedDatabase::rows({"Contagem"}, {{rt::Variant(0)}}));
    }
    // The insert's batch as the server answers it: the insert's count, then the row's number.
    static ScriptedDatabase::Answer inserted()
    {
        ScriptedDatabase::Answer a;
        a.results = {ado::ResultTable::noRows(1),
                     ScriptedDatabase::rows({"NumRegisto"}, {{rt::Variant(41)}}).results.first()};
        return a;
    }

    // Site B on the scripted server.
    void receiveOnScripted()
    {
        ProgramGlobals &g = globals();
        g.SqlServer = QStringLiteral("scripted:rx");
        g.SqlDatabase = QStringLiteral("Parlow");
        g.AppPath = folderB.path();
        {
            CycleContext context(CycleSettings::FromGlobals());
            engineB.ReceiveFiles(context);
        }
        engineB.CloseFtpSession();
        testing_support::EndCycleCommunicationState();
    }

    // Site A's send cycle on the scripted server rx, with count pending rows, each built and
    // uploaded; what marks them is in rx's log.
    void sendOnScripted(int count)
    {
        ScriptedDatabase::registerDatabase(QStringLiteral("tx"), rx);
        QList<QList<rt::Variant>> pendentes;
        const QStringList colunas = {
            "NumRegisto",         "Emissor", "Receptor",      "Tipo",          "Contribuinte",
            "Conteudo",           "Modulo",  "NomeFicheiro1", "NomeFicheiro2", "Tentativas",
            "EnviadaNomeFicheiro"};
        for (int n = 1; n <= count; ++n) {
            pendentes.append({rt::Variant(n)});
            rx->onPattern(
                QStringLiteral("^Select \\* from FicheirosEnviar With \\(RowLock\\) where "
                               "NumRegisto=\\?"),
                ScriptedDatabase::rows(
                    colunas,
                    {{rt::Variant(n), rt::Variant("0012"), rt::Variant("0034"), rt::Variant("0101"),
                      rt::Variant(Contribuinte34), rt::Variant(cifrar("0012 texto")),
                      rt::Variant(1), rt::Variant::null(), rt::Variant::null(), rt::Variant("0"),
                      rt::Variant::null()}}));
        }
        rx->on(QStringLiteral("Select NumRegisto from FicheirosEnviar With (RowLock) where "
                              "Enviada='N' Order By NumRegisto Asc"),
               ScriptedDatabase::rows({"NumRegisto"}, pendentes));
        rx->on(Pergunta,
               resposta.value_or(ScriptedDatabase::rows(
                   {"Gravar", "Modo"}, {{rt::Variant(1), rt::Variant("READ_WRITE")}})));
        ProgramGlobals &g = globals();
        g.SqlServer = QStringLiteral("scripted:tx");
        g.SqlDatabase = QStringLiteral("Parlow");
        g.AppPath = folderB.path();
        TransferEngine engine;
        {
            CycleContext context(CycleSettings::FromGlobals());
            engine.SendFiles(context);
        }
        engine.CloseFtpSession();
        ScriptedDatabase::unregisterDatabase(QStringLiteral("tx"));
    }
    // What the server answers the send cycle's question, when not that it may write.
    std::optional<ScriptedDatabase::Answer> resposta;

    static MarkGroups marksIn(const ScriptedDatabase &db)
    {
        MarkGroups marks;
        std::optional<int> open;
        const QRegularExpression marca(Marca);
        for (const QString &entry : db.log()) {
            if (entry == "<begin>")
                open = 0;
            else if (entry == "<commit>" && open)
                marks.committed.append(*std::exchange(open, std::nullopt));
            else if (entry == "<rollback>" || entry == "<ended>")
                open.reset();
            else if (marca.match(entry).hasMatch())
                ++(open ? *open : marks.alone);
        }
        return marks;
    }

    QStringList sendThree()
    {
        for (int i = 0; i < 3; ++i)
            a.db.addOutboxRow(documento("0012", "0034", "0101", Contribuinte34,
                                        QStringLiteral("0012 documento %1").arg(i)));
        send(a);
        return noServidor();
    }

    // The files whose document the scripted server holds committed, in the order of their
    // inserts: an insert counts once the transaction around it commits, and not when a
    // rollback or the end of the transaction undoes it.
    QStringList committedNames() const
    {
        const QStringList statements = rx->statements();
        const QList<QList<ado::BoundValue>> binds = rx->boundValues();
        QStringList committed;
        QList<QStringList> levels; // the inserts of each open level
        qsizetype k = 0;
        for (const QString &entry : rx->log()) {
            if (!entry.startsWith(u'<')) {
                if (statements[k].startsWith(QStringLiteral("Insert Into FicheirosRecebe"))) {
                    const QString name = binds[k].value(5).value.toString();
                    if (levels.isEmpty())
                        committed.append(name);
                    else
                        levels.last().append(name);
                }
                ++k;
            } else if (entry == "<begin>" || entry.startsWith("<savepoint")) {
                levels.append(QStringList());
            } else if (entry.startsWith("<release") && levels.size() > 1) {
                const QStringList top = levels.takeLast();
                levels.last() += top;
            } else if (entry.startsWith("<rollback to") && !levels.isEmpty()) {
                levels.removeLast();
            } else if (entry == "<commit>") {
                committed += levels.value(0);
                levels.clear();
            } else if (entry == "<rollback>" || entry == "<ended>") {
                levels.clear();
            }
        }
        return committed;
    }
    // Every file marked fetched has its document committed, once.
    void expectMarkedOnlyWhenCommitted()
    {
        const QStringList committed = committedNames();
        for (const QString &name : noServidor()) {
            if (name.startsWith(QStringLiteral("x_"))) {
                EXPECT_EQ(committed.count(name.mid(2)), 1) << name.toStdString();
            } else {
                EXPECT_EQ(committed.count(name), 0) << name.toStdString();
            }
        }
    }

    std::shared_ptr<ScriptedDatabase> rx = std::make_shared<ScriptedDatabase>();
    QTemporaryDir folderB;
    TransferEngine engineB;
    Site a;
};

INSTANTIATE_TEST_SUITE_P(Servers, TransferTransactionsTest,
                         ::testing::Values(testing_support::FtpTestServer::Mode::Overwrite),
                         TransferTransactionsTest::kindName);

TEST_P(TransferTransactionsTest, ADeadlockVictimsGroupIsLeftOnTheServerWhole)
{
    const QStringList nomes = sendThree();
    ASSERT_EQ(nomes.size(), 3);
    // The second document's insert is chosen as a deadlock victim: whatever was stored in the
    // same transaction before it is lost with it.
    rx->onPattern(InsertText, inserted());
    rx->onPattern(InsertText, ScriptedDatabase::endingTransaction(ado::ErrCommandFailed, Deadlock));
    rx->onPattern(InsertText, inserted());
    receiveOnScripted();
    EXPECT_TRUE(noServidor().contains(nomes[1])) << notifier.log.join('\n').toStdString();
    EXPECT_TRUE(rx->transactionLog().contains("ended"));
    expectMarkedOnlyWhenCommitted();

    // The next cycle stores what was left behind, and nothing twice.
    receiveOnScripted();
    EXPECT_EQ(noServidor(), QStringList({"x_" + nomes[0], "x_" + nomes[1], "x_" + nomes[2]}));
    expectMarkedOnlyWhenCommitted();
}

// SQL Server gets the store group's transaction as its own statements: it is open from its
// begin, so the first document's savepoint, set at once, is accepted and the group commits.
TEST_P(TransferTransactionsTest, TheStoreGroupIsAnExplicitTransactionOnSqlServer)
{
    const QStringList nomes = sendThree();
    ASSERT_EQ(nomes.size(), 3);
    rx->onPattern(InsertText, inserted());
    receiveOnScripted();
    EXPECT_EQ(noServidor(), QStringList({"x_" + nomes[0], "x_" + nomes[1], "x_" + nomes[2]}))
        << notifier.log.join('\n').toStdString();
    const QStringList texts = rx->transactionStatements();
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts.mid(0, 2), QStringList({"BEGIN TRANSACTION", "SAVE TRANSACTION nivel2"}));
    EXPECT_EQ(texts.last(), "COMMIT TRANSACTION");
    EXPECT_EQ(texts.count("BEGIN TRANSACTION"), texts.count("COMMIT TRANSACTION"));
    EXPECT_TRUE(texts.filter("ROLLBACK").isEmpty()) << texts.join('\n').toStdString();
    expectMarkedOnlyWhenCommitted();
}

// Each step of the store group's transaction failing, alone or ending the transaction: no
// file is marked fetched unless the commit that holds its document succeeded.
TEST_P(TransferTransactionsTest, AFailedTransactionStepMarksNoFileOfItsGroup)
{
    const QStringList nomes = sendThree();
    ASSERT_EQ(nomes.size(), 3);
    const QStringList steps = {"savepoint", "release", "commit", "begin", "rollback to"};
    for (const QString &step : steps) {
        for (const bool ends : {false, true}) {
            SCOPED_TRACE((step + (ends ? " ending" : "")).toStdString());
            rx->clearRecorded();
            // A rollback to a savepoint happens only for a document that failed.
            if (step == "rollback to")
                rx->onPattern(InsertText,
                              ScriptedDatabase::error(ado::ErrCommandFailed, "String truncated"));
            rx->onPattern(InsertText, inserted());
            rx->failStep(
                step,
                ends ? ScriptedDatabase::endingTransaction(ado::ErrUnspecified, "link failure")
                     : ScriptedDatabase::error(ado::ErrUnspecified, "link failure"));
            receiveOnScripted();
            expectMarkedOnlyWhenCommitted();
            // The rest go on the next cycle, and then all are fetched, each stored once.
            receiveOnScripted();
            EXPECT_EQ(noServidor(),
                      QStringList({"x_" + nomes[0], "x_" + nomes[1], "x_" + nomes[2]}));
            expectMarkedOnlyWhenCommitted();
            // Put back for the next case.
            for (const QString &nome : nomes)
                QFile::rename(caminhoNoServidor("x_" + nome), caminhoNoServidor(nome));
        }
    }
}

TEST_P(TransferTransactionsTest, SentRowsWhoseGroupMarkingIsLostAreMarkedOneByOne)
{
    rx->onPattern(Marca, ScriptedDatabase::affected(1));
    rx->onPattern(Marca, ScriptedDatabase::endingTransaction(ado::ErrCommandFailed, Deadlock));
    rx->onPattern(Marca, ScriptedDatabase::affected(1));
    sendOnScripted(3);
    EXPECT_EQ(noServidor().size(), 3);
    // The group's transaction ended under the second row; each row is then marked alone, and
    // nothing is sent to a transaction the server no longer has.
    EXPECT_TRUE(rx->transactionLog().contains("ended"));
    EXPECT_GE(rx->statements().filter(QRegularExpression(Marca)).size(), 4);
    EXPECT_TRUE(notifier.log.filter("não foi marcado como enviado").isEmpty())
        << notifier.log.join('\n').toStdString();
}

// A group of sent rows whose commit fails, on its own or ending the transaction: each row is
// then marked alone, and none stays pending.
TEST_P(TransferTransactionsTest, SentRowsWhoseGroupCommitFailsAreMarkedOneByOne)
{
    for (const bool ends : {false, true}) {
        SCOPED_TRACE(ends ? "ending" : "alone");
        rx = std::make_shared<ScriptedDatabase>();
        scriptSiteB();
        rx->failStep(QStringLiteral("commit"),
                     ends ? ScriptedDatabase::endingTransaction(ado::ErrUnspecified, "link failure")
                          : ScriptedDatabase::error(ado::ErrUnspecified, "link failure"));
        sendOnScripted(3);
        const MarkGroups marks = marksIn(*rx);
        EXPECT_EQ(marks.committed, QList<int>());
        EXPECT_EQ(marks.alone, 3);
        EXPECT_TRUE(rx->transactionLog().contains("ended"));
        EXPECT_TRUE(notifier.log.filter("não foi marcado como enviado").isEmpty())
            << notifier.log.join('\n').toStdString();
        for (const QString &nome : noServidor())
            QFile::remove(caminhoNoServidor(nome));
    }
}

// Before the first package goes up SQL Server is asked, once a cycle however many rows go, whether
// it takes their marks: whether the login may update the table and the database be written. No
// update of the table runs but the marks, for the site's triggers on it fire at every update
// statement, rows or none. One that refuses (a login that may only read, a database made
// read-only) has nothing go up, for a row that could not be marked would go again at every cycle.
TEST_P(TransferTransactionsTest, OnSqlServerTheMarksAreAskedOnceACycleBeforeAnythingGoesUp)
{
    sendOnScripted(3);
    EXPECT_EQ(noServidor().size(), 3);
    EXPECT_EQ(rx->statements().count(Pergunta), 1);
    const QStringList updates =
        rx->statements().filter(QRegularExpression("^Update FicheirosEnviar"));
    EXPECT_EQ(updates.filter(QRegularExpression(Marca)), updates);
    EXPECT_EQ(updates.size(), 3);
    for (const QString &nome : noServidor())
        QFile::remove(caminhoNoServidor(nome));

    const struct
    {
        ScriptedDatabase::Answer answer;
        QString technical;
        QString cause;
    } refusals[] = {
        {ScriptedDatabase::rows({"Gravar", "Modo"}, {{rt::Variant(0), rt::Variant("READ_WRITE")}}),
         "-2147217900 - The UPDATE permission was denied on the object 'FicheirosEnviar': "
         "HAS_PERMS_BY_NAME answered 0.",
         "O utilizador da base de dados não tem permissão para esta operação"},
        {ScriptedDatabase::rows({"Gravar", "Modo"},
                                {{rt::Variant::null(), rt::Variant("READ_WRITE")}}),
         "-2147217900 - The UPDATE permission was denied on the object 'FicheirosEnviar': "
         "HAS_PERMS_BY_NAME answered NULL.",
         "O utilizador da base de dados não tem permissão para esta operação"},
        {ScriptedDatabase::rows({"Gravar", "Modo"}, {{rt::Variant(1), rt::Variant("READ_ONLY")}}),
         "-2147217900 - The database is read-only: DATABASEPROPERTYEX answered Updateability "
         "READ_ONLY.",
         "A base de dados só pode ser lida: não há permissão para gravar nela"},
        {ScriptedDatabase::error(ado::ErrUnspecified,
                                 "[FreeTDS][SQL Server]Communication link "
                                 "failure"),
         "-2147467259 - [FreeTDS][SQL Server]Communication link failure",
         "A ligação ao servidor SQL Server foi interrompida"},
    };
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.technical.toStdString());
        rx = std::make_shared<ScriptedDatabase>();
        scriptSiteB();
        resposta = refusal.answer;
        notifier.log.clear();
        sendOnScripted(3);
        EXPECT_EQ(noServidor(), QStringList {});
        EXPECT_TRUE(
            rx->statements().filter(QRegularExpression("^Update FicheirosEnviar")).isEmpty());
        EXPECT_EQ(notifier.log.mid(0, 3),
                  QStringList({"A base de dados não pode ser gravada: nenhum documento será "
                               "enviado enquanto não puder ser marcado como enviado.",
                               refusal.technical, refusal.cause}))
            << notifier.log.join('\n').toStdString();
        // Recorded as the cycle's failure.
        const QStringList state =
            rx->statements().filter("Update Actividade  Set Erro_Comunicacao=1");
        EXPECT_EQ(state.size(), 1) << rx->statements().join('\n').toStdString();
    }
}

// However quickly rows go, the marks of one commit are at most a group's worth.
TEST_P(TransferTransactionsTest, SentRowsAreMarkedInGroupsOfAtMostTheLimit)
{
    const int count = int(TransferLimits::kMarkGroup) + 1;
    sendOnScripted(count);
    EXPECT_EQ(noServidor().size(), count);
    const MarkGroups marks = marksIn(*rx);
    EXPECT_EQ(marks.alone, 0);
    EXPECT_EQ(std::accumulate(marks.committed.begin(), marks.committed.end(), 0), count);
    EXPECT_GE(marks.committed.size(), 2);
    for (const int group : marks.committed)
        EXPECT_LE(group, TransferLimits::kMarkGroup);
}

// The same for the documents received: at most a group's worth stored under one commit.
TEST_P(TransferTransactionsTest, ReceivedDocumentsAreStoredInGroupsOfAtMostTheLimit)
{
    const int count = int(TransferLimits::kMarkGroup) + 1;
    for (int i = 0; i < count; ++i)
        a.db.addOutboxRow(documento("0012", "0034", "0101", Contribuinte34,
                                    QStringLiteral("0012 documento %1").arg(i)));
    send(a);
    ASSERT_EQ(noServidor().size(), count);
    rx->onPattern(InsertText, inserted());
    receiveOnScripted();
    EXPECT_EQ(committedNames().size(), count);
    QList<int> groups;
    std::optional<int> open;
    for (const QString &entry : rx->log()) {
        if (entry == "<begin>")
            open = 0;
        else if (entry == "<commit>" && open)
            groups.append(*std::exchange(open, std::nullopt));
        else if (entry.startsWith(QStringLiteral("Insert Into FicheirosRecebe")) && open)
            ++*open;
    }
    EXPECT_GE(groups.size(), 2);
    for (const int group : groups)
        EXPECT_LE(group, TransferLimits::kMarkGroup);
    expectMarkedOnlyWhenCommitted();
}

// SQLite ends the whole transaction when a trigger raises ROLLBACK, and would run the next
// document's statements in transactions of their own.
TEST_P(TransferTransactionsTest, OnSqliteATransactionEndedUnderTheGroupLosesNoDocument)
{
    Site b;
    b.db.addClient("0034", Contribuinte34);
    const QStringList nomes = sendThree();
    ASSERT_TRUE(b.db.exec(QStringLiteral("create trigger fim before insert on FicheirosRecebe "
                                         "when new.RecebidaNomeFicheiro='%1' begin select "
                                         "raise(rollback, 'database disk image is full'); end")
                              .arg(nomes[1])));
    receive(b);
    const auto guardados = [&b](const QString &nome) {
        return b.db
            .scalar(QStringLiteral("select count(*) from FicheirosRecebe where "
                                   "RecebidaNomeFicheiro='%1'")
                        .arg(nome))
            .toInt();
    };
    // A file is marked fetched only with its document stored, once.
    for (const QString &nome : nomes) {
        const bool marcado = noServidor().contains("x_" + nome);
        EXPECT_EQ(guardados(nome), marcado ? 1 : 0) << nome.toStdString();
    }
    EXPECT_TRUE(noServidor().contains(nomes[1]));
    ASSERT_TRUE(b.db.exec("drop trigger fim"));
    receive(b);
    for (const QString &nome : nomes) {
        EXPECT_TRUE(noServidor().contains("x_" + nome)) << nome.toStdString();
        EXPECT_EQ(guardados(nome), 1) << nome.toStdString();
    }
}

} // namespace
