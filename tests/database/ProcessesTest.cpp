// Server processes, single-user mode and ownership.
#include "AdministrationFixture.h"
#include "platform/ado/ConnectionText.h"
#include "util/EDiv.h"

using namespace database;

using namespace util;

using testing_support::ScriptedDatabase;

namespace {

// Records the kill loop's status texts.
class RecordingCSql : public CSql
{
public:
    // Overrides the status hook so each text the kill loop reports is appended to texts in call
    // order, which the kill test then compares whole.
    void SetInfoInSelEmpresas(const QString &strMessage) const override
    {
        texts.append(strMessage);
    }
    // Mutable because the overridden hook is const; the kill test clears it before each further
    // run so every comparison covers one call.
    mutable QStringList texts;
};

// Fixture on top of Administration that makes the recorder the program-wide CSql and installs
// in-memory settings for as long as the fixture lives.
class Processes : public Administration
{
protected:
    void SetUp() override
    {
        Administration::SetUp();
        // After the base setup, so the global CSql is the recorder rather than whatever
        // Administration::SetUp left there.
        globals().GlobalCSql = &recording;
    }
    // Builds the exact process query the kill loop is expected to send for database Emp1; the
    // caller passes the workstation already quote-doubled, as the POSTO''7 case does.
    QString killQuery(const QString &workstation) const
    {
        return "Select sysprocesses.spid, sysprocesses.status, sysdatabases.name from "
               "SysProcesses Inner Join sysdatabases on sysdatabases.dbid = sysprocesses.dbid "
               "Where sysprocesses.Hostname=N'"
            + workstation + "' and SysDatabases.Name=N'Emp1'";
    }
    RecordingCSql recording;
    testing_support::MemorySettings settings;
    // Declared after settings, so the scope is built after the object it points to and, by reverse
    // destruction order, removed before that object goes away.
    rt::ScopedSettings settingsScope {&settings};
};

// Builds a session-list answer with count rows whose spids run from 51 up, all for login ANA; for
// example, count 3 gives spids 51, 52 and 53.
ScriptedDatabase::Answer sessions(int count)
{
    QList<QList<rt::Variant>> rows;
    for (int i = 0; i < count; ++i)
        rows.append({rt::Variant(51 + i), rt::Variant("ANA")});
    return ScriptedDatabase::rows({"spid", "loginame"}, rows);
}

// Builds an sp_helpuser answer with one row per user and login pair; the login is a Variant so a
// row with a null login can be scripted.
ScriptedDatabase::Answer helpUser(const QList<QPair<QString, rt::Variant>> &userAndLogin)
{
    QList<QList<rt::Variant>> rows;
    for (const auto &[user, login] : userAndLogin)
        rows.append({rt::Variant(user), login});
    return ScriptedDatabase::rows({"UserName", "LoginName"}, rows);
}

} // namespace

TEST_F(Processes, LoggedOnMeansThreeOrMoreClientSessions)
{
    const QString query = "select * from sysprocesses where net_address<>' ' and "
                          "upper(loginame)=N'ANA'";
    // Answers for one query text are used one per call, in the order registered: two sessions,
    // then three, then none.
    db->on(query, sessions(2));
    db->on(query, sessions(3));
    db->on(query, sessions(0));
    QString info = "kept";
    // The login is upper-cased into the query, so "Ana" and "ana" both hit the same scripted text;
    // two sessions are not enough to count as logged on.
    EXPECT_FALSE(sql.isLoggedOn("Ana", &info));
    // Three sessions count as logged on, so the threshold is three.
    EXPECT_TRUE(sql.isLoggedOn("ana", &info));
    EXPECT_EQ(info, "kept");
    EXPECT_FALSE(sql.isLoggedOn("ana", &info));
    // Only the call that found no sessions cleared info; the calls that found two or three left it
    // as it was.
    EXPECT_EQ(info, "");
    // Each check opens master, sends its one query and closes again.
    EXPECT_EQ(db->log().mid(0, 3), QStringList({"<open master>", query, "<close>"}));
    db->on("select * from sysprocesses where net_address<>' ' and upper(loginame)=N'RUI'",
           rejected("Invalid column name 'net_address'."));
    EXPECT_FALSE(sql.isLoggedOn("rui"));
    // A rejected query gives false and one message made of the error number and text joined by a
    // carriage return.
    EXPECT_EQ(messages(), QStringList("-2147217900\rInvalid column name 'net_address'."));
    db->failOpen(ado::ErrUnspecified, "SQL Server does not exist or access denied.");
    EXPECT_FALSE(sql.isLoggedOn("ana"));
    // A connection that cannot be opened also gives false, with exactly one box shown.
    EXPECT_EQ(notifier.boxes.size(), 1);
}

