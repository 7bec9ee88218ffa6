/*
 * Keeps the list's single highlighted row in step with its selection. A clicked or chosen row is
 * made bold, the row held in m_lastItemClicked loses its bold, and ListItemClick tells the owner
 * about the change. Rows are numbered from 1. In FindItem and ChangeItemColor, index 0 stands for
 * the selected row. Counting, searching and recoloring read the rows but leave the selection as it
 * is.
 */
#include "CListViewManager.h"

#include "runtime/RtError.h"
#include "widgets/ListViewWidget.h"

using namespace widgets;

namespace listview {

namespace {

// Equality of two values as the search compares them: numbers by value whatever their
// type, texts exactly, a number never equal to a text, Empty as 0 or as the empty text;
// bytes only to the same bytes.
bool sameValue(const rt::Variant &a, const rt::Variant &b)
{
    using T = rt::Variant::Type;
    if (a.type() == T::Bytes && b.type() == T::Bytes)
        return a == b;
    // An empty result means the two values have no order, such as a number against a text, and
    // counts as unequal.
    const std::optional<int> order = rt::compareValues(a, b);
    return order && *order == 0;
}

} // namespace

// Bold goes only on the cell of whichever column is shown first. For example, with 3 headers where
// header 3 sits at position 1, only cell 2 turns bold.
void CListViewManager::SetItemBold(QTreeWidgetItem *item, bool bold)
{
    if (!item || !m_listView || m_listView->count() == 0)
        return;
    ListViewWidget &lvw = *m_listView;
    const int headers = lvw.headerCount();
    const bool hasSubItems = ListViewWidget::subItemCount(item) > 0;
    // Unbolding clears every cell, even where the row has fewer subitems than there are headers.
    if (!bold) {
        ListViewWidget::setBold(item, 0, false);
        for (int s = 1; s < headers; ++s)
            ListViewWidget::setBold(item, s, false);
    } else if (headers == 0 || lvw.headerPosition(1) == 1) {
        ListViewWidget::setBold(item, 0, true);
        for (int s = 1; hasSubItems && s < headers; ++s)
            ListViewWidget::setBold(item, s, false);
    } else {
        ListViewWidget::setBold(item, 0, false);
        for (int h = 2; hasSubItems && h <= headers; ++h)
            ListViewWidget::setBold(item, h - 1, lvw.headerPosition(h) == 1);
    }
}

void CListViewManager::lvwItemClick(QTreeWidgetItem *lvwItem, bool FromItemCheck)
{
    if (!lvwItem || !m_listView)
        return;
    // The owner hears only about a change of row, so clicking the same row again does not fire
    // ListItemClick.
    if (lvwItem != m_lastItemClicked) {
        emit ListItemClick(lvwItem, m_lastItemClicked);
        // The owner's handler may have removed the row.
        if (!m_listView || m_listView->indexOf(lvwItem) == 0)
            return;
    }
    // The old row's bold is cleared before the new row gets it, so no two rows stay bold.
    SetItemBold(m_lastItemClicked, false);
    if (FromItemCheck)
        m_listView->setItemSelected(m_lastItemClicked, false);
    SetItemBold(lvwItem, true);
    m_lastItemClicked = lvwItem;
    m_listView->setSelectedItem(lvwItem);
}

void CListViewManager::SetSelectedItem(int ItemIndex)
{
    if (!m_listView)
        return;
    ListViewWidget &lvw = *m_listView;
    if (lvw.count() == 0) {
        m_lastItemClicked = nullptr;
        return;
    }
    // Multi-select is turned off while selecting so that setSelectedItem replaces the selection
    // instead of adding to it.
    const bool restoreMultiSelect = m_multiSelect;
    if (restoreMultiSelect)
        lvw.setMultiSelect(false);
    SetItemBold(m_lastItemClicked, false);
    // Row 0 (or below) names no row: the selection stays as it is.
    if (QTreeWidgetItem *const row = lvw.item(qMin(ItemIndex, lvw.count())))
        lvw.setSelectedItem(row);
    QTreeWidgetItem *const selected = lvw.selectedItem();
    lvw.ensureItemVisible(selected);
    m_lastItemClicked = selected;
    SetItemBold(selected, true);
    // A null previous item tells the handler this selection came from code, not from a click.
    emit ListItemClick(selected, nullptr);
    // The list is checked again because the handler may have dropped it.
    if (restoreMultiSelect && m_listView)
        m_listView->setMultiSelect(true);
}

int CListViewManager::GetCheckedCount() const
{
    const ListViewWidget &lvw = control();
    // Without checkboxes, no row counts as checked.
    if (lvw.count() == 0 || !lvw.checkboxes())
        return 0;
    int n = 0;
    for (int r = 1; r <= lvw.count(); ++r)
        n += lvw.isChecked(lvw.item(r)) ? 1 : 0;
    return n;
}

int CListViewManager::GetSelectedCount() const
{
    const ListViewWidget &lvw = control();
    int n = 0;
    for (int r = 1; r <= lvw.count(); ++r)
        n += lvw.item(r)->isSelected() ? 1 : 0;
    return n;
}

int CListViewManager::FindItem(const QString &FieldName, const rt::Variant &Value, int InicialIndex)
{
    const ListViewWidget &lvw = control();
    if (lvw.count() == 0)
        return -1;
    // A negative start is read as 0, which means searching from the selected row.
    int r = qMax(InicialIndex, 0);
    // Row 0 is the selected row; with none selected there is nothing to compare there.
    if (r == 0 && !lvw.selectedItem())
        r = 1;
    for (; r <= lvw.count(); ++r) {
        if (sameValue(GetColumnValue(FieldName, r), Value))
            return r;
    }
    return -1;
}

void CListViewManager::ChangeItemColor(std::int32_t Color)
{
    int itemIndex = 0;
    ChangeItemColor(Color, itemIndex);
}

void CListViewManager::ChangeItemColor(std::int32_t Color, int &ItemIndex)
{
    if (!m_listView || m_listView->count() == 0)
        return;
    ListViewWidget &lvw = *m_listView;
    // Index 0 or past the end is replaced by the selected row's index and written back through the
    // reference. With nothing selected it keeps its value, and a 0 then finds no row.
    if (ItemIndex == 0 || ItemIndex > lvw.count()) {
        if (const QTreeWidgetItem *const selected = lvw.selectedItem())
            ItemIndex = lvw.indexOf(selected);
    } else if (ItemIndex < 0) {
        ItemIndex = 1;
    }
    QTreeWidgetItem *const row = lvw.item(ItemIndex);
    if (!row)
        return;
    // The header count also covers cells that are not filled yet. With 2 subitems and 4 headers,
    // cells is 3 and cells 0 to 3 are colored.
    const int cells = qMax(ListViewWidget::subItemCount(row), lvw.headerCount() - 1);
    for (int c = 0; c <= cells; ++c)
        ListViewWidget::setForeColor(row, c, Color);
}

} // namespace listview
