// The table lock: its own connection to the main database, the row lock held in an open
// transaction, and the server's lock list read from a second connection.
#include "AdministrationFixture.h"

using testing_support::ScriptedDatabase;

namespace {

// The members derive the lock table's name by appending "_". SetUp makes sp_tables report that
// table as existing, so "drop table" is sent before the table is rebuilt.
class TableLock : public Administration
{
protected:
    void SetUp() override
    {
        Administration::SetUp();
        db->on("sp_tables @table_name = 'Lk[_]'",
               ScriptedDatabase::rows({"TABLE_NAME"}, {{"Lk_"}}));
    }
    // The statements that rebuild the lock table and insert its one row, in the order the members
    // send them after the drop.
    const QStringList creation = {
        " create table Lk_ ( NumRegisto numeric (18,0) identity (1,1) not null )",
        "ALTER TABLE [dbo].[Lk_] WITH NOCHECK ADD  CONSTRAINT [PK_Lk_] PRIMARY KEY  "
        "NONCLUSTERED  ( [NumRegisto] )  ON [PRIMARY]",
        " alter table Lk_ add XXX nvarchar (10) NULL ", "insert into Lk_ (xxx) values ('xxx')"};
};

// Builds an sp_lock answer with one row per object id. Every other column holds the same value in
// each row, so only ObjId varies.
ScriptedDatabase::Answer locks(const QList<int> &objectIds)
{
    QList<QList<rt::Variant>> rows;
    for (const int id : objectIds)
        rows.append({rt::Variant(51), rt::Variant(5), rt::Variant(id), rt::Variant("X")});
    return ScriptedDatabase::rows({"spid", "dbid", "ObjId", "Mode"}, rows);
}

} // namespace

