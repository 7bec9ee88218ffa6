// Database users of a login, and the lists of logins in the program's list widget.
#include "database/AdministrationFixture.h"
#include "widgets/ListViewLogins.h"
#include "widgets/ListViewWidget.h"

#include <QIcon>

using namespace database;

using namespace util;
using namespace widgets;

using testing_support::ScriptedDatabase;

namespace {

class Users : public Administration
{
};

// Builds a scripted sp_helpuser answer with one row per pair. Each row has the db_owner role, and
// the login value is kept as given, null included.
ScriptedDatabase::Answer users(const QList<QPair<QString, rt::Variant>> &userAndLogin)
{
    QList<QList<rt::Variant>> rows;
    for (const auto &[user, login] : userAndLogin)
        rows.append({rt::Variant(user), rt::Variant("db_owner"), login});
    return ScriptedDatabase::rows({"UserName", "RoleName", "LoginName"}, rows);
}

// One item of the list: text, icon, check mark, first sub-item.
struct Row
{
    QString text;
    int icon;
    bool checked;
    QString marker;
    bool operator==(const Row &) const = default;
};

// Lets gtest print Row values when a comparison of row lists fails.
void PrintTo(const Row &r, std::ostream *os)
{
    *os << r.text.toStdString() << '/' << r.icon << '/' << r.checked << '/'
        << r.marker.toStdString();
}

// Scripts three logins and a rights table in which " ANA " is padded and upper case and "ghost"
// has no login.
class LoginLists : public Administration
{
protected:
    void SetUp() override
    {
        Administration::SetUp();
        db->on("Select Name from Master..SysLogins",
               ScriptedDatabase::rows({"Name"}, {{"sa"}, {"Ana"}, {"rui"}}));
        db->on(
            "Select UserManagement.LoginName, UserManagement.AllDatabases from UserManagement ",
            ScriptedDatabase::rows(
                {"LoginName", "AllDatabases"},
                {{" ANA ", rt::Variant(0)}, {"rui", rt::Variant(1)}, {"ghost", rt::Variant(1)}}));
    }
    // Items are read from 1 through count(), because the list numbers its items from 1.
    QList<Row> rows() const
    {
        QList<Row> out;
        for (int i = 1; i <= list.count(); ++i) {
            QTreeWidgetItem *it = list.item(i);
            out.append({it->text(0), list.smallIcon(it), list.isChecked(it), it->text(1)});
        }
        return out;
    }
    ListViewWidget list;
};

} // namespace

TEST_F(Users, GrantRevokeAndDropRunEveryStatementAndRevokeReportsItsOwnResult)
{
    // Only the grant itself is rejected. The log still shows all three role additions, so the
    // sequence runs to the end, but the result is false.
    db->on("sp_grantdbaccess N'ana'", rejected("User or role 'ana' already exists."));
    EXPECT_FALSE(sql.GrantAcess("Emp1", "ana"));
    EXPECT_EQ(db->log(),
              QStringList({"<open Emp1>", "use Emp1", "sp_grantdbaccess N'ana'",
                           "sp_addrolemember 'db_datawriter',N'ana'",
                           "sp_addrolemember 'db_datareader',N'ana'",
                           "sp_addrolemember 'db_owner',N'ana'", "<close>"}));
    db->clearRecorded();
    // The apostrophe in O'Neil is doubled inside every N'...' literal.
    EXPECT_TRUE(sql.RevokeAccess("Emp1", "O'Neil"));
    EXPECT_EQ(sent(),
              QStringList({"use Emp1", "sp_revokedbaccess N'O''Neil'",
                           "sp_droprolemember 'db_datawriter',N'O''Neil'",
                           "sp_droprolemember 'db_datareader',N'O''Neil'",
                           "sp_droprolemember 'db_owner',N'O''Neil'"}));
    db->on("sp_revokedbaccess N'rui'", rejected("User 'rui' does not exist."));
    // Now the revoke is rejected, and the result becomes false: it follows sp_revokedbaccess
    // alone.
    EXPECT_FALSE(sql.RevokeAccess("Emp1", "rui"));
    db->clearRecorded();
    // A database name with a blank is bracketed in the use statement.
    EXPECT_FALSE(sql.DropUserFromDB("Emp 1", "ana"));
    EXPECT_EQ(sent(), QStringList({"use [Emp 1]", "sp_dropuser N'ana'"}));
    EXPECT_FALSE(sql.RequestLoginID(true));
    EXPECT_TRUE(notifier.boxes.isEmpty());
    EXPECT_EQ(pointers.size(), 8); // hourglass and default around each of the four
}

