#pragma once

#include <QString>

namespace database {

// What the lists of logins need of a list view: the windows implement it over their list
// widget, tests with a recorder. Items are numbered from 1.
class LoginListView
{
public:
    virtual ~LoginListView() = default;

    virtual void setHideColumnHeaders(bool hide) = 0;
    virtual bool checkboxes() const = 0;
    // Whether an image list for the items' icons is attached.
    virtual bool hasIconList() const = 0;
    virtual void clearItems() = 0;
    virtual int count() const = 0;
    // Adds an item at the end; returns its number.
    virtual int addItem(const QString &text) = 0;
    virtual QString text(int item) const = 0;
    virtual int icon(int item) const = 0;
    virtual void setIcon(int item, int icon) = 0;
    virtual void setChecked(int item, bool checked) = 0;
    virtual void setSubItem1(int item, const QString &text) = 0;
};

} // namespace database
