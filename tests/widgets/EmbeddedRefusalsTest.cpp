// On the embedded database the members that need a server refuse, naming themselves, in
// the way each reports its failures; nothing reaches the database.
#include "database/AdministrationFixture.h"
#include "widgets/ListViewLogins.h"
#include "widgets/ListViewWidget.h"

#include <QDir>
#include <QTemporaryDir>

using namespace database;

using namespace util;
using namespace widgets;

namespace {

// Fixture for the embedded database: a temporary folder holds the database, and a connection and a
// login list over its own list widget give each refusing member something to be called with.
class EmbeddedRefusals : public Administration
{
protected:
    // The base set-up runs first. The application path and the sqlite: server are set after it, so
    // the database below is created inside the temporary folder.
    void SetUp() override
    {
        Administration::SetUp();
        globals().AppPath = dir.path();
        globals().SqlServer = "sqlite:";
        // Creation and connection must both succeed, because the first test's last check expects
        // Parlow.sqlite to be the only file in the folder.
        ASSERT_TRUE(sql.CreateDatabase("Parlow"));
        ASSERT_TRUE(sql.CreateDBConnection(conn, "sqlite:", "Parlow", "", "", 5));
        // Pointer changes recorded during set-up are dropped, so each test sees only those made by
        // the members it calls.
        pointers.clear();
    }
    QTemporaryDir dir;
    ado::Connection conn;
    ListViewWidget widget;
    // The list is built over widget, so it must be declared after it. Members are initialised in
    // declaration order.
    ListViewLogins list {widget};
};

} // namespace

TEST_F(EmbeddedRefusals, ServerOnlyMembersShowTheirRefusal)
{
    QString lock = "Lk";
    QString release = "Lk";
    // Each entry pairs a member's name with a call reduced to a bool, where true would mean the
    // member did not refuse. For members that return text, any non-empty text counts as true.
    // KillAllProcessesInCurrentMachine returns nothing, so its lambda always yields false and only
    // its box is checked.
    const QList<std::pair<const char *, std::function<bool()>>> members = {
        {"DeleteLogin",
         [&] {
             return sql.DeleteLogin("ana");
         }},
        {"CreateLogin",
         [&] {
             return sql.CreateLogin("ana", "pw", 0);
         }},
        {"SetServerRoleMember",
         [&] {
             return sql.SetServerRoleMember("ana", 0, 1);
         }},
        {"SetDBRoleMember",
         [&] {
             return sql.SetDBRoleMember("Parlow", "ana", 0, 1);
         }},
        {"ChangePassword",
         [&] {
             return sql.ChangePassword("ana", "a", "b");
         }},
        {"OLD_CreateStoredProcedures",
         [&] {
             return sql.OLD_CreateStoredProcedures("Parlow", "create procedure P as select 1");
         }},
        {"GrantAcess",
         [&] {
             return sql.GrantAcess("Parlow", "ana");
         }},
        {"RevokeAccess",
         [&] {
             return sql.RevokeAccess("Parlow", "ana");
         }},
        {"DropUserFromDB",
         [&] {
             return sql.DropUserFromDB("Parlow", "ana");
         }},
        {"CheckUserInDB",
         [&] {
             return sql.CheckUserInDB("Parlow", "ana");
         }},
        {"DeleteUserFromAllDatabases",
         [&] {
             return sql.DeleteUserFromAllDatabases("ana");
         }},
        {"LoadUsersToListView",
         [&] {
             return sql.LoadUsersToListView(list);
         }},
        {"ActivaLock",
         [&] {
             return sql.ActivaLock(lock);
         }},
        {"DesActivaLock",
         [&] {
             return !sql.DesActivaLock(release).isEmpty();
         }},
        {"CreateStoredProcedures",
         [&] {
             return sql.CreateStoredProcedures(conn, "create x");
         }},
        {"DuplicateStructure",
         [&] {
             return !sql.DuplicateStructure("sqlite:", "", "", "Parlow", "T", "U").isEmpty();
         }},
        {"isLoggedOn",
         [&] {
             return sql.isLoggedOn("ana");
         }},
        {"KillAllProcessesInCurrentMachine",
         [&] {
             sql.KillAllProcessesInCurrentMachine("Parlow");
             return false;
         }},
        {"ChangeDatabaseOwner",
         [&] {
             return sql.ChangeDatabaseOwner(conn, "Parlow", "a", "sa");
         }},
        {"SQL_GetLoginName",
         [&] {
             return !sql.SQL_GetLoginName(conn).isEmpty();
         }},
    };
    for (const auto &[member, call] : members) {
        // The boxes are cleared per member, so one member's refusal is never counted for the next.
        notifier.boxes.clear();
        EXPECT_FALSE(call()) << member;
        ASSERT_EQ(notifier.boxes.size(), 1) << member;
        // The box text must equal EmbeddedRefusal(member) exactly, and it must hold the name with
        // a blank on each side.
        EXPECT_EQ(notifier.boxes[0].text, CSql::EmbeddedRefusal(member));
        EXPECT_TRUE(notifier.boxes[0].text.contains(QString(" %1 ").arg(member))) << member;
        EXPECT_EQ(notifier.boxes[0].style, rt::mb::Critical);
    }
    // Nothing was created beside the database.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList("Parlow.sqlite"));
    // An empty pointer record shows that no member got as far as showing a busy pointer.
    EXPECT_TRUE(pointers.isEmpty());
}

TEST_F(EmbeddedRefusals, MembersWithoutAMessageRefuseInTheirOwnWay)
{
    // No logins exist here: no administrator, and no login that could be valid.
    EXPECT_FALSE(sql.ValidarLoginSysAdmin("sa", ""));
    // The two login checks refuse only by returning false, with no box.
    EXPECT_FALSE(sql.ValidateLogin("sa", "pw"));
    // The single-user members answer through their error arguments.
    std::int32_t code = 0;
    QString text;
    // TrySingleUserMode takes its error outputs by pointer, while SetSingleUserMode takes them by
    // reference. Both fill them with their own refusal text, and SetSingleUserMode also sets the
    // code to ErrCommandFailed.
    EXPECT_FALSE(sql.TrySingleUserMode(conn, "Parlow", &code, &text));
    EXPECT_EQ(text, CSql::EmbeddedRefusal("TrySingleUserMode"));
    EXPECT_FALSE(sql.SetSingleUserMode(conn, "Parlow", true, code, text));
    EXPECT_EQ(code, ado::ErrCommandFailed);
    EXPECT_EQ(text, CSql::EmbeddedRefusal("SetSingleUserMode"));
    EXPECT_TRUE(notifier.boxes.isEmpty());
    // The members whose failures reach their caller raise the refusal.
    QString lock = "Lk";
    // These members must throw rt::Error carrying their refusal. A call that returns is recorded
    // as a failure under its member's name.
    const QList<std::pair<const char *, std::function<void()>>> raising = {
        {"SQLCheckLock",
         [&] {
             sql.SQLCheckLock(lock);
         }},
        {"SQL_CheckLoginSysAdmin",
         [&] {
             sql.SQL_CheckLoginSysAdmin(conn);
         }},
        {"OldLoadUsersToListview",
         [&] {
             sql.OldLoadUsersToListview(list);
         }},
    };
    for (const auto &[member, call] : raising) {
        try {
            call();
            ADD_FAILURE() << member;
        } catch (const rt::Error &e) {
            EXPECT_EQ(e.description(), CSql::EmbeddedRefusal(member));
        }
    }
    // Neither group shows a box, since their refusals go only to the caller.
    EXPECT_TRUE(notifier.boxes.isEmpty());
}
