#pragma once

#include "runtime/Variant.h"
#include "widgets/ListViewWidget.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace ado {
class Connection;
class Recordset;
} // namespace ado
class CListViewManagerInspector; // tests read the column model

namespace listview {

class CurrencyRates;

// Binds one report-style list view to typed columns: text, numbers, dates, codes of a
// value list and times of day. Each cell keeps what it shows, the value it was given
// and the key it sorts by. Items and headers are numbered from 1; an item index of 0
// means the selected item. Field names are compared trimmed and without regard to case.
//
// The events are signals on direct connections: the owner's handler runs before the
// member that raised the event goes on.
class CListViewManager : public QObject
{
    Q_OBJECT

public:
    explicit CListViewManager(QObject *parent = nullptr);
    ~CListViewManager() override;
    CListViewManager(const CListViewManager &) = delete;
    CListViewManager &operator=(const CListViewManager &) = delete;

    // Columns: either AssignColumns, AssignFormats, AssignFields (flat triples of caption,
    // width, alignment / type, decimal places, value list / field names), or one
    // AppendColumns per column.
    void AssignColumns(const QList<rt::Variant> &aColumns);
    void AssignFormats(const QList<rt::Variant> &aFormats);
    void AssignFields(const QList<rt::Variant> &aFields);

    // Fills the list from a query: the one given, else LastSQL, else FirstSQL. Raises
    // RecordCount once and ActualRecord after each row; Cancel stops after the row in hand.
    // With blnKeepPosition the row at the selected position is selected again. A failure
    // shows "number - description", keeps the rows loaded so far and gives false.
    bool Load(ado::Connection &connConnection, const QString &strSqlStatement = QString(),
              bool blnKeepPosition = false);
    // The same with values bound to the query's "?" marks, in order; a reload without a
    // query binds them again.
    bool Load(ado::Connection &connConnection, const QString &strSqlStatement,
              const QList<rt::Variant> &values, bool blnKeepPosition = false);
    // Appends the first row of a query as the selected, marked item; errors reach the caller.
    void AddItem(ado::Connection &connActiva, const QString &strSQL,
                 const QList<rt::Variant> &values = {});
    // Refills the selected item from the first row of a query; errors reach the caller.
    void UpdateSelectedItem(ado::Connection &connActiva, const QString &strSQL,
                            const QList<rt::Variant> &values = {});
    // Sorts by a header (1-based): SetOrder toggles the order kept by the manager (the first
    // toggle gives descending), otherwise SortOrder sets it (0 ascending, else descending).
    void lvwColumnClick(int ColumnHeader, bool SetOrder = false, std::int32_t SortOrder = 0);
    void SetColumnHeaderCaptions();

    rt::Variant GetColumnValue(const QString &Field, int ItemIndex = 0);
    void SetColumnValue(const QString &Field, const rt::Variant &Value, int ItemIndex = 0);
    // Appends an empty item (ItemIndex 0 or less) or inserts one at ItemIndex; returns
    // the new item's index.
    int AddNewItem(int ItemIndex = 0);
    // Removes one item (0: the selected one); false when there was none to remove.
    bool RemoveItemIndex(int ItemIndex = 0);
    // Removes every item whose tag equals the mark (no mark: the items without a tag).
    void RemoveMarkedItems(const QString &MarkChar = QString());
    // Removes the first item whose tag holds the record id.
    void RemoveItemID(std::int64_t IdNumber);

    void lvwItemClick(QTreeWidgetItem *lvwItem, bool FromItemCheck = false);

    QTreeWidgetItem *LastItemClicked() const { return m_lastItemClicked; }
    widgets::ListViewWidget *ListView() const { return m_listView; }
    void setListView(widgets::ListViewWidget *listView);
    QWidget *ParentForm() const { return m_parentForm; }
    void setParentForm(QWidget *form) { m_parentForm = form; }
    bool Cancel() const { return m_cancel; }
    void setCancel(bool value) { m_cancel = value; }
    QString IdField() const { return m_idField; }
    void setIdField(const QString &field);
    QString FirstSQL() const { return m_firstSql; }
    void setFirstSQL(const QString &sql);
    QString LastSQL() const { return m_lastSql; }
    bool WithListViewEvents() const { return m_withListViewEvents; }
    void setWithListViewEvents(bool value);
    bool AllowSorting() const { return m_allowSorting; }
    void setAllowSorting(bool value) { m_allowSorting = value; }
    bool MultiSelect() const { return m_multiSelect; }
    void setMultiSelect(bool value);

