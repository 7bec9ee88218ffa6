// Transactions that a failure ends, on the scripted backend (the server's rules: a deadlock
// victim or a lost connection loses the whole transaction, savepoints included) and on SQLite.
#include "SqliteFixture.h"

#include "platform/ado/AdoTypes.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/SqlServerTransaction.h"
#include "platform/ado/Transaction.h"
#include "support/ErrorOf.h"
#include "support/scripteddb/ScriptedBackend.h"
#include "support/scripteddb/ScriptedDatabase.h"

#include <optional>

using namespace ado;
using testing_support::ScriptedBackend;
using testing_support::ScriptedDatabase;

using testing_support::errorOf;

namespace {

constexpr int kDeadlock = ErrCommandFailed;
const char *const kDeadlockText = "Transaction (Process ID 57) was deadlocked on lock resources "
                                  "with another process and has been chosen as the deadlock "
                                  "victim. Rerun the transaction.";

} // namespace

class ScriptedTransaction : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScriptedDatabase::registerDatabase("tx", db);
        conn.Open("Provider=SQLOLEDB.1;User ID=sa;Initial Catalog=Parlow;Data Source=scripted:tx",
                  QString(), "pw");
    }
    void TearDown() override { ScriptedDatabase::unregisterDatabase("tx"); }

    // A group of two documents, each in its own inner transaction, as the receive cycle stores
    // them: true when the group committed.
    bool storeGroup()
    {
        try {
            Transaction group(conn);
            for (const char *doc : {"insert 1", "insert 2"}) {
                try {
                    Transaction document(conn);
                    conn.Execute(doc);
                    document.commit();
                } catch (const rt::Error &) {
                    // The document failed alone; the group goes on.
                }
            }
            group.commit();
            return true;
        } catch (const rt::Error &) {
            return false;
        }
    }

    std::shared_ptr<ScriptedDatabase> db = std::make_shared<ScriptedDatabase>();
    Connection conn;
};

TEST_F(ScriptedTransaction, ScopesNestAsSavepointsAndRollBackUnlessCommitted)
{
    {
        Transaction outer(conn);
        {
            Transaction inner(conn);
            conn.Execute("insert 1");
        }
        EXPECT_EQ(conn.TransactionLevel(), 1);
        outer.commit();
    }
    EXPECT_EQ(conn.TransactionLevel(), 0);
    EXPECT_EQ(db->transactionLog(),
              QStringList({"begin", "savepoint 2", "rollback to 2", "commit"}));
}

// Every step that can fail, failing alone or taking the whole transaction with it: the level is
// right afterwards, and a group whose inner step failed never reports a commit.
TEST_F(ScriptedTransaction, AFailedStepLeavesTheLevelRightAndTheGroupUncommitted)
{
    for (const char *step : {"begin", "savepoint", "release", "commit"}) {
        for (const bool ends : {false, true}) {
            SCOPED_TRACE(std::string(step) + (ends ? " ending the transaction" : ""));
            db->clearRecorded();
            db->failStep(step,
                         ends ? ScriptedDatabase::endingTransaction(kDeadlock, kDeadlockText)
                              : ScriptedDatabase::error(kDeadlock, kDeadlockText));
            EXPECT_FALSE(storeGroup());
            EXPECT_EQ(conn.TransactionLevel(), 0);
            EXPECT_FALSE(db->transactionLog().contains("commit"));
            // The next transaction starts at the first level and commits.
            EXPECT_EQ(conn.BeginTrans(), 1);
            conn.CommitTrans();
            EXPECT_EQ(db->transactionDepth(), 0);
        }
    }
}

TEST_F(ScriptedTransaction, AFailedRollbackToASavepointFailsTheGroup)
{
    db->on("insert 1", ScriptedDatabase::error(kDeadlock, "Violation of PRIMARY KEY constraint"));
    db->failStep("rollback to",
                 ScriptedDatabase::error(ErrUnspecified, "Communication link failure"));
    EXPECT_FALSE(storeGroup());
    EXPECT_EQ(conn.TransactionLevel(), 0);
    EXPECT_FALSE(db->transactionLog().contains("commit"));
    EXPECT_TRUE(db->transactionLog().contains("rollback"));
}

