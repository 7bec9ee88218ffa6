// Logins, roles and passwords: exact statements on the scripted server, refusals, failure
// reports and the quoting of names and passwords.
#include "AdministrationFixture.h"
#include "support/process/ServerProcess.h"

using namespace util;

using testing_support::ScriptedDatabase;

namespace {
// Adds nothing to Administration. Its tests read the statements, boxes and pointer changes the
// fixture records.
class Logins : public Administration
{
};
} // namespace

TEST_F(Logins, SysAdminTestIgnoresCaseAndBlanksAndOpensNothingUnderIntegratedSecurity)
{
    // The scripted server lists these logins as members of sysadmin.
    sysadmins({"sa", "ana"});
    // "  ANA " matches "ana": logins are compared trimmed and without regard to case.
    EXPECT_TRUE(sql.ValidarLoginSysAdmin("  ANA ", ""));
    EXPECT_FALSE(sql.ValidarLoginSysAdmin("rui", ""));
    EXPECT_TRUE(sql.ValidarLoginSysAdmin()); // the program-wide login "sa"
    globals().SqlLogin = "rui";
    EXPECT_FALSE(sql.ValidarLoginSysAdmin());
    // Each check opens master, asks for the sysadmin members and closes the connection.
    EXPECT_EQ(db->log().mid(0, 3),
              QStringList({"<open master>", "sp_helpsrvrolemember 'sysadmin'", "<close>"}));
    EXPECT_TRUE(pointers.isEmpty());

    const int opened = db->openCount();
    // Under integrated security the result is the stored flag SqlLoginSysAdmin. Nothing is opened,
    // whatever login and password are given.
    globals().SqlSegurancaIntegrada = true;
    for (const bool flag : {true, false}) {
        globals().SqlLoginSysAdmin = flag;
        EXPECT_EQ(sql.ValidarLoginSysAdmin("ana", "x"), flag);
    }
    EXPECT_EQ(db->openCount(), opened);
}

