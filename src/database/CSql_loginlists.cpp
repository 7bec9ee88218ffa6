// The server's logins in a list view, marked by their broad rights.
#include "CSql.h"

#include "AdminConnection.h"
#include "EmbeddedDatabases.h"
#include "LoginListView.h"
#include "OpenDBConnection.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "runtime/Strings.h"
#include "util/BusyPointer.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

namespace database {

using namespace util;

namespace {

constexpr int kMarked = 1;
constexpr int kUnmarked = 2;

// Adds a login with its marker: a check mark when the list shows check boxes, else the
// marker as the item's icon; the first sub-item holds the marker as text.
void addLogin(LoginListView &list, const QString &name, int marker)
{
    const int item = list.addItem(name);
    if (list.checkboxes())
        list.setChecked(item, marker == kMarked);
    else
        list.setIcon(item, marker);
    list.setSubItem1(item, QString::number(marker));
}

// Marks the list's item of the rights row's login by the row's flag for all databases.
void markLogin(LoginListView &list, ado::Recordset &rights)
{
    const QString login =
        rt::trim(rights.Fields(QStringLiteral("LoginName")).Value().toString()).toLower();
    const bool all = rights.Fields(QStringLiteral("AllDatabases")).Value().toInt32() == 1;
    int item = 0;
    for (int i = 1; i <= list.count() && item == 0; ++i) {
        if (rt::trim(list.text(i)).toLower() == login)
            item = i;
    }
    if (item == 0)
        return;
    if (list.hasIconList()) {
        list.setIcon(item, all ? kMarked : kUnmarked);
        if (all && list.checkboxes())
            list.setChecked(item, true);
        else if (!all)
            list.setChecked(item, false);
    }
    list.setSubItem1(item, QString::number(list.icon(item)));
}

} // namespace

bool CSql::LoadUsersToListView(LoginListView &lvwList, const MainDatabaseOpener &open) const
{
    ProgramGlobals &g = globals();
    if (RefusedOnEmbedded(QStringLiteral("LoadUsersToListView")))
        return false;
    lvwList.setHideColumnHeaders(true);
    lvwList.clearItems();
    ado::Connection conn;
    const bool opened = open ? open(conn, g.UltimoErroNumero, g.UltimoErroTexto)
                             : OpenDBConnection(conn, g.UltimoErroNumero, g.UltimoErroTexto);
    if (!opened) {
        ReportLastError();
        return false;
    }
    const BusyPointer busy;
    try {
        std::unique_ptr<ado::Recordset> logins =
            conn.Execute(QStringLiteral("Select Name from Master..SysLogins"));
        if (!globalEDiv().IsVazio(logins.get())) {
            while (!logins->Eof()) {
                // Every login starts marked.
                addLogin(lvwList, logins->Fields(QStringLiteral("Name")).Value().toString(),
                         kMarked);
                logins->MoveNext();
            }
        }
        logins->Close();
    } catch (const rt::Error &) {
    }
    try {
        ado::Recordset rights;
        rights.Open(QStringLiteral("Select UserManagement.LoginName, UserManagement.AllDatabases ")
                        + QStringLiteral("from UserManagement "),
                    conn, ado::adOpenForwardOnly, ado::adLockReadOnly);
        for (; !rights.Eof(); rights.MoveNext()) {
            // A row that cannot be read (a Null name or flag) is passed over; the rows after
            // it still mark their logins.
            try {
                markLogin(lvwList, rights);
            } catch (const rt::Error &) {
            }
        }
        rights.Close();
    } catch (const rt::Error &) {
        // Without the rights table every login stays marked.
    }
    CloseQuietly(conn);
    return false;
}

bool CSql::OldLoadUsersToListview(LoginListView &lvwList) const
{
    // Its failures reach the caller: so does the refusal on the embedded database.
    if (EmbeddedDatabases::isEmbedded(globals().SqlServer))
        throw rt::Error(ado::ErrCommandFailed,
                        EmbeddedRefusal(QStringLiteral("OldLoadUsersToListview")));
    AdminConnection conn(*this);
    lvwList.setHideColumnHeaders(true);
    lvwList.clearItems();
    conn.Execute(QStringLiteral("use master"));
    std::unique_ptr<ado::Recordset> rs = conn.Execute(
        QStringLiteral("Select Name as LoginName, IsNtGroup from SysLogins Order By Name"));
    while (!rs->Eof()) {
        const rt::Variant name = rs->Fields(QStringLiteral("LoginName")).Value();
        if (rs->Fields(QStringLiteral("IsNtGroup")).Value().toInt32() == 0 && !name.isNull()) {
            const QString login = name.toString();
            addLogin(lvwList, login, ValidarLoginSysAdmin(login, QString()) ? kMarked : kUnmarked);
        }
        rs->MoveNext();
    }
    rs->Close();
    conn.Close();
    return false;
}

} // namespace database
