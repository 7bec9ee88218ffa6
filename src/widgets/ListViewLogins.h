#pragma once

#include "database/LoginListView.h"

namespace database {
class CSql;
} // namespace database

namespace widgets {

class ListViewWidget;

// The lists of logins on the program's list widget. The item's icon is the widget's
// small icon (the one image list a report view shows).
class ListViewLogins final : public database::LoginListView
{
public:
    explicit ListViewLogins(ListViewWidget &list);

    // Fills the list as LoadUsersToListView does, opening the main database with the
    // prompt that offers to retry.
    static bool LoadUsersToListView(const database::CSql &sql, ListViewWidget &list);

    void setHideColumnHeaders(bool hide) override;
    bool checkboxes() const override;
    bool hasIconList() const override;
    void clearItems() override;
    int count() const override;
    int addItem(const QString &text) override;
    QString text(int item) const override;
    int icon(int item) const override;
    void setIcon(int item, int icon) override;
    void setChecked(int item, bool checked) override;
    void setSubItem1(int item, const QString &text) override;

private:
    ListViewWidget &m_list;
};

} // namespace widgets
