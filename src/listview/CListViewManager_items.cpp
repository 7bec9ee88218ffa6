/*
 * Reads and writes single cells and adds empty rows. findField turns a field name into a column
 * index, and that column's SubItemIndex gives the cell. Each cell's display text, given value and
 * sort key live under separate item roles. Item index 0 addresses the selected item.
 * GetColumnValue turns every failure into Empty, while SetColumnValue lets errors reach the
 * caller.
 */
#include "CListViewManager.h"

#include "CellFormat.h"
#include "SingleSelection.h"

#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "widgets/ListViewWidget.h"

using namespace widgets;

namespace listview {

namespace {

const QString kItemMissing = QStringLiteral("O Item Indicado Não Existe na Colecção!");

} // namespace

bool CListViewManager::isIdField(const QString &field) const
{
    // A trimmed, case-insensitive match with the id field makes callers read or write the item's
    // tag instead of a cell.
    return rt::trim(field).toUpper() == rt::trim(m_idField).toUpper();
}

const CListViewManager::ColumnDef &CListViewManager::column(int i) const
{
    if (i < 0 || i >= m_columns.size())
        throw rt::Error(rt::ErrSubscript);
    return m_columns.at(i);
}

QTreeWidgetItem *CListViewManager::addressedItem(int itemIndex) const
{
    // Index 0 is the selected item. No selection, or no row at that index, throws object-not-set.
    QTreeWidgetItem *const item =
        itemIndex == 0 ? control().selectedItem() : control().item(itemIndex);
    if (!item)
        throw rt::Error(rt::ErrObjectNotSet);
    return item;
}

void CListViewManager::giveSubItems(QTreeWidgetItem *item, int count)
{
    // Cells are rebuilt with one sub-item for each slot after the first, so sort-key slots get
    // cells too.
    ListViewWidget::clearSubItems(item);
    for (int s = 0; s < count; ++s)
        ListViewWidget::addSubItem(item);
}

rt::Variant CListViewManager::GetColumnValue(const QString &Field, int ItemIndex)
{
    // Never fails: whatever cannot be read gives Empty.
    if (!m_listView || m_listView->count() == 0)
        return {};
    // A negative index becomes 0, the selected item.
    if (ItemIndex < 0)
        ItemIndex = 0;
    if (ItemIndex > m_listView->count()) {
        if (designMode())
            rt::messageBox(kItemMissing, rt::mb::Exclamation);
        return {};
    }
    try {
        const QTreeWidgetItem *const item = addressedItem(ItemIndex);
        if (isIdField(Field))
            return ListViewWidget::tag(item);
        const int i = findField(rt::trim(Field).toUpper());
        if (i < 0) {
            if (designMode())
                rt::notifier().messageBox(QStringLiteral("O Campo Especificado (") + Field
                                              + QStringLiteral(") não foi encontrado!"),
                                          QStringLiteral("Atenção"), rt::mb::Exclamation);
            return {};
        }
        const int p = column(i).SubItemIndex;
        // A cell past the last header has no visible column to read.
        if (p + 1 > m_listView->headerCount())
            return {};
        const QString display = item->text(p);
        // The type comes from the slot at cell index p. Type 1 returns the shown text as a
        // currency, and types 0 and 2 return the text itself. Every other type returns the stored
        // sort key, not what is shown.
        switch (column(p).ColumnType) {
        case 1:
            return rt::Variant(displayToCurrency(display));
        case 0:
        case 2:
            return rt::Variant(display);
        default:
            return rt::Variant(item->data(p, ListViewWidget::SortKeyRole).toString());
        }
    } catch (const rt::Error &) {
        return {};
    }
}

void CListViewManager::SetColumnValue(const QString &Field, const rt::Variant &Value, int ItemIndex)
{
    ListViewWidget &lvw = control();
    if (lvw.count() == 0)
        return;
    if (ItemIndex < 0)
        ItemIndex = 0;
    if (ItemIndex > lvw.count()) {
        if (designMode())
            rt::messageBox(kItemMissing, rt::mb::Exclamation);
        return;
    }
    QTreeWidgetItem *const item = addressedItem(ItemIndex);
    if (isIdField(Field)) {
        ListViewWidget::setTag(item, Value);
        return;
    }
    const int i = findField(rt::trim(Field).toUpper());
    if (i < 0) {
        if (designMode())
            rt::messageBox(QStringLiteral("O Campo Referido não Foi encontrado!"),
                           rt::mb::Exclamation);
        return;
    }
    const int p = column(i).SubItemIndex;
    const ColumnDef &c = column(p);
    rt::Variant value = Value;
    // Null becomes 0 for amount columns and an empty string otherwise, before formatting.
    if (value.isNull())
        value = c.ColumnType == 1 ? rt::Variant(0) : rt::Variant(QString());
    const CellText cell = formatCell(c.ColumnType, c.DecimalPlaces, c.DefValuesList, value);
    // formatCell can refuse the value, and then the cell stays as it was.
    if (!cell.written)
        return;
    // Pads the row with sub-items up to the cell index so the writes below have a cell.
    if (ListViewWidget::subItemCount(item) < p) {
        for (int s = ListViewWidget::subItemCount(item); s < p; ++s)
            ListViewWidget::addSubItem(item);
    }
    item->setText(p, cell.display);
    item->setData(p, ListViewWidget::ValueRole, value.toString());
    // Text columns get an empty sort key; every other type stores the key formatCell produced.
    item->setData(p, ListViewWidget::SortKeyRole,
                  isTextColumn(c.ColumnType) ? QVariant() : QVariant(cell.sortKey));
    item->setData(p, ListViewWidget::SortValueRole, cell.sortValue);
}

int CListViewManager::AddNewItem(int ItemIndex)
{
    ListViewWidget &lvw = control();
    const SingleSelection single(lvw, m_multiSelect);
    // Sorting is switched off before the new row goes in.
    lvw.setSorted(false);
    const int subItems = int(m_columns.size()) - 1;

    if (ItemIndex > 0 && lvw.count() > 0) {
        // A real row goes in: the rows below keep their tags, checks, marks and colours.
        const int pos = qMin(ItemIndex, lvw.count());
        QTreeWidgetItem *const row = lvw.insertItem(pos);
        giveSubItems(row, subItems);
        lvw.setChecked(row, true);
        SetSelectedItem(pos);
        return pos;
    }

    QTreeWidgetItem *const row = lvw.addItem();
    giveSubItems(row, subItems);
    lvw.setSelectedItem(row);
    lvw.setChecked(row, true);
    // The bold mark moves from the previously clicked row to the new one.
    SetItemBold(m_lastItemClicked, false);
    m_lastItemClicked = row;
    SetItemBold(row, true);
    lvw.ensureItemVisible(row);
    return lvw.count(); // appended: the last row (a search for it would cost the whole list)
}

} // namespace listview