    void SetSelectedItem(int ItemIndex);
    void AppendColumns(const QString &ColumnCaption, std::int32_t ColumnWidth,
                       std::int32_t ColumnAlign = 0, std::int32_t ColumnType = 0,
                       int DecimalPlaces = 0, const QString &DefValuesList = QString(),
                       const QString &FieldName = QString());
    void SetColumnOrder(const QString &FieldName, int NewPos);
    void SetColumnVisible(const QString &FieldName, bool Value);
    int GetCheckedCount() const;
    int GetSelectedCount() const;
    // First row from InicialIndex on whose field equals Value; -1 when none.
    int FindItem(const QString &FieldName, const rt::Variant &Value, int InicialIndex);
    void ChangeItemColor(std::int32_t Color = 0);
    // ItemIndex receives the row that was coloured.
    void ChangeItemColor(std::int32_t Color, int &ItemIndex);
    // A new manager driving DestinListView (emptied first) like this one: settings and
    // columns, and with CopyItems the items' texts, sort keys and icons.
    void CloneMe(std::unique_ptr<CListViewManager> &classListViewManager,
                 widgets::ListViewWidget &DestinListView, bool CopyItems = false) const;
    // Copies item ItemIndex (text, tag, cells, icon) into another list: appended, or
    // inserted at ToPosition when that names one of its rows. False when there is no
    // such item.
    bool CopyItem(int ItemIndex, widgets::ListViewWidget &DestinListView, int ToPosition = 0) const;
    // Sorts by a field's column, ascending for Order 0, descending otherwise.
    void OrderByField(const QString &FieldName, std::int32_t Order = 0);
    // The items as XML, amounts with a point and no grouping; WithColDefs adds the columns.
    QString ListViewToXML(bool WithColDefs = false);
    // Rebuilds the items (and with WithColDefs the columns) from XML made by
    // ListViewToXML. Text that is not XML, a column definition that cannot be read or a
    // value a number column cannot take changes nothing and gives false.
    bool XMLToListview(const QString &strxml, bool WithColDefs = false);

    // Empties the list (the last clicked item goes with it) and counts its items.
    void Clear();
    int ItemCount() const;

signals:
    void RecordCount(int count);
    void ActualRecord(int count);
    void KeyDelete();
    void ListItemClick(QTreeWidgetItem *Item, QTreeWidgetItem *PreviousItem);

private:
    friend class ::CListViewManagerInspector; // tests read the column model

    struct ColumnDef
    {
        QString Caption;
        int SubItemIndex = 0;
        std::int32_t ColumnType = 0;
        int DecimalPlaces = 0;
        int SourceColumn = 0;
        QString DefValuesList;
        bool IsSortKey = false;
        bool InUse = false;
        std::int32_t ColumnWidth = 0;
        QString FieldName;
        std::int32_t ColumnAlign = 0;
    };

    widgets::ListViewWidget &control() const;
    bool designMode() const;
    void EnsureEventsDefault();
    void SetItemBold(QTreeWidgetItem *item, bool bold);
    const ColumnDef &column(int i) const;
    int findField(const QString &key) const;
    bool isIdField(const QString &field) const;
    QTreeWidgetItem *addressedItem(int itemIndex) const;
    static QString sortKeyCaption(int header, const QString &caption);
    static void giveSubItems(QTreeWidgetItem *item, int count);
    static int fieldIndex(const QStringList &names, const QString &key);
    void FillItemFromRecord(ado::Recordset &rs, bool blnUpdate, CurrencyRates &rates);
    void selectAfterRemoval(int pos);
    void removeRow(QTreeWidgetItem *row);
    int displayedCount() const;

    void onFocusReceived();
    void onColumnClick(int header);
    void onItemClick(QTreeWidgetItem *item);
    void onItemCheck(QTreeWidgetItem *item);
    void onKeyUp(int key);
    void onKeyPress(int ascii);
    void onRowsAboutToBeRemoved(int first, int last);

    QPointer<widgets::ListViewWidget> m_listView;
    QStringList m_fieldNames {QString()};
    QList<ColumnDef> m_columns {ColumnDef()};
    QString m_firstSql;
    QList<rt::Variant> m_firstValues;
    QString m_lastSql;
    QList<rt::Variant> m_lastValues;
    QString m_idField;
    bool m_idFieldSet = false;
    bool m_cancel = false;
    QPointer<QWidget> m_parentForm;
    QTreeWidgetItem *m_lastItemClicked = nullptr;
    bool m_withListViewEvents = false;
    bool m_withListViewEventsSet = false;
    bool m_allowSorting = true;
    bool m_multiSelect = false;
    bool m_multiSelectSet = false;
    std::int16_t m_sortOrder = 0; // 0 ascending, anything else descending
};

} // namespace listview