TEST_F(ScriptedTransaction, ADeadlockVictimLosesTheWholeGroupAndNothingRunsOutsideIt)
{
    db->on("insert 1", ScriptedDatabase::endingTransaction(kDeadlock, kDeadlockText));
    EXPECT_FALSE(storeGroup());
    EXPECT_EQ(conn.TransactionLevel(), 0);
    // The second document's statement never ran in a transaction of its own, and no commit
    // was sent for a transaction the server had ended.
    EXPECT_EQ(db->statements(), QStringList({"insert 1"}));
    EXPECT_EQ(db->transactionLog(), QStringList({"begin", "savepoint 2", "ended"}));
    EXPECT_EQ(conn.BeginTrans(), 1);
    conn.Execute("insert 3");
    conn.CommitTrans();
    EXPECT_EQ(db->statements().last(), "insert 3");
}

TEST_F(ScriptedTransaction, AnErrorSwallowedInsideTheGroupStillFailsItsCommit)
{
    db->on("insert 2", ScriptedDatabase::endingTransaction(kDeadlock, kDeadlockText));
    Transaction group(conn);
    conn.Execute("insert 1");
    EXPECT_THROW(conn.Execute("insert 2"), rt::Error);
    EXPECT_EQ(errorOf([&] { conn.Execute("insert 3"); }).number(), ErrUnspecified);
    EXPECT_THROW(group.commit(), rt::Error);
    EXPECT_EQ(conn.TransactionLevel(), 0);
    EXPECT_FALSE(db->transactionLog().contains("commit"));
}

TEST_F(ScriptedTransaction, RawStepsEndTheirLevelWhetherTheySucceedOrNot)
{
    db->failStep("release", ScriptedDatabase::error(ErrUnspecified, "no"));
    EXPECT_EQ(conn.BeginTrans(), 1);
    EXPECT_EQ(conn.BeginTrans(), 2);
    EXPECT_THROW(conn.CommitTrans(), rt::Error);
    EXPECT_EQ(conn.TransactionLevel(), 1);
    // The inner failure dooms the outer one: its commit rolls back and says so.
    EXPECT_THROW(conn.CommitTrans(), rt::Error);
    EXPECT_EQ(conn.TransactionLevel(), 0);
    EXPECT_EQ(db->transactionLog(), QStringList({"begin", "savepoint 2", "rollback"}));
    EXPECT_EQ(errorOf([&] { conn.RollbackTrans(); }).number(), ErrNoTransaction);
}

// The steps go to the server as its own statements, autocommit left on: the transaction is
// open from its begin, so a savepoint set at once is accepted and the state check before the
// commit finds it open.
TEST_F(ScriptedTransaction, StepsAreTheServersOwnStatements)
{
    EXPECT_TRUE(storeGroup());
    db->on("insert 1", ScriptedDatabase::error(kDeadlock, "Violation of PRIMARY KEY constraint"));
    EXPECT_TRUE(storeGroup());
    EXPECT_EQ(
        db->transactionStatements(),
        QStringList({// the first group: two documents stored
                     "BEGIN TRANSACTION", "SAVE TRANSACTION nivel2", "SAVE TRANSACTION nivel2",
                     "SELECT @@TRANCOUNT, XACT_STATE()", "COMMIT TRANSACTION",
                     // the second: the first document fails alone and is undone
                     "BEGIN TRANSACTION", "SAVE TRANSACTION nivel2",
                     "SELECT @@TRANCOUNT, XACT_STATE()", "ROLLBACK TRANSACTION nivel2",
                     "SAVE TRANSACTION nivel2", "SELECT @@TRANCOUNT, XACT_STATE()",
                     "COMMIT TRANSACTION"}));
    EXPECT_EQ(db->transactionDepth(), 0);
}

