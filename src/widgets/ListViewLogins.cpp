/*
 * Adapts the program's ListViewWidget to the LoginListView interface that the database layer fills
 * with logins. Each method forwards to the wrapped widget and turns the interface's 1-based item
 * numbers into widget rows through item(). The static entry point wraps a widget for the length of
 * one call and hands it to CSql, with OpenDBConnectionPrompt as the way to open the database.
 */
#include "ListViewLogins.h"

#include "ListViewWidget.h"
#include "OpenDBConnectionPrompt.h"
#include "database/CSql.h"

using namespace database;

namespace widgets {

ListViewLogins::ListViewLogins(ListViewWidget &list)
    : m_list(list)
{
}

bool ListViewLogins::LoadUsersToListView(const CSql &sql, ListViewWidget &list)
{
    // The adapter holds only a reference, so it lives just for this call, and the widget must
    // outlive it.
    ListViewLogins logins(list);
    return sql.LoadUsersToListView(logins, OpenDBConnectionPrompt);
}

void ListViewLogins::setHideColumnHeaders(bool hide)
{
    m_list.setHideColumnHeaders(hide);
}

bool ListViewLogins::checkboxes() const
{
    return m_list.checkboxes();
}

bool ListViewLogins::hasIconList() const
{
    return m_list.hasSmallIcons();
}

void ListViewLogins::clearItems()
{
    m_list.clearItems();
}

int ListViewLogins::count() const
{
    return m_list.count();
}

int ListViewLogins::addItem(const QString &text)
{
    // addItem appends at the end, so indexOf gives the new row's 1-based number: in a list that
    // held 3 rows, it returns 4.
    return m_list.indexOf(m_list.addItem(text));
}

QString ListViewLogins::text(int item) const
{
    return m_list.item(item)->text(0);
}

int ListViewLogins::icon(int item) const
{
    return m_list.smallIcon(m_list.item(item));
}

void ListViewLogins::setIcon(int item, int icon)
{
    m_list.setSmallIcon(m_list.item(item), icon);
}

void ListViewLogins::setChecked(int item, bool checked)
{
    m_list.setChecked(m_list.item(item), checked);
}

void ListViewLogins::setSubItem1(int item, const QString &text)
{
    QTreeWidgetItem *const it = m_list.item(item);
    // Sub-item 1 is created the first time it is set; later calls overwrite the text already in Qt
    // column 1.
    if (ListViewWidget::subItemCount(it) < 1)
        ListViewWidget::addSubItem(it, text);
    else
        it->setText(1, text);
}

} // namespace widgets