TEST_F(TableLock, TakingTheLockLeavesItsTransactionOpenOnItsOwnConnection)
{
    QString name = "Lk";
    // ActivaLock appends "_" to the variable it is given, so the caller learns the table's name
    // through it.
    EXPECT_TRUE(sql.ActivaLock(name));
    EXPECT_EQ(name, "Lk_");
    QStringList expected = {"<open Parlow>", "sp_tables @table_name = 'Lk[_]'", "drop table Lk_"};
    expected += creation;
    expected += QStringList({"<begin>", "update Lk_  set xxx='xxx'"});
    EXPECT_EQ(db->log(), expected);
    // The transaction holding the updated row stays open after the call returns: that open
    // transaction is the lock.
    EXPECT_EQ(db->transactionDepth(), 1);

    // Taken again on the same connection: the earlier transaction is committed first.
    db->clearRecorded();
    QString again = "Lk";
    EXPECT_TRUE(sql.ActivaLock(again));
    expected = QStringList({"sp_tables @table_name = 'Lk[_]'", "drop table Lk_"});
    expected += creation;
    // No new open here: the same connection commits its earlier transaction before it begins the
    // next one.
    expected += QStringList({"<commit>", "<begin>", "update Lk_  set xxx='xxx'"});
    EXPECT_EQ(db->log(), expected);

    // The same variable a second time names another table.
    EXPECT_TRUE(sql.ActivaLock(name));
    // The variable already held "Lk_", so a second "_" is appended.
    EXPECT_EQ(name, "Lk__");

    db->clearRecorded();
    QString release = "Lk";
    // An empty result means success. The commit ends the lock's transaction, and the connection is
    // closed after it.
    EXPECT_TRUE(sql.DesActivaLock(release).isEmpty());
    EXPECT_EQ(release, "Lk_");
    EXPECT_EQ(
        db->log(),
        QStringList({"sp_tables @table_name = 'Lk[_]'", "drop table Lk_", "<commit>", "<close>"}));
    EXPECT_EQ(db->transactionDepth(), 0);
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(TableLock, ACallersTransactionIsNeverTheOneCommitted)
{
    auto caller = callerConnection();
    // The caller's transaction is begun before the lock is taken. The lock uses its own
    // connection, so its commit must not touch this one.
    caller->BeginTrans();
    QString name = "Lk";
    ASSERT_TRUE(sql.ActivaLock(name));
    name = "Lk";
    sql.DesActivaLock(name);
    // The caller's transaction is still its own to end.
    EXPECT_NO_THROW(caller->RollbackTrans());
}

TEST_F(TableLock, ReleasingWithoutALockStillRemovesTheTableAndFailuresBeforeTheLockAreFalse)
{
    QString name = "Lk";
    // No lock was taken, yet DesActivaLock still opens a connection, drops the table and closes
    // the connection.
    sql.DesActivaLock(name);
    EXPECT_EQ(db->log(),
              QStringList({"<open Parlow>", "sp_tables @table_name = 'Lk[_]'", "drop table Lk_",
                           "<close>"}));

    db->clearRecorded();
    // When the insert fails, ActivaLock returns false and the update that would take the row lock
    // is never sent.
    db->onPattern("^insert into", rejected("Invalid object name 'Lk_'."));
    name = "Lk";
    EXPECT_FALSE(sql.ActivaLock(name));
    EXPECT_FALSE(sent().contains("update Lk_  set xxx='xxx'"));

    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(TableLock, NamesAreQuotedAndOnlyThoseThatCannotBeAreRefused)
{
    // The owner goes to sp_tables as @table_owner and prefixes every table statement. The
    // bracketed ALTER statement stays the same.
    db->on("sp_tables @table_name = 'Lk[_]',@table_owner = 'dbo'",
           ScriptedDatabase::rows({"TABLE_NAME"}, {{"Lk_"}}));
    QString dotted = "dbo.Lk";
    EXPECT_TRUE(sql.ActivaLock(dotted));
    EXPECT_EQ(
        sent(),
        QStringList({"sp_tables @table_name = 'Lk[_]',@table_owner = 'dbo'", "drop table dbo.Lk_",
                     " create table dbo.Lk_ ( NumRegisto numeric (18,0) identity (1,1) not "
                     "null )",
                     "ALTER TABLE [dbo].[Lk_] WITH NOCHECK ADD  CONSTRAINT [PK_Lk_] PRIMARY "
                     "KEY  NONCLUSTERED  ( [NumRegisto] )  ON [PRIMARY]",
                     " alter table dbo.Lk_ add XXX nvarchar (10) NULL ",
                     "insert into dbo.Lk_ (xxx) values ('xxx')", "update dbo.Lk_  set xxx='xxx'"}));
    db->clearRecorded();
    QString odd = "Lk x";
    EXPECT_TRUE(sql.ActivaLock(odd));
    // A blank needs brackets, which gives "[Lk x_]".
    EXPECT_TRUE(sent().contains("update [Lk x_]  set xxx='xxx'"));
    EXPECT_TRUE(notifier.boxes.isEmpty());

    // The server's lock list names the object without its owner.
    db->on("sp_lock", locks({202}));
    db->on("select a=isnull(object_name(202),'' )", ScriptedDatabase::rows({"a"}, {{"Lk_"}}));
    QString owned = "dbo.Lk";
    // The list's "Lk_" still matches "dbo.Lk_", so the check reports the lock as held by returning
    // false.
    EXPECT_FALSE(sql.SQLCheckLock(owned));

    // A bracket left open cannot be quoted: refused with a message, nothing sent.
    db->clearRecorded();
    QString open = "[Lk";
    // "[Lk" becomes "[Lk_", whose opening bracket never closes, so nothing is sent.
    EXPECT_FALSE(sql.ActivaLock(open));
    const QString refusal =
        "O nome \"[Lk_\" não pode ser usado como nome de um objecto da base de dados.";
    EXPECT_EQ(messages(), QStringList({refusal}));
    EXPECT_TRUE(sent().isEmpty());
    // Releasing under such a name still ends the lock's transaction.
    open = "[Lk";
    sql.DesActivaLock(open);
    EXPECT_EQ(messages(), QStringList({refusal, refusal}));
    EXPECT_EQ(sent(), QStringList());
    // Even when the name is refused, the lock's transaction is ended.
    EXPECT_EQ(db->transactionDepth(), 0);
    open = "[Lk";
    try {
        // Here the refusal comes as a thrown rt::Error rather than a box.
        sql.SQLCheckLock(open);
        ADD_FAILURE() << "the check took a name it cannot quote";
    } catch (const rt::Error &e) {
        EXPECT_EQ(e.number(), rt::ErrInvalidCall);
        EXPECT_EQ(e.description(), refusal);
    }
}

TEST_F(TableLock, CheckFindsTheLockTableInTheServersLockList)
{
    // The answers are registered in order: the first sp_lock call gets 101 and 202, the second
    // gets only 101.
    db->on("sp_lock", locks({101, 202})); // while the lock is held
    db->on("sp_lock", locks({101})); // after it was released
    db->on("select a=isnull(object_name(101),'' )",
           ScriptedDatabase::rows({"a"}, {{"sysobjects"}}));
    // Names are compared without case or surrounding blanks, so " lk_ " matches "Lk_".
    db->on("select a=isnull(object_name(202),'' )", ScriptedDatabase::rows({"a"}, {{" lk_ "}}));
    QString name = "Lk";
    EXPECT_FALSE(sql.SQLCheckLock(name));
    EXPECT_EQ(name, "Lk_");
    // Each object id from the list is looked up on its own, in the list's order.
    EXPECT_EQ(db->log(),
              QStringList({"<open Parlow>", "sp_lock", "select a=isnull(object_name(101),'' )",
                           "select a=isnull(object_name(202),'' )", "<close>"}));
    name = "Lk";
    // True once the table is absent from the lock list.
    EXPECT_TRUE(sql.SQLCheckLock(name));

    // Its failures reach the caller.
    db->failOpen(ado::ErrLoginFailed, "Login failed for user 'sa'.");
    name = "Lk";
    // Unlike ActivaLock, the check lets an open failure escape as rt::Error.
    EXPECT_THROW(sql.SQLCheckLock(name), rt::Error);
}