// A transaction the server ended is rolled back by a statement that is harmless with nothing
// left to undo, and nothing is committed.
TEST_F(ScriptedTransaction, AnEndedTransactionIsClosedWithoutACommit)
{
    db->on("insert 1", ScriptedDatabase::endingTransaction(kDeadlock, kDeadlockText));
    EXPECT_FALSE(storeGroup());
    EXPECT_EQ(db->transactionStatements(),
              QStringList({"BEGIN TRANSACTION", "SAVE TRANSACTION nivel2",
                           "SELECT @@TRANCOUNT, XACT_STATE()",
                           "IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION"}));
    EXPECT_FALSE(db->transactionStatements().contains("COMMIT TRANSACTION"));
}

// As SQL Server does, the session refuses a savepoint, a rollback to one, or a commit with no
// transaction open.
TEST(ScriptedBackendTransaction, StepsWithNoTransactionOpenAreRefused)
{
    const auto db = std::make_shared<ScriptedDatabase>();
    ScriptedBackend session(db);
    session.open(ConnectionTarget {}, QString(), 15);
    const struct
    {
        std::function<void()> step;
        const char *text;
    } cases[] = {
        {[&] { session.savepoint(Backend::SavepointStep::Set, 2); },
         "Cannot issue SAVE TRANSACTION when there is no active transaction."},
        {[&] { session.savepoint(Backend::SavepointStep::RollBack, 2); },
         "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."},
        {[&] { session.commitTransaction(); },
         "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(errorOf(c.step).description(), QString::fromLatin1(c.text));
    }
    // The rollback is safe either way.
    EXPECT_NO_THROW(session.rollbackTransaction());
}

// The server's answer to the state question: only an open transaction that may still commit
// counts as open; one an error doomed (XACT_STATE() -1) can only be rolled back.
TEST(SqlServerTransaction, OnlyACommittableTransactionIsOpen)
{
    const struct
    {
        QList<rt::Variant> row;
        bool open;
    } cases[] = {
        {{rt::Variant(std::int32_t(1)), rt::Variant(std::int32_t(1))}, true},
        {{rt::Variant(std::int32_t(0)), rt::Variant(std::int32_t(0))}, false},
        {{rt::Variant(std::int32_t(1)), rt::Variant(std::int32_t(-1))}, false},
        {{}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row.size());
        ResultTable state;
        if (!c.row.isEmpty())
            state.rows = {c.row};
        EXPECT_EQ(SqlServerTransaction::isOpen(state), c.open);
    }
}

class SqliteTransaction : public SqliteFixture
{
protected:
    void SetUp() override
    {
        SqliteFixture::SetUp();
        prepare([](QSqlQuery &q) { q.exec("create table T (Nome varchar(20))"); });
        open(conn);
    }
    int rows() { return conn.Execute("select count(*) from T")->Fields(0).Value().toInt32(); }
    Connection conn;
};

// SQLite ends a transaction by itself on a full disk or an I/O error, and would then run each
// later statement in a transaction of its own: a ROLLBACK sent past the connection does the same.
TEST_F(SqliteTransaction, ATransactionEndedUnderTheConnectionCommitsNothingMore)
{
    std::optional<Transaction> group(conn);
    conn.Execute("insert into T values ('perdido')");
    conn.Execute("rollback");
    EXPECT_THROW(conn.Execute("insert into T values ('fora')"), rt::Error);
    EXPECT_THROW(Transaction inner(conn), rt::Error);
    EXPECT_THROW(group->commit(), rt::Error);
    group.reset();
    EXPECT_EQ(conn.TransactionLevel(), 0);
    EXPECT_EQ(rows(), 0);
    Transaction next(conn);
    conn.Execute("insert into T values ('guardado')");
    next.commit();
    EXPECT_EQ(rows(), 1);
}

TEST_F(SqliteTransaction, AnInnerScopeUndoesItsOwnWorkOnly)
{
    Transaction group(conn);
    conn.Execute("insert into T values ('a')");
    {
        Transaction inner(conn);
        conn.Execute("insert into T values ('b')");
    }
    {
        Transaction inner(conn);
        conn.Execute("insert into T values ('c')");
        inner.commit();
    }
    group.commit();
    EXPECT_EQ(rows(), 2);
}
