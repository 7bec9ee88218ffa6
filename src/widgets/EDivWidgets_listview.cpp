/*
 * ListView helpers over ListViewWidget, whose rows are numbered from 1: column setup, checking and
 * querying check states, and moving a row up or down. A move swaps the contents of two rows rather
 * than the items themselves. readRow and writeRow do the swap by copying every role of each
 * column, plus the tag, icon and check state.
 */
#include "ListViewWidget.h"

#include "EDivWidgets.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"

using namespace util;

namespace widgets {

namespace {

// What a row shows and carries, as moved between two rows.
struct RowContents
{
    // Each list holds subItems + 1 entries, filled by readRow and written back column by column by
    // writeRow.
    QList<QVariant> text, value, sortKey, sortValue; // one entry per cell, 0 the item's own text
    rt::Variant tag;
    int smallIcon = 0;
    bool checked = false;
};

RowContents readRow(const ListViewWidget &list, const QTreeWidgetItem *row, int subItems)
{
    RowContents c;
    for (int k = 0; k <= subItems; ++k) {
        c.text.append(row->data(k, Qt::DisplayRole));
        c.value.append(row->data(k, ListViewWidget::ValueRole));
        c.sortKey.append(row->data(k, ListViewWidget::SortKeyRole));
        c.sortValue.append(row->data(k, ListViewWidget::SortValueRole));
    }
    c.tag = ListViewWidget::tag(row);
    c.smallIcon = list.smallIcon(row);
    c.checked = list.isChecked(row);
    return c;
}

void writeRow(ListViewWidget &list, QTreeWidgetItem *row, const RowContents &c)
{
    for (int k = 0; k < c.text.size(); ++k) {
        row->setData(k, Qt::DisplayRole, c.text.at(k));
        row->setData(k, ListViewWidget::ValueRole, c.value.at(k));
        row->setData(k, ListViewWidget::SortKeyRole, c.sortKey.at(k));
        row->setData(k, ListViewWidget::SortValueRole, c.sortValue.at(k));
    }
    ListViewWidget::setTag(row, c.tag);
    // Icons and check states are written only when the list shows them.
    if (list.hasSmallIcons())
        list.setSmallIcon(row, c.smallIcon);
    if (list.checkboxes())
        list.setChecked(row, c.checked);
}

} // namespace

void EDivWidgets::CreateListViewCol(ListViewWidget &lstView, const QList<rt::Variant> &aData)
{
    lstView.clearHeaders();
    lstView.setSorted(false);
    lstView.setFullRowSelect(true);
    lstView.setReportView();
    // aData is read in triples of text and two integers; a trailing incomplete triple is ignored,
    // so 7 entries give 2 columns.
    for (qsizetype i = 0; i + 2 < aData.size(); i += 3) {
        try {
            lstView.addHeader(aData.at(i).toString(), aData.at(i + 1).toInt32(),
                              aData.at(i + 2).toInt32());
        } catch (const rt::Error &) {
            // a column that cannot be read is left out; the others still come
        }
    }
}

void EDivWidgets::RowListview(ListViewWidget &lstView)
{
    lstView.setFullRowSelect(true);
}

bool EDivWidgets::IsTodosChecked(ListViewWidget &lvwListView)
{
    if (!lvwListView.checkboxes()) {
        rt::messageBox(QStringLiteral("O Listview não tem CheckBoxes!"),
                       rt::mb::Critical | rt::mb::OkOnly);
        return false;
    }
    // An empty list counts as all checked.
    for (int r = 1; r <= lvwListView.count(); ++r) {
        if (!lvwListView.isChecked(lvwListView.item(r)))
            return false;
    }
    return true;
}

void EDivWidgets::CheckListView(ListViewWidget &lvwList, bool blnValue)
{
    for (int r = 1; r <= lvwList.count(); ++r)
        lvwList.setChecked(lvwList.item(r), blnValue);
}

void EDivWidgets::MoveListViewItem(ListViewWidget &lvwListView, QTreeWidgetItem *Item,
                                   std::int32_t UpDown)
{
    // An empty list returns before any lookup.
    if (lvwListView.count() == 0)
        return;
    const int r = lvwListView.indexOf(Item);
    int n = 0;
    // UpDown 2 moves the row up and 1 moves it down; any other value leaves n at 0.
    if (UpDown == 2) {
        if (r == 1)
            return;
        n = r - 1;
    } else if (UpDown == 1) {
        if (r == lvwListView.count())
            return;
        n = r + 1;
    }
    QTreeWidgetItem *const neighbour = lvwListView.item(n);
    // An item not in the list (r below 1) or a missing neighbour raises an index error.
    if (r < 1 || !neighbour)
        ListViewWidget::raiseIndexOutOfBounds();
    const QTreeWidgetItem *const selected = lvwListView.selectedItem();
    if (!selected)
        throw rt::Error(rt::ErrObjectNotSet);
    // The column count comes from the selected row and is used for both rows.
    const int subItems = ListViewWidget::subItemCount(selected);
    const RowContents moved = readRow(lvwListView, Item, subItems);
    const RowContents other = readRow(lvwListView, neighbour, subItems);
    writeRow(lvwListView, Item, other);
    writeRow(lvwListView, neighbour, moved);
    // The selection follows the moved contents.
    lvwListView.setSelectedItem(neighbour);
}

} // namespace widgets
