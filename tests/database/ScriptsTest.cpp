// Scripts and stored procedures.
#include "AdministrationFixture.h"
#include "platform/ado/Recordset.h"

#include <QTemporaryDir>

using namespace util;

using testing_support::ScriptedDatabase;

namespace {

class Scripts : public Administration
{
};

ScriptedDatabase::Answer procedures(const QList<QPair<QString, QString>> &ownerAndName)
{
    QList<QList<rt::Variant>> rows;
    for (const auto &[owner, name] : ownerAndName)
        rows.append({rt::Variant("Emp1"), rt::Variant(owner), rt::Variant(name)});
    return ScriptedDatabase::rows({"PROCEDURE_QUALIFIER", "PROCEDURE_OWNER", "PROCEDURE_NAME"},
                                  rows);
}

} // namespace

TEST_F(Scripts, RunScriptSendsOneBatchWithoutTheGoLines)
{
    const QList<std::pair<QString, QString>> cases = {
        {"select 1\r\nselect 2", "select 1\r\nselect 2"},
        {"select 1\r\nGO\r\nselect 2\r\nGO\r\n", "select 1\r\nselect 2\r\n"},
        {"select 1\r\ngo\r\nselect 2", "select 1\r\ngo\r\nselect 2"},
        // A line starting with "GO" loses the two letters with the line break before it.
        {"select 1\r\nGOTO fim", "select 1TO fim"},
    };
    for (const auto &[script, batch] : cases) {
        db->clearRecorded();
        EXPECT_TRUE(sql.RunScript("Emp1", script));
        EXPECT_EQ(db->log(), QStringList({"<open Emp1>", batch, "<close>"}));
    }
    EXPECT_EQ(pointers.size(), 2 * cases.size());
    db->on("bad", rejected("Incorrect syntax near 'bad'."));
    EXPECT_FALSE(sql.RunScript("Emp1", "bad"));
    EXPECT_EQ(messages(), QStringList("-2147217900\rIncorrect syntax near 'bad'."));
    EXPECT_EQ(pointers.last(), BusyPointer::Pointer::Default);
}

TEST_F(Scripts, RunScriptOnTheEmbeddedDatabaseRunsEachBatch)
{
    QTemporaryDir dir;
    globals().AppPath = dir.path();
    globals().SqlServer = "sqlite:";
    ASSERT_TRUE(sql.CreateDatabase("Emp1"));
    EXPECT_TRUE(sql.RunScript("Emp1",
                              "create table A (x integer);\ninsert into A values (1);\nGO\n"
                              "create table B (y integer)\nGO"));
    EXPECT_FALSE(sql.RunScript("Emp1", "insert into Nada values (1)"));
    EXPECT_EQ(notifier.boxes.size(), 1);
    ado::Connection c;
    ASSERT_TRUE(sql.CreateDBConnection(c, "sqlite:", "Emp1", "", "", 5));
    EXPECT_EQ(c.Execute("select count(*) as n from A")->Fields("n").Value().toInt32(), 1);
    EXPECT_NO_THROW(c.Execute("select * from B"));
}

TEST_F(Scripts, ProceduresAreDroppedThenEachPieceRunsFromItsCreate)
{
    db->on("sp_stored_procedures",
           procedures(
               {{"dbo", "P1;1"}, {"dbo", "We]ird;1"}, {"sys", "sp_help;1"}, {"dbo", "Grupo;12"}}));
    auto conn = callerConnection("Emp1");
    const QString script = "-- P1\r\nif exists (select * from sysobjects where name = 'P1') "
                           "drop procedure P1\r\ncreate procedure P1 as select 1\r\nGO\r\n"
                           "CREATE PROCEDURE P2 AS SELECT 2\r\nGO\r\n-- nothing here\r\nGO\r\n";
    EXPECT_TRUE(sql.CreateStoredProcedures(*conn, script));
    EXPECT_EQ(sent(),
              QStringList({"sp_stored_procedures", "Drop Procedure [P1]",
                           "Drop Procedure [We]]ird]", "Drop Procedure [Grupo]",
                           "create procedure P1 as select 1", "CREATE PROCEDURE P2 AS SELECT 2"}));
    // Line feeds alone separate the pieces of a text that has no other line breaks.
    db->clearRecorded();
    EXPECT_TRUE(sql.CreateStoredProcedures(*conn,
                                           "create procedure A as select 1\nGO\n"
                                           "create procedure B as select 2"));
    EXPECT_EQ(sent().mid(4),
              QStringList({"create procedure A as select 1", "create procedure B as select 2"}));
    // An empty script only drops.
    db->clearRecorded();
    EXPECT_TRUE(sql.CreateStoredProcedures(*conn, ""));
    EXPECT_EQ(sent().size(), 4);
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(Scripts, AnyFailingStepMakesTheResultFalseAndTheRestStillRuns)
{
    db->on("sp_stored_procedures", procedures({{"outro", "P1;1"}, {"dbo", "P2;1"}}));
    db->on("Drop Procedure [P1]", rejected("Cannot drop the procedure 'P1'."));
    db->on("create procedure P3 as select 3", rejected("There is already an object named 'P3'."));
    auto conn = callerConnection("Emp1");
    EXPECT_FALSE(sql.CreateStoredProcedures(*conn,
                                            "create procedure P3 as select 3\r\nGO\r\n"
                                            "create procedure P4 as select 4"));
    EXPECT_EQ(sent(),
              QStringList({"sp_stored_procedures", "Drop Procedure [P1]", "Drop Procedure [P2]",
                           "create procedure P3 as select 3", "create procedure P4 as select 4"}));
    db->clearRecorded();
    EXPECT_FALSE(sql.CreateStoredProcedures(*conn, "create procedure P4 as select 4"));
    EXPECT_TRUE(notifier.boxes.isEmpty());
}
