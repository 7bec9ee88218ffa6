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

TEST_F(Scripts, RunScriptSendsEachBatchBetweenGoLinesInOrder)
{
    const QList<std::pair<QString, QStringList>> cases = {
        {"select 1\r\nselect 2", {"select 1\r\nselect 2"}},
        {"select 1\r\nGO\r\nselect 2\r\nGO\r\n", {"select 1", "select 2"}},
        // A line that holds only the word, in any case and with blanks around it.
        {"select 1\r\ngo\r\nselect 2\r\n  Go \t\r\nselect 3", {"select 1", "select 2", "select 3"}},
        // A word that starts with it is no separator: it reaches the server whole.
        {"select 1\r\nGOTO fim\r\nfim: select 2", {"select 1\r\nGOTO fim\r\nfim: select 2"}},
        {"create procedure A as select 1\r\nGO\r\nGO\r\ncreate procedure B as select 2",
         {"create procedure A as select 1", "create procedure B as select 2"}},
        {"create procedure A as select 1\nGO\ncreate procedure B as select 2",
         {"create procedure A as select 1", "create procedure B as select 2"}},
        {"GO\r\n \r\ngo", {}},
    };
    for (const auto &[script, batches] : cases) {
        db->clearRecorded();
        EXPECT_TRUE(sql.RunScript("Emp1", script));
        EXPECT_EQ(db->log(), QStringList("<open Emp1>") + batches + QStringList("<close>"))
            << script.toStdString();
    }
    EXPECT_EQ(pointers.size(), 2 * cases.size());
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

// The batches before a failing one stay done: the operator is told which one failed.
TEST_F(Scripts, RunScriptStopsAtTheFirstFailingBatchAndNamesIt)
{
    db->onPattern("bad", rejected("Incorrect syntax near 'bad'."));
    EXPECT_FALSE(sql.RunScript("Emp1",
                               "select 1\r\nGO\r\n\r\n  bad one\r\nmore\r\nGO\r\n"
                               "select 3"));
    EXPECT_EQ(sent(), QStringList({"select 1", "\r\n  bad one\r\nmore"}));
    EXPECT_EQ(messages(),
              QStringList("-2147217900\rLote 2 do script, que começa por \"bad "
                          "one\": Incorrect syntax near 'bad'."));
    EXPECT_EQ(pointers.last(), BusyPointer::Pointer::Default);

    // No server: even a script without batches fails with the server's own words.
    db->failOpen(ado::ErrUnspecified, "SQL Server does not exist or access denied.");
    notifier.boxes.clear();
    EXPECT_FALSE(sql.RunScript("Emp1", ""));
    EXPECT_EQ(messages(), QStringList("-2147467259\rSQL Server does not exist or access denied."));
}

TEST_F(Scripts, RunScriptOnTheEmbeddedDatabaseRunsEachBatch)
{
    QTemporaryDir dir;
    globals().AppPath = dir.path();
    globals().SqlServer = "sqlite:";
    ASSERT_TRUE(sql.CreateDatabase("Emp1"));
    EXPECT_TRUE(sql.RunScript("Emp1",
                              "create table A (x integer);\ninsert into A values (1);\nGO\n"
                              "create table B (y integer)\n go \ninsert into B values (2)"));
    // The first batch stays done; the third is never run.
    EXPECT_FALSE(sql.RunScript("Emp1",
                               "insert into A values (3)\r\nGO\r\ninsert into Nada "
                               "values (1)\r\nGO\r\ninsert into A values (4)"));
    ASSERT_EQ(notifier.boxes.size(), 1);
    EXPECT_TRUE(notifier.boxes[0].text.contains(
        "\rLote 2 do script, que começa por \"insert into Nada values (1)\": "))
        << notifier.boxes[0].text.toStdString();
    ado::Connection c;
    ASSERT_TRUE(sql.CreateDBConnection(c, "sqlite:", "Emp1", "", "", 5));
    EXPECT_EQ(c.Execute("select sum(x) as n from A")->Fields("n").Value().toInt32(), 4);
    EXPECT_EQ(c.Execute("select y from B")->Fields("y").Value().toInt32(), 2);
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