TEST_F(Processes, SingleUserModeSpeaksEachServerVersionsLanguage)
{
    const QString version = "select cast(serverproperty('ProductVersion') as nvarchar(128)) as "
                            "ProductVersion";
    struct Case
    {
        const char *reported; // nullptr: the server does not say
        QStringList trying;
        QString on;
        QString off;
    };
    // With no reported version or a 10.50 version the sp_dboption form is used; 11.0 switches to
    // ALTER DATABASE. The trial sends lower-case true/false, the setter capitalised True/False.
    const QList<Case> cases = {
        {nullptr,
         {"sp_dboption Emp1,'single user',true", "sp_dboption Emp1,'single user',false"},
         "sp_dboption Emp1,'single user',True",
         "sp_dboption Emp1,'single user',False"},
        {"10.50.1600.1",
         {"sp_dboption Emp1,'single user',true", "sp_dboption Emp1,'single user',false"},
         "sp_dboption Emp1,'single user',True",
         "sp_dboption Emp1,'single user',False"},
        {"11.0.2100.60",
         {"ALTER DATABASE Emp1 SET SINGLE_USER WITH NO_WAIT",
          "ALTER DATABASE Emp1 SET MULTI_USER WITH NO_WAIT"},
         "ALTER DATABASE Emp1 SET SINGLE_USER WITH NO_WAIT",
         "ALTER DATABASE Emp1 SET MULTI_USER WITH NO_WAIT"},
    };
    for (const auto &c : cases) {
        // A fresh backend is registered under admin for each case and the session is opened after
        // it, so each case's statements are recorded apart from the others.
        auto local = std::make_shared<ScriptedDatabase>();
        ScriptedDatabase::registerDatabase("admin", local);
        auto session = callerConnection("Emp1");
        if (c.reported)
            local->on(version, ScriptedDatabase::rows({"ProductVersion"}, {{c.reported}}));
        EXPECT_TRUE(sql.TrySingleUserMode(*session, "Emp1"));
        std::int32_t code = 0;
        QString text;
        EXPECT_TRUE(sql.SetSingleUserMode(*session, "Emp1", true, code, text));
        EXPECT_TRUE(sql.SetSingleUserMode(*session, "Emp1", false, code, text));
        QStringList statements = local->statements();
        // The version query is taken out so the comparison covers only the mode statements,
        // however often the version is asked for.
        statements.removeAll(version);
        // Expected order: the trial's switch on and back off, then the explicit on, then the
        // explicit off.
        EXPECT_EQ(statements, c.trying + QStringList({c.on, c.off}));
    }
}

