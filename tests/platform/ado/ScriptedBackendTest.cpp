/*
 * Tests the scripted backend that a Data Source of "scripted:<name>" selects. A ScriptedDatabase
 * registered under that name answers statements matched by exact text or by pattern. It also
 * records each statement, a session log and the logins used to open, and can be told to fail an
 * open. The fixture registers its database as "t" in SetUp and removes it in TearDown, so each
 * test sets its answers on db before opening a Connection.
 */
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "support/scripteddb/ScriptedDatabase.h"

#include <gtest/gtest.h>

using namespace ado;
using testing_support::ScriptedDatabase;

class Scripted : public ::testing::Test
{
protected:
    void SetUp() override { ScriptedDatabase::registerDatabase("t", db); }
    void TearDown() override { ScriptedDatabase::unregisterDatabase("t"); }
    void open(Connection &c)
    {
        // Opens as sa, with the password "pw" passed as a separate argument rather than in the
        // text.
        c.Open("Provider=SQLOLEDB.1;User ID=sa;Initial Catalog=Parlow;Data Source=scripted:t",
               QString(), "pw");
    }
    std::shared_ptr<ScriptedDatabase> db = std::make_shared<ScriptedDatabase>();
};

// on matches an exact text and onPattern a regular expression; the pattern also matches the
// upper-case statement. An unscripted update gives a closed record set, and a scripted error is
// raised with its own number and text. statements keeps all four texts in order.
TEST_F(Scripted, RecordsStatementsAndAnswersFromItsTable)
{
    db->on("sp_tables @table_name = 'T'",
           ScriptedDatabase::rows({"TABLE_NAME"}, {{rt::Variant("T")}}));
    db->onPattern("^select count", ScriptedDatabase::rows({"N"}, {{rt::Variant(3)}}));
    db->on("drop table X", ScriptedDatabase::error(ErrCommandFailed, "Cannot drop the table 'X'"));
    Connection c;
    open(c);
    EXPECT_EQ(c.backendKind(), "scripted");
    auto rs = c.Execute("sp_tables @table_name = 'T'");
    EXPECT_EQ(rs->Fields("table_name").Value(), rt::Variant("T"));
    EXPECT_EQ(c.Execute("SELECT COUNT(*) AS N FROM T")->Fields("N").Value().toInt32(), 3);
    EXPECT_EQ(c.Execute("update T set a = 1")->State(), adStateClosed);
    try {
        c.Execute("drop table X");
        ADD_FAILURE();
    } catch (const rt::Error &e) {
        EXPECT_EQ(e.number(), ErrCommandFailed);
        EXPECT_EQ(e.description(), "Cannot drop the table 'X'");
    }
    EXPECT_EQ(db->statements(),
              QStringList({"sp_tables @table_name = 'T'", "SELECT COUNT(*) AS N FROM T",
                           "update T set a = 1", "drop table X"}));
}

// Two answers for one text are given in turn, the empty one first, and the last then repeats for
// every later call.
TEST_F(Scripted, AnswersInTurnThenTheLastRepeats)
{
    db->on("q", ScriptedDatabase::empty({"A"}));
    db->on("q", ScriptedDatabase::rows({"A"}, {{rt::Variant(1)}}));
    Connection c;
    open(c);
    EXPECT_TRUE(c.Execute("q")->Eof());
    EXPECT_FALSE(c.Execute("q")->Eof());
    EXPECT_FALSE(c.Execute("q")->Eof());
}

TEST_F(Scripted, OpeningCanFailAndUnknownScriptsAreUnreachable)
{
    // failOpen makes the open raise that error and leaves the connection closed. A name with no
    // registered database raises ErrUnspecified.
    db->failOpen(ErrLoginFailed, "Login failed for user 'sa'.");
    Connection c;
    try {
        open(c);
        ADD_FAILURE();
    } catch (const rt::Error &e) {
        EXPECT_EQ(e.number(), ErrLoginFailed);
    }
    EXPECT_EQ(c.State(), adStateClosed);
    try {
        c.Open("Provider=SQLOLEDB.1;Initial Catalog=x;Data Source=scripted:none");
        ADD_FAILURE();
    } catch (const rt::Error &e) {
        EXPECT_EQ(e.number(), ErrUnspecified);
    }
}

TEST_F(Scripted, LogsSessionsAndChecksTheirLoginsPerDatabase)
{
    // The login "SA" accepts sa, and failOpenOf "Emp3" refuses "emp3", so both names match
    // regardless of case. The log shows opens, transactions, statements and the close when a
    // Connection goes out of scope. Failed opens add nothing to either the log or openLogins, and
    // integrated security records an empty login.
    db->setPassword("SA", "pw");
    db->failOpenOf("Emp3", ErrUnspecified, "Cannot open database \"Emp3\".");
    auto openAs = [](Connection &c, const QString &database, const QString &password) {
        c.Open("Provider=SQLOLEDB.1;User ID=sa;Initial Catalog=" + database
                   + ";Data Source=scripted:t",
               QString(), password);
    };
    {
        Connection c;
        openAs(c, "master", "pw");
        c.BeginTrans();
        c.Execute("select 1");
        c.CommitTrans();
    }
    Connection wrong;
    try {
        openAs(wrong, "master", "nope");
        ADD_FAILURE();
    } catch (const rt::Error &e) {
        EXPECT_EQ(e.number(), ErrLoginFailed);
        EXPECT_EQ(e.description(), "Login failed for user 'sa'.");
    }
    Connection other;
    EXPECT_THROW(openAs(other, "emp3", "pw"), rt::Error);
    // Integrated security names no login and needs no password.
    Connection integrated;
    integrated.Open("Provider=SQLOLEDB.1;Integrated Security=SSPI;Initial Catalog=Emp1;"
                    "Data Source=scripted:t");
    EXPECT_EQ(db->log(),
              QStringList(
                  {"<open master>", "<begin>", "select 1", "<commit>", "<close>", "<open Emp1>"}));
    EXPECT_EQ(db->openLogins(), QStringList({"sa", ""}));
}
