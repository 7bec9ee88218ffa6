// Databases: the server's statement sequences with their clean-up, and the embedded
// database's folder of files.
#include "AdministrationFixture.h"
#include "platform/ado/Recordset.h"
#include "support/files/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

using namespace util;

using testing_support::ScriptedDatabase;

namespace {

// Adds nothing to Administration. The server tests below read what the scripted server recorded
// through db, sent() and messages(), and read the busy pointer's changes in pointers.
class Databases : public Administration
{
};

// Runs the same members against the embedded engine. SetUp points the program's folder at a fresh
// temporary directory and the server setting at "sqlite:data", so each test starts with no
// database files.
class EmbeddedDatabasesTest : public Administration
{
protected:
    void SetUp() override
    {
        Administration::SetUp();
        // Set after the base SetUp, so any value it gave these two globals is replaced for the
        // embedded tests.
        globals().AppPath = dir.path();
        globals().SqlServer = "sqlite:data";
    }
    // Path where the tests expect a database's file. The name is used as given, so file("Emp1") is
    // <dir>/data/Emp1.sqlite, and case and "../" reach the path unchanged.
    QString file(const QString &name) const { return dir.filePath("data/" + name + ".sqlite"); }
    // Opens a connection of the test's own through the same member the program uses. A failed open
    // is only recorded as a test failure, and the connection is still returned.
    std::unique_ptr<ado::Connection> open(const QString &database)
    {
        auto c = std::make_unique<ado::Connection>();
        EXPECT_TRUE(sql.CreateDBConnection(*c, "sqlite:data", database, "", "", 5));
        return c;
    }
    // Reads the first field of the first row as text. Callers convert it back with toInt or
    // toString.
    QVariant scalar(ado::Connection &c, const QString &query)
    {
        auto rs = c.Execute(query);
        return rs->Fields(0).Value().toString();
    }
    // Created with the fixture and removed with it, together with every database file made under
    // it.
    QTemporaryDir dir;
};

} // namespace