TEST_F(Processes, SingleUserFailuresComeBackThroughTheErrorArguments)
{
    auto conn = callerConnection("Emp1");
    db->on("sp_dboption Emp1,'single user',true",
           rejected("Database 'Emp1' is already open and can only have one user at a time."));
    std::int32_t code = 0;
    QString text;
    EXPECT_FALSE(sql.TrySingleUserMode(*conn, "Emp1", &code, &text));
    // Even though the trial's first statement is rejected, the switch-back statement is still
    // sent.
    EXPECT_TRUE(sent().contains("sp_dboption Emp1,'single user',false"));
    db->on("sp_dboption Emp1,'single user',True", rejected("Option not allowed."));
    EXPECT_FALSE(sql.SetSingleUserMode(*conn, "Emp1", true, code, text));
    EXPECT_EQ(code, ado::ErrCommandFailed);
    EXPECT_EQ(text, "Option not allowed.");
    // The setter reports its failure only through code and text, with no box.
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(Processes, KillingUsesTheNameTheConnectionsSendAsTheirHost)
{
    // A blank configured name (three spaces) still lets GetMachineName succeed, and the connection
    // text's workstation equals it, so the kill query looks for the name the connections send.
    settings.setValue("Dravik", "MachineName", "Name", "   ");
    rt::Variant host;
    ASSERT_TRUE(globalEDiv().GetMachineName(host));
    EXPECT_EQ(ado::ConnectionText::workstationName(), host.toString());
    db->on(killQuery(host.toString()),
           ScriptedDatabase::rows(
               {"spid", "status", "name"},
               {{rt::Variant(51), "sleeping", "Emp1"}, {rt::Variant(52), "runnable", "Emp1"}}));
    // Rejecting Kill 51 does not stop the loop: Kill 52 is still sent and the status texts are the
    // same as with no failure.
    db->on("Kill 51", rejected("Process ID 51 is not an active process ID."));
    recording.KillAllProcessesInCurrentMachine("Emp1");
    EXPECT_EQ(recording.texts,
              QStringList({"Kill Proc - Open Processes", "Kill Proc - Open Success",
                           "Kill Proc - Procs To Kill", "Kill Proc - Load Proc ID= 51",
                           "Kill Proc - Load Proc ID= 52", "Kill Proc - Kill Procs",
                           "Kill Proc - Killing Proc: 51", "Kill Proc - Killing Proc: 52"}));
    EXPECT_EQ(db->log(),
              QStringList(
                  {"<open master>", killQuery(host.toString()), "Kill 51", "Kill 52", "<close>"}));

    // A configured workstation name is the one compared and the one sent.
    settings.setValue("Dravik", "MachineName", "Name", " POSTO'7 ");
    recording.texts.clear();
    db->clearRecorded();
    // With no rows the texts skip "Procs To Kill" and the per-process lines and go straight to
    // "Kill Procs".
    db->on(killQuery("POSTO''7"), ScriptedDatabase::empty({"spid", "status", "name"}));
    recording.KillAllProcessesInCurrentMachine("Emp1");
    // The configured name is trimmed and its quote doubled inside the N'' literal, while the ODBC
    // text carries it braced and undoubled.
    EXPECT_EQ(sent(), QStringList(killQuery("POSTO''7")));
    EXPECT_EQ(recording.texts,
              QStringList({"Kill Proc - Open Processes", "Kill Proc - Open Success",
                           "Kill Proc - Kill Procs"}));
    const ado::ConnectionTarget target = ado::ConnectionText::target(
        CSql::ConnectionText(false, "srv", "Emp1", "sa"), "/opt/dravik");
    EXPECT_TRUE(target.odbcText.contains(";WSID={POSTO'7};"));

    // No connection: the error is shown and nothing else happens.
    recording.texts.clear();
    db->failOpen(ado::ErrLoginFailed, "Login failed for user 'sa'.");
    recording.KillAllProcessesInCurrentMachine("Emp1");
    EXPECT_TRUE(recording.texts.isEmpty());
    // A failed open shows the error and produces no status text at all.
    EXPECT_EQ(messages(), QStringList("-2147217843\rLogin failed for user 'sa'."));
}

TEST_F(Processes, OwnershipChangesOnlyWhenNeededAndDropsTheNewOwnersUserFirst)
{
    struct Case
    {
        QString database;
        QString login;
        QString newOwner;
        QList<QPair<QString, rt::Variant>> users;
        bool result;
        QStringList statements;
    };
    // Cases: the owner compared with the login ignoring case and spaces gives false with nothing
    // sent; dbo already mapped to the new owner gives false after sp_helpuser; "MSDB " gives true
    // yet sends only sp_helpuser; a user mapped to the new owner is dropped first, bracketed since
    // its name has a space, and null logins are skipped.
    const QList<Case> cases = {
        {"Emp1", " ANA ", "ana", {}, false, {}},
        {"Emp1", "ana", "sa", {{"dbo", " SA "}}, false, {"sp_helpuser"}},
        {"MSDB ", "ana", "sa", {{"dbo", "ana"}}, true, {"sp_helpuser"}},
        {"Emp1",
         "ana",
         "sa",
         {{"dbo", "ana"}, {"velho sa", "sa"}, {"guest", rt::Variant::null()}},
         true,
         {"sp_helpuser", "sp_dropuser [velho sa]", "sp_changedbowner N'sa'"}},
        {"Emp1", "ana", "rui", {{"dbo", "ana"}}, true, {"sp_helpuser", "sp_changedbowner N'rui'"}},
    };
    auto conn = callerConnection("Emp1");
    for (const auto &c : cases) {
        auto local = std::make_shared<ScriptedDatabase>();
        ScriptedDatabase::registerDatabase("admin", local);
        auto session = callerConnection("Emp1");
        local->on("sp_helpuser", helpUser(c.users));
        EXPECT_EQ(sql.ChangeDatabaseOwner(*session, c.database, c.login, c.newOwner), c.result)
            << c.newOwner.toStdString();
        EXPECT_EQ(local->statements(), c.statements);
    }
    db->on("sp_helpuser", helpUser({{"dbo", "ana"}, {"rui", "rui"}}));
    db->on("sp_changedbowner N'rui'",
           rejected("The proposed new database owner is already a user."));
    EXPECT_FALSE(sql.ChangeDatabaseOwner(*conn, "Emp1", "ana", "rui"));
    // When sp_changedbowner is rejected the earlier drop is not undone, and a plain user name is
    // sent without brackets.
    EXPECT_TRUE(db->statements().contains("sp_dropuser rui")); // stays dropped
    // This failure is shown as the number and text joined by " - ", in a Critical box.
    EXPECT_EQ(messages(),
              QStringList("-2147217900 - The proposed new database owner is already a "
                          "user."));
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::Critical);
}