TEST_F(Logins, StatementsCarryTheRoleNamesAndQuoteNamesAndPasswords)
{
    sysadmins({"sa"});
    // The cases also pin the quoting: single quotes are doubled inside N'...' while "]" is left
    // alone there, and "]" is doubled inside a bracketed database name, so "Emp 1]" gives "[Emp
    // 1]]]".
    struct Case
    {
        std::function<bool()> call;
        QStringList statements; // after the administrator check, when there is one
    };
    // The role tables as traced: server roles 0 sysadmin, 1 serveradmin, 2 setupadmin, 4
    // processadmin, 5 dbcreator and 6 diskadmin; database roles 0 'db_owner ' (trailing blank), 2
    // db_datareader and 8 db_denydatawriter. Mode 1 adds, while 0, 2 and -1 all drop. A blank old
    // password becomes NULL, and passing true appends the login.
    const QList<Case> cases = {
        {[&] { return sql.CreateLogin("ana", "s3cr'et", 0); },
         {"sp_addlogin N'ana' , N's3cr''et'", "sp_adduser N'ana' , N'ana'",
          "sp_addsrvrolemember N'ana' , 'sysadmin'"}},
        {[&] { return sql.CreateLogin("O'Brien]ção", "pw", 6); },
         {"sp_addlogin N'O''Brien]ção' , N'pw'", "sp_adduser N'O''Brien]ção' , N'O''Brien]ção'",
          "sp_addsrvrolemember N'O''Brien]ção' , 'diskadmin'"}},
        // A role outside the table has an empty name, which the server refuses.
        {[&] { return sql.CreateLogin("ana", "pw", 7); },
         {"sp_addlogin N'ana' , N'pw'", "sp_adduser N'ana' , N'ana'",
          "sp_addsrvrolemember N'ana' , ''"}},
        {[&] { return sql.SetServerRoleMember("ana", 5, 1); },
         {"use master", "sp_addsrvrolemember N'ana' , 'dbcreator'"}},
        {[&] { return sql.SetServerRoleMember("ana", 4, 0); },
         {"use master", "sp_dropsrvrolemember N'ana' , 'processadmin'"}},
        {[&] { return sql.SetServerRoleMember("ana", 1, 2); },
         {"use master", "sp_dropsrvrolemember N'ana' , 'serveradmin'"}},
        {[&] { return sql.SetServerRoleMember("ana", 2, -1); },
         {"use master", "sp_dropsrvrolemember N'ana' , 'setupadmin'"}},
        {[&] { return sql.SetDBRoleMember("Emp1", "ana", 0, 1); },
         {"use Emp1", "sp_addrolemember 'db_owner ' , N'ana'"}},
        {[&] { return sql.SetDBRoleMember("Emp 1]", "ana", 8, 0); },
         {"use [Emp 1]]]", "sp_droprolemember 'db_denydatawriter' , N'ana'"}},
        {[&] { return sql.ChangePassword("ana", "   ", "n'1"); },
         {"sp_password NULL , N'n''1' , N'ana'"}},
        {[&] { return sql.ChangePassword("ana", "old", "new", true); },
         {"sp_password N'old' , N'new' , N'ana'"}},
        {[&] { return sql.ChangePassword("ana", "old", "new"); }, {"sp_password N'old' , N'new'"}},
    };
    for (const auto &c : cases) {
        db->clearRecorded();
        pointers.clear();
        EXPECT_TRUE(c.call()) << c.statements.join(" | ").toStdString();
        QStringList statements = sent();
        // Only some members make the administrator check, so its statement is removed before the
        // comparison.
        statements.removeAll("sp_helpsrvrolemember 'sysadmin'");
        EXPECT_EQ(statements, c.statements);
        EXPECT_EQ(pointers,
                  QList<BusyPointer::Pointer>(
                      {BusyPointer::Pointer::Hourglass, BusyPointer::Pointer::Default}));
    }
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(Logins, OwnConnectionsGoToMasterOrTheNamedDatabaseAndAreClosed)
{
    sysadmins({"sa"});
    // The member opens Emp1 first, then a separate master connection for the check. That one is
    // closed before the role statement runs on Emp1.
    sql.SetDBRoleMember("Emp1", "ana", 2, 1);
    EXPECT_EQ(
        db->log(),
        QStringList({"<open Emp1>", "<open master>", "sp_helpsrvrolemember 'sysadmin'", "<close>",
                     "use Emp1", "sp_addrolemember 'db_datareader' , N'ana'", "<close>"}));
}

TEST_F(Logins, WithoutAdministratorRightsNothingReachesTheServer)
{
    // Only "admin" is a sysadmin, so the program's login "sa" has no rights here.
    sysadmins({"admin"});
    EXPECT_FALSE(sql.DeleteLogin("ana"));
    EXPECT_FALSE(sql.SetServerRoleMember("ana", 0, 1));
    EXPECT_FALSE(sql.SetDBRoleMember("Emp1", "ana", 0, 1));
    // Each of the three calls sends only the administrator check.
    EXPECT_EQ(sent(), QStringList(3, "sp_helpsrvrolemember 'sysadmin'"));
    // DeleteLogin has its own refusal text; the other two share one.
    EXPECT_EQ(messages(),
              QStringList({QString::fromUtf8("Sem Permissão para eliminar o Utilizador"),
                           QString::fromUtf8("Sem Permissão para executar esta operação"),
                           QString::fromUtf8("Sem Permissão para executar esta operação")}));
    for (const auto &b : notifier.boxes)
        EXPECT_EQ(b.style, rt::mb::Critical);
}

TEST_F(Logins, DeleteLoginIsTrueOnlyWhenTheServerDroppedIt)
{
    sysadmins({"sa"});
    EXPECT_TRUE(sql.DeleteLogin("ana"));
    EXPECT_EQ(sent().last(), "sp_droplogin N'ana'");
    // A drop the server rejects gives false and shows no box.
    db->on("sp_droplogin N'rui'", rejected("Login 'rui' owns one or more database(s)."));
    EXPECT_FALSE(sql.DeleteLogin("rui"));
    EXPECT_TRUE(notifier.boxes.isEmpty());
    // A server that cannot be reached is refused like a login without rights.
    db->failOpen(ado::ErrUnspecified, "SQL Server does not exist or access denied.");
    // An unreachable server gives the same refusal as a login without rights.
    EXPECT_FALSE(sql.DeleteLogin("ana"));
    EXPECT_EQ(messages(),
              QStringList(QString::fromUtf8("Sem Permissão para eliminar o Utilizador")));
}

TEST_F(Logins, FailuresReportInTheirModeAndNeverShowAPassword)
{
    // The password test comes before anything is opened.
    EXPECT_FALSE(sql.CreateLogin("ana", "   ", 0));
    // A blank password is refused before any connection is opened.
    EXPECT_EQ(db->openCount(), 0);
    ASSERT_EQ(notifier.boxes.size(), 1);
    EXPECT_EQ(notifier.boxes[0].text, "A Password tem que ser preenchida !");
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::Critical);
    notifier.boxes.clear();

    // A failing step ends the member; what ran before it stays done.
    db->onPattern("^sp_adduser", rejected("Could not run: sp_addlogin N'ana' , N'p''w1'"));
    EXPECT_FALSE(sql.CreateLogin("ana", "p'w1", 0));
    // sp_addlogin stays done, and sp_addsrvrolemember is never sent.
    EXPECT_EQ(sent(), QStringList({"sp_addlogin N'ana' , N'p''w1'", "sp_adduser N'ana' , N'ana'"}));
    ASSERT_EQ(notifier.boxes.size(), 1);
    EXPECT_EQ(notifier.boxes[0].text, "-2147217900\rCould not run: sp_addlogin N'ana' , N'****'");
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::Critical);
    EXPECT_EQ(pointers.last(), BusyPointer::Pointer::Default);
    notifier.boxes.clear();

    // The plain report: number and text run together, no icon.
    db->onPattern("^sp_password", rejected("Old (current) password 'old1' incorrect, new 'new1'."));
    // Both the old and the new password are masked in the report.
    EXPECT_FALSE(sql.ChangePassword("ana", "old1", "new1"));
    ASSERT_EQ(notifier.boxes.size(), 1);
    EXPECT_EQ(notifier.boxes[0].text,
              "-2147217900Old (current) password '****' incorrect, new '****'.");
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::OkOnly);
    notifier.boxes.clear();

    // The administrator check itself failing: the role member's plain report.
    db->failOpen(ado::ErrUnspecified, "SQL Server does not exist or access denied.");
    // SetServerRoleMember's administrator check fails to open, and the box starts with "3709".
    EXPECT_FALSE(sql.SetServerRoleMember("ana", 0, 1));
    ASSERT_EQ(notifier.boxes.size(), 1);
    EXPECT_TRUE(notifier.boxes[0].text.startsWith("3709")) << notifier.boxes[0].text.toStdString();
}