// A server, database or login that would add keys of its own to the connection text opens
// nothing, so no statement reaches any database.
TEST_F(Users, ANameThatWouldAddConnectionKeysOpensNothingAndSendsNothing)
{
    const QString server = globals().SqlServer;
    const struct
    {
        const char *name;
        QString server, database, login;
    } cases[] = {
        {"database with ;", server, "Emp1;Initial Catalog=master", "sa"},
        {"database with =", server, "Emp1=master", "sa"},
        {"database with {", server, "{Emp1", "sa"},
        {"database with }", server, "Emp1}", "sa"},
        {"database with a line feed", server, "Emp1\nmaster", "sa"},
        {"server", server + ";Initial Catalog=master", "Emp1", "sa"},
        {"login", server, "Emp1", "sa;Initial Catalog=master"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        globals().SqlServer = c.server;
        globals().SqlLogin = c.login;
        db->clearRecorded();
        EXPECT_FALSE(sql.GrantAcess(c.database, "ana"));
        // Not even an open is recorded.
        EXPECT_EQ(db->log(), QStringList());
    }
    // A plain name still reaches its database.
    globals().SqlServer = server;
    globals().SqlLogin = "sa";
    db->clearRecorded();
    // "Emp 1" has a blank but none of those characters, so it is opened.
    EXPECT_FALSE(sql.GrantAcess("Emp 1", "ana"));
    ASSERT_FALSE(db->log().isEmpty());
    EXPECT_EQ(db->log().first(), "<open Emp 1>");
}

TEST_F(Users, CheckUserInDBComparesTheLoginWithoutCaseOrBlanks)
{
    // " ANA " matches ana once blanks and case are ignored. For rui only a user whose login is ana
    // comes back, so that check is false.
    db->on("sp_helpuser N'ana'", users({{"guest", rt::Variant::null()}, {"ana", " ANA "}}));
    db->on("sp_helpuser N'rui'", users({{"guest", rt::Variant::null()}, {"ana", "ana"}}));
    db->on("sp_helpuser N'bad'", rejected("The name supplied (bad) is not a user."));
    EXPECT_TRUE(sql.CheckUserInDB("Emp1", "ana"));
    EXPECT_FALSE(sql.CheckUserInDB("Emp1", "rui"));
    EXPECT_FALSE(sql.CheckUserInDB("Emp1", "bad"));
    // A database that fails to open, like a rejected query, gives false with no box and no busy
    // pointer.
    db->failOpenOf("Emp2", ado::ErrUnspecified, "Cannot open database \"Emp2\".");
    EXPECT_FALSE(sql.CheckUserInDB("Emp2", "ana"));
    EXPECT_TRUE(notifier.boxes.isEmpty());
    EXPECT_TRUE(pointers.isEmpty());
}

TEST_F(Users, RemovingALoginEverywhereReownsOnlyTheDatabasesItOwned)
{
    // The null name is skipped: the panel below shows four databases.
    db->on("Select Name from SysDataBases",
           ScriptedDatabase::rows(
               {"name"}, {{"master"}, {"Emp1"}, {"Emp2"}, {rt::Variant::null()}, {"Emp3"}}));
    // Answers to the same statement are used in order, one per call, as the trailing notes mark.
    db->on("sp_helpuser", users({{"dbo", "sa"}})); // master
    db->on("sp_helpuser", users({{"dbo", "ana"}})); // Emp1, asked by the walk
    db->on("sp_helpuser", users({{"dbo", "ana"}})); // Emp1, asked by the owner change
    db->on("sp_helpuser", users({{"dbo", "sa"}, {"ana", "ana"}})); // Emp2
    db->on("sp_helpuser N'ana'", users({{"ana", "ana"}}));
    // Emp3 is still named on the panel, but nothing is sent to it, and the whole call returns
    // false.
    db->failOpenOf("Emp3", ado::ErrUnspecified, "Cannot open database \"Emp3\".");
    QStringList panel;
    EXPECT_FALSE(sql.DeleteUserFromAllDatabases("ana", [&](const QString &t) { panel.append(t); }));
    EXPECT_EQ(panel, QStringList({"master", "Emp1", "Emp2", "Emp3"}));
    EXPECT_EQ(sent(),
              QStringList({"Select Name from SysDataBases",
                           // master: a system database is visited too
                           "sp_helpuser", "use master", "sp_helpuser N'ana'", "sp_Dropuser N'ana'",
                           // Emp1: owned, so handed to the administrator
                           "sp_helpuser", "sp_helpuser", "sp_changedbowner N'sa'", "use Emp1",
                           "sp_helpuser N'ana'", "sp_Dropuser N'ana'",
                           // Emp2: only the user goes
                           "sp_helpuser", "use Emp2", "sp_helpuser N'ana'", "sp_Dropuser N'ana'"}));
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(LoginLists, WithoutAnIconListOnlyTheMarkerTextFollowsTheIcon)
{
    // With no small icons set, every login gets icon 1 and marker "1", whatever the rights table
    // says.
    EXPECT_FALSE(ListViewLogins::LoadUsersToListView(sql, list));
    EXPECT_TRUE(list.hideColumnHeaders());
    EXPECT_EQ(rows(),
              QList<Row>({{"sa", 1, false, "1"}, {"Ana", 1, false, "1"}, {"rui", 1, false, "1"}}));
    EXPECT_EQ(db->log().first(), "<open Parlow>");
    EXPECT_EQ(pointers,
              QList<BusyPointer::Pointer>(
                  {BusyPointer::Pointer::Hourglass, BusyPointer::Pointer::Default}));
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(LoginLists, WithIconsAndCheckBoxesTheRightsTableMarksTheLogins)
{
    // "left over" is missing from the result, so the load clears the list first.
    list.addItem("left over");
    list.setSmallIcons({QIcon(), QIcon()});
    list.setCheckboxes(true);
    EXPECT_FALSE(ListViewLogins::LoadUsersToListView(sql, list));
    // sa is absent from the table yet gets icon 0 and a check. " ANA " with AllDatabases 0 gives
    // Ana icon and marker 2. rui with 1 is checked, and ghost adds no row.
    EXPECT_EQ(rows(),
              QList<Row>({{"sa", 0, true, "1"}, {"Ana", 2, false, "2"}, {"rui", 1, true, "1"}}));
}

TEST_F(LoginLists, ARightsRowThatCannotBeReadIsPassedOverAndTheRestStillMark)
{
    auto local = std::make_shared<ScriptedDatabase>();
    // The rows scripted on the database registered as admin are the ones read here. The null login
    // and sa's null AllDatabases are passed over, and ana still gets 2.
    ScriptedDatabase::registerDatabase("admin", local);
    local->on("Select Name from Master..SysLogins",
              ScriptedDatabase::rows({"Name"}, {{"sa"}, {"Ana"}, {"rui"}}));
    local->on("Select UserManagement.LoginName, UserManagement.AllDatabases from UserManagement ",
              ScriptedDatabase::rows({"LoginName", "AllDatabases"},
                                     {{rt::Variant::null(), rt::Variant(1)},
                                      {"sa", rt::Variant::null()},
                                      {"ana", rt::Variant(0)},
                                      {"rui", rt::Variant(1)}}));
    list.setSmallIcons({QIcon(), QIcon()});
    EXPECT_FALSE(ListViewLogins::LoadUsersToListView(sql, list));
    EXPECT_EQ(rows(),
              QList<Row>({{"sa", 1, false, "1"}, {"Ana", 2, false, "2"}, {"rui", 1, false, "1"}}));
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(LoginLists, AMainDatabaseThatDoesNotOpenIsShownWithItsError)
{
    list.addItem("left over");
    // Stands in for the opener and fails with ErrLoginFailed. Its number comes first in the
    // message, then a carriage return and the text.
    const auto refuse = [](ado::Connection &, std::int32_t &number, QString &text) {
        number = ado::ErrLoginFailed;
        text = "Login failed for user 'sa'.";
        return false;
    };
    ListViewLogins view(list);
    EXPECT_FALSE(sql.LoadUsersToListView(view, refuse));
    // The leftover item is gone even though the open failed.
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(messages(), QStringList("-2147217843\rLogin failed for user 'sa'."));
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::Critical);
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(LoginLists, TheOldListMarksTheSysadminsAndLeavesGroupsOut)
{
    sysadmins({"sa"});
    // The group DOM\Contas and the null name are left out of the list.
    db->on("Select Name as LoginName, IsNtGroup from SysLogins Order By Name",
           ScriptedDatabase::rows({"LoginName", "IsNtGroup"},
                                  {{"ana", rt::Variant(0)},
                                   {"DOM\\Contas", rt::Variant(1)},
                                   {rt::Variant::null(), rt::Variant(0)},
                                   {"sa", rt::Variant(0)}}));
    ListViewLogins view(list);
    EXPECT_FALSE(sql.OldLoadUsersToListview(view));
    EXPECT_EQ(rows(), QList<Row>({{"ana", 2, false, "2"}, {"sa", 1, false, "1"}}));
    list.setCheckboxes(true);
    EXPECT_FALSE(sql.OldLoadUsersToListview(view));
    // With check boxes on, every icon becomes 0 and the sysadmin sa is checked. The markers stay 2
    // and 1.
    EXPECT_EQ(rows(), QList<Row>({{"ana", 0, false, "2"}, {"sa", 0, true, "1"}}));
    EXPECT_EQ(sent().mid(0, 2),
              QStringList({"use master",
                           "Select Name as LoginName, IsNtGroup "
                           "from SysLogins Order By Name"}));
    // Its failures reach the caller, with the list already cleared.
    db->failOpen(ado::ErrUnspecified, "SQL Server does not exist or access denied.");
    EXPECT_THROW(sql.OldLoadUsersToListview(view), rt::Error);
    EXPECT_EQ(list.count(), 0);
}