TEST_F(Processes, SysadminAndLoginNameOfACallersConnection)
{
    auto conn = callerConnection();
    const QString check = "select IS_SRVROLEMEMBER ('sysadmin') as SysAdmin";
    db->on(check, ScriptedDatabase::rows({"SysAdmin"}, {{rt::Variant(1)}}));
    db->on(check, ScriptedDatabase::rows({"SysAdmin"}, {{rt::Variant(0)}}));
    db->on(check, ScriptedDatabase::rows({"SysAdmin"}, {{rt::Variant::null()}}));
    // Sysadmin value 1 gives true; 0 and null both give false.
    EXPECT_TRUE(sql.SQL_CheckLoginSysAdmin(*conn));
    EXPECT_FALSE(sql.SQL_CheckLoginSysAdmin(*conn));
    EXPECT_FALSE(sql.SQL_CheckLoginSysAdmin(*conn));
    db->on("Select SUser_SName() as LoginName", ScriptedDatabase::rows({"LoginName"}, {{"ana"}}));
    db->on("xp_logininfo ",
           ScriptedDatabase::rows({"account name", "type"},
                                  {{"DOM\\ana", "user"}, {"DOM\\rui", "user"}}));
    db->on("xp_logininfo ", rejected("The EXECUTE permission was denied on 'xp_logininfo'."));
    QString account = "old";
    // The login name comes from SUser_SName and the account from the first xp_logininfo row.
    EXPECT_EQ(sql.SQL_GetLoginName(*conn, &account), "ana");
    EXPECT_EQ(account, "DOM\\ana");
    // When xp_logininfo is rejected the login name is still returned, the account is cleared to
    // empty and no box is shown.
    EXPECT_EQ(sql.SQL_GetLoginName(*conn, &account), "ana");
    EXPECT_EQ(account, "");
    EXPECT_TRUE(notifier.boxes.isEmpty());
}