TEST_F(Logins, ValidateLoginChecksTheGivenLoginAndShowsNothing)
{
    // The scripted server accepts only this password for "ana".
    db->setPassword("ana", "right");
    EXPECT_TRUE(sql.ValidateLogin("ana", "right"));
    EXPECT_FALSE(sql.ValidateLogin("ana", "wrong", "Emp1", true));
    // The wrong password leaves no entry in the log. The right one opened with an empty database
    // name and then closed.
    EXPECT_EQ(db->log(), QStringList({"<open >", "<close>"}));
    // Under integrated security the given login is still the one checked.
    globals().SqlSegurancaIntegrada = true;
    EXPECT_FALSE(sql.ValidateLogin("ana", "wrong", "", true));
    EXPECT_TRUE(sql.ValidateLogin("ana", "right", "Emp1"));
    // One entry per attempt, including the one with the wrong password.
    EXPECT_EQ(db->openLogins(), QStringList({"ana", "ana"}));
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(Logins, OnAnUnreachableServerTheDriversErrorIsShownWithoutThePassword)
{
    // FreeTDS against a closed port: the connection fails at once and the member reports the
    // failure of its first statement.
    globals().SqlServer = QString("127.0.0.1,%1").arg(testing_support::freeLocalPort());
    // The program's own password must not leak into any box either.
    globals().SqlPassword = "secret-pw";
    EXPECT_FALSE(sql.ChangePassword("ana", "old-secret", "new-secret", true));
    EXPECT_FALSE(sql.CreateLogin("ana", "new-secret", 0));
    EXPECT_FALSE(sql.ValidateLogin("ana", "new-secret", "", true));
    // Three calls give two boxes, because ValidateLogin shows nothing.
    ASSERT_EQ(notifier.boxes.size(), 2);
    for (const auto &b : notifier.boxes) {
        EXPECT_TRUE(b.text.startsWith("3709")) << b.text.toStdString();
        // No box may contain any of the three passwords.
        for (const char *secret : {"secret-pw", "old-secret", "new-secret"})
            EXPECT_FALSE(b.text.contains(secret));
    }
}
