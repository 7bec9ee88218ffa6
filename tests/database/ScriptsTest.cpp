// Scripts and stored procedures.
#include "AdministrationFixture.h"
#include "database/ScriptText.h"
#include "platform/ado/Recordset.h"

#include <QDir>
#include <QTemporaryDir>

using namespace util;

using testing_support::ScriptedDatabase;

namespace {

class Scripts : public Administration
{
};

// The same members on an embedded database "Emp1".
class EmbeddedScripts : public Administration
{
protected:
    void SetUp() override
    {
        Administration::SetUp();
        globals().AppPath = dir.path();
        globals().SqlServer = "sqlite:";
        ASSERT_TRUE(sql.CreateDatabase("Emp1"));
    }
    QTemporaryDir dir;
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

// A GO line separates batches only where the server's tools would read it: never inside a
// comment, a literal or a quoted name; "GO n" runs the batch n times.
TEST_F(Scripts, GoSeparatesOnlyOutsideCommentsLiteralsAndNames)
{
    const QList<std::pair<QString, QStringList>> cases = {
        {"select 1\r\n/*\r\nGO\r\nselect 2\r\n*/\r\nGO\r\nselect 3",
         {"select 1\r\n/*\r\nGO\r\nselect 2\r\n*/", "select 3"}},
        // Block comments nest.
        {"select 1 /* a /* b */\nGO\n*/\nGO\nselect 2",
         {"select 1 /* a /* b */\nGO\n*/", "select 2"}},
        // A quote inside a comment opens no literal.
        {"/* it's\nGO\n*/ select 1\nGO\nselect 2", {"/* it's\nGO\n*/ select 1", "select 2"}},
        {"select 1 -- GO\nselect 2\n-- GO\nGO\nselect 3",
         {"select 1 -- GO\nselect 2\n-- GO", "select 3"}},
        {"insert into T values ('a\r\nGO\r\nb')\r\nGO\r\nselect 2",
         {"insert into T values ('a\r\nGO\r\nb')", "select 2"}},
        {"select 'it''s\nGO\n', N'x\n go \n'\nGO\nselect 2",
         {"select 'it''s\nGO\n', N'x\n go \n'", "select 2"}},
        // Comment marks inside a literal are text.
        {"select '/*', '--'\nGO\nselect 2", {"select '/*', '--'", "select 2"}},
        {"create table [a\nGO\n]]b] (x int)\nGO\nselect \"c\nGO\n\"",
         {"create table [a\nGO\n]]b] (x int)", "select \"c\nGO\n\""}},
        {"insert into T values (1)\r\nGO 2\r\nselect 2\r\n go  3 \r\n",
         {"insert into T values (1)", "insert into T values (1)", "select 2", "select 2",
          "select 2"}},
        {"select 1\nGO -- fim do lote\nselect 2\nGO 2 -- outra vez\nGO--\nselect 3",
         {"select 1", "select 2", "select 2", "select 3"}},
        // A comment the script never closes holds the rest of it: the server refuses it whole.
        {"select 1\nGO\n/*\nGO\ndrop table T", {"select 1", "/*\nGO\ndrop table T"}},
    };
    for (const auto &[script, batches] : cases) {
        db->clearRecorded();
        EXPECT_TRUE(sql.RunScript("Emp1", script)) << script.toStdString();
        EXPECT_EQ(sent(), batches) << script.toStdString();
    }
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

// As the server's tools do, a GO line followed by anything but a count and a comment stops
// the script before any of it runs.
TEST_F(Scripts, AGoLineThatCannotBeReadRunsNothing)
{
    const QList<std::pair<QString, QString>> cases = {
        {"select 1\r\nGO\r\nselect 2\r\nGO;\r\nselect 3", "Linha 4 do script: \"GO;\""},
        {"select 1\nGO x\nselect 2", "Linha 2 do script: \"GO x\""},
        {"select 1\nGO 0\nselect 2", "Linha 2 do script: \"GO 0\""},
        {"select 1\nGO 2 3\nselect 2", "Linha 2 do script: \"GO 2 3\""},
        {"select 1\nGO 99999999999\n", "Linha 2 do script: \"GO 99999999999\""},
        {"select 1\nGO /* x */\n", "Linha 2 do script: \"GO /* x */\""},
    };
    for (const auto &[script, said] : cases) {
        db->clearRecorded();
        notifier.boxes.clear();
        EXPECT_FALSE(sql.RunScript("Emp1", script)) << script.toStdString();
        EXPECT_EQ(sent(), QStringList()) << script.toStdString();
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(messages().first().startsWith("-2147217900\r" + said))
            << messages().first().toStdString();
    }
    // Nor is a database made for such a script.
    db->clearRecorded();
    EXPECT_FALSE(sql.CreateDatabase("Emp1", QString("create table A (x int)\nGO;\n")));
    EXPECT_EQ(sent(), QStringList("use master")); // the clean-up after any failure
    QTemporaryDir dir;
    globals().AppPath = dir.path();
    globals().SqlServer = "sqlite:";
    EXPECT_FALSE(sql.CreateDatabase("Emp1", QString("create table A (x int)\nGO;\n")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

// Scripts of megabytes: a long literal full of GO lines, and tens of thousands of batches.
TEST_F(Scripts, AScriptOfMegabytesSplitsWhereItShould)
{
    QString script = "insert into T values (N'";
    for (int i = 0; i < 100000; ++i)
        script += "linha\r\nGO\r\n";
    script += "')\r\nGO\r\n";
    const qsizetype literal = script.size() - 6; // up to the line break before GO
    for (int i = 0; i < 40000; ++i)
        script += QString("/* %1\r\nGO\r\n */ insert into T values (%1)\r\ngo\r\n").arg(i);
    ASSERT_GT(script.size(), 2'000'000);
    const QList<database::ScriptText::Batch> batches = database::ScriptText::batches(script);
    ASSERT_EQ(batches.size(), 40001);
    EXPECT_EQ(batches.first().text, script.left(literal));
    EXPECT_EQ(batches.last().text, "/* 39999\r\nGO\r\n */ insert into T values (39999)");
}

// A GO line inside a comment once cut the comment, and the embedded database ran what the
// comment held.
TEST_F(EmbeddedScripts, ACommentedStatementNeverRuns)
{
    EXPECT_TRUE(sql.RunScript("Emp1",
                              "create table T (x integer)\nGO\n/*\nGO\ndrop table T\nGO\n*/\nGO\n"
                              "insert into T values ('a\nGO\ndrop table T\n')\nGO 2"));
    EXPECT_TRUE(notifier.boxes.isEmpty());
    ado::Connection c;
    ASSERT_TRUE(sql.CreateDBConnection(c, "sqlite:", "Emp1", "", "", 5));
    auto rs = c.Execute("select x, count(*) as n from T group by x");
    EXPECT_EQ(rs->Fields("x").Value().toString(), "a\nGO\ndrop table T\n");
    EXPECT_EQ(rs->Fields("n").Value().toInt32(), 2);
}

// The procedures' script is split as every script is, and each piece runs from its first
// "create" that is a word of the statement (not of a comment or a literal). A script whose
// separators cannot be read drops nothing.
TEST_F(Scripts, ProcedurePiecesAreReadAsEveryScriptIs)
{
    db->on("sp_stored_procedures", procedures({{"dbo", "P1;1"}}));
    auto conn = callerConnection("Emp1");
    const QString script =
        "/* create P1 again\r\nGO\r\n */\r\nif exists (select * from sysobjects where name = "
        "'recreate') drop procedure P1\r\ncreate procedure P1 as select 1\r\n  go  \r\n"
        "-- recreated below\r\nCREATE PROCEDURE P2 AS SELECT 'create'\r\nGo -- fim\r\n"
        "create procedure P3 as select 3\ngo";
    EXPECT_TRUE(sql.CreateStoredProcedures(*conn, script));
    EXPECT_EQ(sent(),
              QStringList(
                  {"sp_stored_procedures", "Drop Procedure [P1]", "create procedure P1 as select 1",
                   "CREATE PROCEDURE P2 AS SELECT 'create'", "create procedure P3 as select 3"}));
    db->clearRecorded();
    EXPECT_FALSE(sql.CreateStoredProcedures(*conn,
                                            "create procedure P1 as select 1\r\nGO;\r\n"
                                            "create procedure P2 as select 2"));
    EXPECT_EQ(sent(), QStringList());
    EXPECT_TRUE(notifier.boxes.isEmpty());
}