// Each case holds the optional script, the company code and the exact statements expected. For
// example, "a\r\nGO\r\nGO\r\nb" sends only "a" and "b", because the empty batch between two
// separators is never sent.
TEST_F(Databases, CreateRunsEachBatchOfTheScriptInOrder)
{
    struct Case
    {
        std::optional<QString> script;
        QString codigo;
        QStringList statements;
    };
    // Without a script only Create Database is sent. A script first switches to the new database
    // with Use. Only the case with a code ends with "use PLWBackOffice".
    const QList<Case> cases = {
        {std::nullopt, "", {"Create Database Emp1"}},
        {QString("create table A (x int)\r\nGO\r\ncreate table B (y int)\r\nGO"),
         "0001",
         {"Create Database Emp1", "Use Emp1", "create table A (x int)", "create table B (y int)",
          "use PLWBackOffice"}},
        // Only a separator: nothing runs after "Use".
        {QString("\r\nGO"), "", {"Create Database Emp1", "Use Emp1"}},
        // Any case, blanks around it; a word that only starts with it stays in its batch.
        {QString("select 1\r\n go\t\r\nselect 2GO\r\nGOTO fim"),
         "",
         {"Create Database Emp1", "Use Emp1", "select 1", "select 2GO\r\nGOTO fim"}},
        {QString("a\r\nGO\r\nGO\r\nb"), "", {"Create Database Emp1", "Use Emp1", "a", "b"}},
        // A text box on this platform ends its lines with a line feed alone.
        {QString("create table A (x int)\nGO\ncreate table B (y int)\nGO\n"),
         "",
         {"Create Database Emp1", "Use Emp1", "create table A (x int)", "create table B (y int)"}},
    };
    // The fixture is shared by all cases, so the log and the pointer list are cleared first; each
    // comparison then sees only this call.
    for (const auto &c : cases) {
        db->clearRecorded();
        pointers.clear();
        EXPECT_TRUE(sql.CreateDatabase("Emp1", c.script, c.codigo));
        EXPECT_EQ(sent(), c.statements);
        // In every case the connection opens on master and is closed last, and the busy pointer is
        // set once and restored once.
        EXPECT_EQ(db->log().first(), "<open master>");
        EXPECT_EQ(db->log().last(), "<close>");
        EXPECT_EQ(pointers,
                  QList<BusyPointer::Pointer>(
                      {BusyPointer::Pointer::Hourglass, BusyPointer::Pointer::Default}));
    }
    // Success shows no box in any case.
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(Databases, CreateDropsOnlyWhatItCreatedAndKeepsAHalfBuiltOneOnAStatementError)
{
    struct Case
    {
        // Matched as a pattern against each statement; the first one that matches gets the
        // scripted error.
        const char *failing; // pattern of the statement that fails
        int number;
        QStringList statements;
        const char *said; // before the server's text
    };
    // A script failure's box names the batch and quotes how it begins. Here that is the second
    // batch, "create table B".
    const char *const kSecondBatch =
        "Lote 2 do script, que começa por \"create table B (y int)\": ";
    const QList<Case> cases = {
        // The name exists: the existing database is left alone.
        {"^Create Database", ado::ErrCommandFailed, {"Create Database Emp1", "use master"}, ""},
        // Refused for another reason (rights, a time-out): still not this call's database.
        {"^Create Database", ado::ErrUnspecified, {"Create Database Emp1", "use master"}, ""},
        // The script fails on a statement: the database stays, half built, and the batches
        // after the failing one never run.
        {"^create table B",
         ado::ErrCommandFailed,
         {"Create Database Emp1", "Use Emp1", "create table A (x int)", "create table B (y int)",
          "use master"},
         kSecondBatch},
        // The script fails otherwise: the new database goes again.
        {"^create table B",
         ado::ErrUnspecified,
         {"Create Database Emp1", "Use Emp1", "create table A (x int)", "create table B (y int)",
          "use master", "drop database Emp1"},
         kSecondBatch},
    };
    // A fresh scripted database is registered under "admin" for each case, so the failure set up
    // for one case never reaches the next.
    for (const auto &c : cases) {
        auto local = std::make_shared<ScriptedDatabase>();
        ScriptedDatabase::registerDatabase("admin", local);
        local->onPattern(c.failing, ScriptedDatabase::error(c.number, "failed here"));
        notifier.boxes.clear();
        // The third batch, "create table C", must never appear in any case: a failure stops the
        // script.
        EXPECT_FALSE(sql.CreateDatabase("Emp1",
                                        QString("create table A (x int)\r\nGO\r\n"
                                                "create table B (y int)\r\nGO\r\n"
                                                "create table C (z int)")));
        EXPECT_EQ(local->statements(), c.statements) << c.failing << c.number;
        ASSERT_EQ(notifier.boxes.size(), 1);
        // For example, ErrCommandFailed on the second batch gives the number, a carriage return,
        // the batch prefix and then "failed here".
        EXPECT_EQ(notifier.boxes[0].text,
                  QString::number(c.number) + "\r" + QString::fromUtf8(c.said) + "failed here");
        EXPECT_EQ(notifier.boxes[0].style, rt::mb::Critical);
        // The pointer is restored to Default even when the call fails.
        EXPECT_EQ(pointers.last(), BusyPointer::Pointer::Default);
    }
    // No server at all: the clean-up cannot run either, and the failure is still shown.
    db->failOpen(ado::ErrUnspecified, "SQL Server does not exist or access denied.");
    // The fixture's database, now failing every open, goes back under "admin" so that this call
    // meets it.
    ScriptedDatabase::registerDatabase("admin", db);
    notifier.boxes.clear();
    EXPECT_FALSE(sql.CreateDatabase("Emp1"));
    EXPECT_TRUE(sent().isEmpty());
    ASSERT_EQ(notifier.boxes.size(), 1);
    // Only the leading number and the carriage return are fixed here; the driver's text follows
    // them.
    EXPECT_TRUE(notifier.boxes[0].text.startsWith("3709\r"));
    EXPECT_EQ(pointers.last(), BusyPointer::Pointer::Default);
}

TEST_F(Databases, ProcedureScriptRunsInATransactionAndReportsItsResult)
{
    // The whole script goes as one statement inside a begin/commit, on a connection opened on Emp1
    // rather than on master.
    EXPECT_TRUE(sql.OLD_CreateStoredProcedures("Emp1", "create procedure P as select 1"));
    EXPECT_EQ(db->log(),
              QStringList({"<open Emp1>", "<begin>", "create procedure P as select 1", "<commit>",
                           "<close>"}));
    db->on("create procedure Q", rejected("Incorrect syntax near 'Q'."));
    // A rejected script only makes the result false. Unlike CreateDatabase, this member shows no
    // box.
    EXPECT_FALSE(sql.OLD_CreateStoredProcedures("Emp1", "create procedure Q"));
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(Databases, DeleteDropsAndRemovesTheCompanyRowFromTheConfiguredDatabase)
{
    // Without a code, only the database is dropped and no company row is touched.
    EXPECT_TRUE(sql.DeleteDatabase("Emp1"));
    EXPECT_EQ(db->log(),
              QStringList({"<open master>", "use master", "drop database Emp1", "<close>"}));
    db->clearRecorded();
    EXPECT_TRUE(sql.DeleteDatabase("Emp 2", "00'1"));
    // Worked case: "Emp 2" is bracketed because it holds a blank, and code "00'1" has its quote
    // doubled inside N'...'. Without the setting, the row is deleted in zarovezadave.
    EXPECT_EQ(sent(),
              QStringList({"use master", "drop database [Emp 2]", "use zarovezadave",
                           "delete from empresas where codigo=N'00''1'"}));
    testing_support::MemorySettings settings;
    rt::ScopedSettings settingsScope(&settings);
    // The setting's blanks are trimmed: " calvexconfig " gives "use calvexconfig".
    settings.setValue("Dravik", "Database", "CompaniesDatabase", " calvexconfig ");
    db->clearRecorded();
    EXPECT_TRUE(sql.DeleteDatabase("Emp1", "0001"));
    EXPECT_EQ(sent().at(2), "use calvexconfig");
    EXPECT_TRUE(notifier.boxes.isEmpty());

    db->on("drop database Emp3", rejected("Cannot drop the database 'Emp3'."));
    // When the drop is refused, the result is false and the company row for "0003" is never
    // deleted.
    EXPECT_FALSE(sql.DeleteDatabase("Emp3", "0003"));
    EXPECT_EQ(messages(), QStringList("-2147217900\rCannot drop the database 'Emp3'."));
    EXPECT_FALSE(sent().contains("delete from empresas where codigo=N'0003'"));

    notifier.boxes.clear();
    // When the open fails, its error number lands in UltimoErroNumero and the box shows that
    // number and the driver's text.
    db->failOpen(ado::ErrLoginFailed, "Login failed for user 'sa'.");
    EXPECT_FALSE(sql.DeleteDatabase("Emp1"));
    EXPECT_EQ(globals().UltimoErroNumero, ado::ErrLoginFailed);
    EXPECT_EQ(messages(), QStringList("-2147217843\rLogin failed for user 'sa'."));
}

TEST_F(Databases, CheckTellsAMissingDatabaseFromAServerThatCouldNotBeAsked)
{
    // The query carries the name upper-cased, so "emp1" and "Nada" reach these two answers.
    db->on("Select Name from SysDataBases Where upper(Name)=N'EMP1'",
           ScriptedDatabase::rows({"Name"}, {{"EMP1"}}));
    db->on("Select Name from SysDataBases Where upper(Name)=N'NADA'",
           ScriptedDatabase::empty({"Name"}));
    bool unknown = true;
    EXPECT_TRUE(sql.CheckDatabase("emp1", &unknown));
    EXPECT_TRUE(unknown); // left as the caller gave it
    // Not found on a server that answered: the result is false and unknown is set to false.
    EXPECT_FALSE(sql.CheckDatabase("Nada", &unknown));
    EXPECT_FALSE(unknown);
    db->failOpen(ado::ErrUnspecified, "SQL Server does not exist or access denied.");
    // Unreachable server: the result is false too, but unknown is set to true. That flag is what
    // tells this case from a missing database, and the driver's text goes into UltimoErroTexto.
    EXPECT_FALSE(sql.CheckDatabase("emp1", &unknown));
    EXPECT_TRUE(unknown);
    EXPECT_EQ(globals().UltimoErroTexto, "SQL Server does not exist or access denied.");
    EXPECT_TRUE(notifier.boxes.isEmpty());
    // The check shows no box and never touches the busy pointer, whatever its outcome.
    EXPECT_TRUE(pointers.isEmpty());
}

TEST_F(EmbeddedDatabasesTest, CreateRunsTheScriptAndCheckIgnoresCase)
{
    // The " go " line with blanks splits the batches as it does on the server. The last batch
    // holds two statements joined by ";" and both run, which gives the count of 2.
    EXPECT_TRUE(sql.CreateDatabase("Emp1",
                                   QString("create table A (x integer);\r\nGO\r\ncreate table B "
                                           "(y text)\r\n go \r\ninsert into A values (1); insert "
                                           "into A values (2)"),
                                   "0001"));
    EXPECT_TRUE(notifier.boxes.isEmpty());
    ASSERT_TRUE(QFile::exists(file("Emp1")));
    {
        auto c = open("Emp1");
        EXPECT_EQ(scalar(*c, "select count(*) from A").toInt(), 2);
        EXPECT_EQ(scalar(*c, "select count(*) from B").toInt(), 0);
    }
    bool unknown = true;
    // The name is matched without regard to case.
    EXPECT_TRUE(sql.CheckDatabase("EMP1", &unknown));
    EXPECT_FALSE(sql.CheckDatabase("Emp2", &unknown));
    EXPECT_FALSE(unknown);
    // A path is refused even though data/../data/Emp1 leads to Emp1's file.
    EXPECT_FALSE(sql.CheckDatabase("../data/Emp1", &unknown));

    // A second database of the same name, in any case, is refused; the first is untouched.
    const QByteArray before = testing_support::readFile(file("Emp1"));
    // A name that differs only in case counts as the same database.
    EXPECT_FALSE(sql.CreateDatabase("emp1"));
    EXPECT_EQ(messages(),
              QStringList("-2147217900\rDatabase 'emp1' already exists. Choose a different "
                          "database name."));
    // The existing file's bytes are identical before and after the refused call.
    EXPECT_EQ(testing_support::readFile(file("Emp1")), before);
    EXPECT_FALSE(QFile::exists(file("emp1")));

    // A name that cannot be a file name creates nothing.
    notifier.boxes.clear();
    // "../Emp3" would resolve to <dir>/Emp3.sqlite, a file in the temporary folder's top level;
    // the listing shows that no file was made there.
    EXPECT_FALSE(sql.CreateDatabase("../Emp3"));
    EXPECT_EQ(notifier.boxes.size(), 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());

    // A script that fails on a statement leaves the database as far as it got.
    notifier.boxes.clear();
    // The separators here use line feeds alone. The failure on "bad sql" still leaves Emp4
    // created, with table A in it.
    EXPECT_FALSE(sql.CreateDatabase("Emp4", QString("create table A (x integer)\nGO\nbad sql")));
    EXPECT_EQ(notifier.boxes.size(), 1);
    EXPECT_TRUE(sql.CheckDatabase("Emp4"));
}

// A site database holds deciphered attachments: its file is its owner's alone, whatever the
// mask, with the script's data in it.
TEST_F(EmbeddedDatabasesTest, ANewDatabaseFileIsReadableByItsOwnerOnly)
{
    // Sets the process mask to 022 for this scope. A file made with only that mask would be 0644,
    // so 0600 shows that the member sets the mode itself.
    const testing_support::ScopedUmask sitesMask(022);
    ASSERT_TRUE(sql.CreateDatabase("Emp1",
                                   QString("create table A (x text);\nGO\ninsert into A "
                                           "values ('anexo')")));
    EXPECT_EQ(testing_support::fileMode(file("Emp1")), 0600);
    {
        auto c = open("Emp1");
        // A write through a new connection must not change the file's mode.
        c->Execute("insert into A values ('outro')");
        EXPECT_EQ(scalar(*c, "select count(*) from A").toInt(), 2);
    }
    EXPECT_EQ(testing_support::fileMode(file("Emp1")), 0600);
    // The rule covers every file in the data folder, not just the main one.
    for (const QString &name : QDir(dir.filePath("data")).entryList(QDir::Files))
        EXPECT_EQ(testing_support::fileMode(dir.filePath("data/" + name)), 0600)
            << name.toStdString();
}

// The mode does not hang on the mask, even one that takes the owner's own rights; and the
// -wal and -shm that SQLite makes while a connection writes are the owner's alone too.
TEST_F(EmbeddedDatabasesTest, ANewDatabaseAndItsLogsAreTheOwnersAloneWhateverTheMask)
{
    int n = 0;
    // 0277 also clears the owner's write bit: 0666 under it gives 0400. So 0600 cannot come from
    // the mask alone.
    for (const mode_t mask : {mode_t(022), mode_t(0277)}) {
        const testing_support::ScopedUmask sitesMask(mask);
        // The names are Emp1, then Emp2, so the second pass never meets the first pass's file.
        const QString name = QString("Emp%1").arg(++n);
        ASSERT_TRUE(sql.CreateDatabase(name, QString("create table A (x text)"))) << mask;
        auto c = open(name);
        // The open transaction and the uncommitted insert keep the -wal and -shm files on disk
        // while their modes are read.
        c->BeginTrans();
        c->Execute("insert into A values ('anexo')");
        for (const char *suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(testing_support::fileMode(file(name) + suffix), 0600) << mask << suffix;
        c->CommitTrans();
    }
}

TEST_F(EmbeddedDatabasesTest, DeleteRemovesTheFileOnlyWhenThisProgramIsNotHoldingIt)
{
    ASSERT_TRUE(sql.CreateDatabase("Emp1"));
    // zarovezadave holds the company rows that DeleteDatabase removes by code, as the server
    // test's default shows.
    ASSERT_TRUE(
        sql.CreateDatabase("zarovezadave",
                           QString("create table empresas (codigo text);\ninsert into empresas "
                                   "values ('00''1'), ('0002')")));
    {
        // A connection of this process holds Emp1's file, so the delete is refused and the file is
        // kept.
        auto held = open("Emp1");
        EXPECT_FALSE(sql.DeleteDatabase("Emp1"));
        EXPECT_EQ(messages(),
                  QStringList("-2147217900\rCannot drop database \"Emp1\" because "
                              "it is currently in use."));
        EXPECT_TRUE(QFile::exists(file("Emp1")));
    }
    notifier.boxes.clear();
    // The holding connection is gone by now. "EMP1" still finds Emp1, and code "00'1" matches the
    // stored row '00''1'.
    EXPECT_TRUE(sql.DeleteDatabase("EMP1", "00'1"));
    EXPECT_TRUE(notifier.boxes.isEmpty());
    EXPECT_FALSE(QFile::exists(file("Emp1")));
    {
        auto companies = open("zarovezadave");
        // Only the row of the other company remains.
        EXPECT_EQ(scalar(*companies, "select group_concat(codigo) from empresas").toString(),
                  "0002");
    }
    // Deleting a database that no longer exists fails with a message of its own.
    EXPECT_FALSE(sql.DeleteDatabase("Emp1"));
    EXPECT_EQ(messages(),
              QStringList("-2147217900\rCannot drop the database 'Emp1', because it "
                          "does not exist or you do not have permission."));
}

// Blanks around a database's name would stay inside its brackets and name another database:
// every member drops them, as it does for the backup device.
TEST_F(Databases, BlanksAroundADatabasesNameAreDroppedBeforeItIsQuoted)
{
    // The administrator check answers yes for "sa", so GrantAcess, SetDBRoleMember and the rest
    // reach their statements.
    sysadmins({"sa"});
    // The answer is keyed by the trimmed, upper-cased name, so CheckDatabase finds "Emp 1" only
    // after trimming.
    db->on("Select Name from SysDataBases Where upper(Name)=N'EMP 1'",
           ScriptedDatabase::rows({"Name"}, {{"Emp 1"}}));
    auto session = callerConnection("Emp 1");
    struct Case
    {
        std::function<void()> call;
        QString statement;
    };
    const QList<Case> cases = {
        {[&] { sql.CreateDatabase(" Emp 1 "); }, "Create Database [Emp 1]"},
        {[&] { sql.DeleteDatabase(" Emp 1"); }, "drop database [Emp 1]"},
        {[&] { EXPECT_TRUE(sql.CheckDatabase("Emp 1 ")); },
         "Select Name from SysDataBases Where upper(Name)=N'EMP 1'"},
        {[&] { sql.GrantAcess(" Emp 1 ", "ana"); }, "use [Emp 1]"},
        {[&] { sql.SetDBRoleMember(" Emp 1 ", "ana", 0, 1); }, "use [Emp 1]"},
        {[&] { sql.TrySingleUserMode(*session, " Emp 1 "); },
         "sp_dboption [Emp 1],'single user',true"},
        {[&] { sql.RestoreSQLDatabase("scripted:admin", " Emp 1 ", "sa", "pw"); },
         "restore database [Emp 1] from Disk=N'BackEmp 1.dat' WITH REPLACE"},
    };
    for (const Case &c : cases) {
        db->clearRecorded();
        c.call();
        // The statement built from the trimmed name must be among those sent.
        EXPECT_TRUE(sent().contains(c.statement)) << c.statement.toStdString() << "\n"
                                                  << sent().join('\n').toStdString();
        // No statement may hold a bracket next to a blank, which a leftover blank would produce.
        for (const QString &statement : sent())
            EXPECT_FALSE(statement.contains("[ ") || statement.contains(" ]"))
                << statement.toStdString();
    }
}
