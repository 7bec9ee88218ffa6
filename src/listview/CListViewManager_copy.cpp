#include "CListViewManager.h"

#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "widgets/ListViewWidget.h"

using namespace widgets;

namespace listview {

namespace {

// A row's small icon, and its large one, where both lists have that image list.
void copyIcons(const ListViewWidget &source, const QTreeWidgetItem *from,
               ListViewWidget &destination, QTreeWidgetItem *to)
{
    if (source.hasSmallIcons() && destination.hasSmallIcons())
        destination.setSmallIcon(to, source.smallIcon(from));
    if (source.hasLargeIcons() && destination.hasLargeIcons())
        destination.setLargeIcon(to, source.largeIcon(from));
}

} // namespace

void CListViewManager::CloneMe(std::unique_ptr<CListViewManager> &classListViewManager,
                               ListViewWidget &DestinListView, bool CopyItems) const
{
    classListViewManager.reset();
    classListViewManager = std::make_unique<CListViewManager>();
    CListViewManager &clone = *classListViewManager;

    DestinListView.clearItems();
    DestinListView.clearHeaders();
    clone.setListView(&DestinListView);

    clone.setAllowSorting(m_allowSorting);
    clone.m_firstSql = m_firstSql;
    clone.m_firstValues = m_firstValues;
    // An id field never chosen stays unchosen, so the copy keeps reading record ids.
    if (m_idFieldSet)
        clone.setIdField(m_idField);
    else
        clone.m_idField = m_idField;
    clone.setMultiSelect(m_multiSelect);
    clone.setParentForm(m_parentForm);
    clone.setWithListViewEvents(m_withListViewEventsSet ? m_withListViewEvents : true);

    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        const ColumnDef &c = m_columns.at(i);
        if (c.IsSortKey || !c.InUse)
            continue;
        // A column without a field name of its own stays without one.
        const QString field = i < m_fieldNames.size() ? m_fieldNames.at(i) : QString();
        clone.AppendColumns(c.Caption, c.ColumnWidth, c.ColumnAlign, c.ColumnType, c.DecimalPlaces,
                            c.DefValuesList, field);
    }

    const ListViewWidget &source = control();
    if (!CopyItems || source.count() == 0)
        return;
    for (int r = 1; r <= source.count(); ++r) {
        const QTreeWidgetItem *const from = source.item(r);
        QTreeWidgetItem *const to = DestinListView.addItem();
        ListViewWidget::copyCells(from, to);
        copyIcons(source, from, DestinListView, to);
    }
    // Without a marked row here the copy starts on its first row.
    clone.SetSelectedItem(m_lastItemClicked ? source.indexOf(m_lastItemClicked) : 1);
}

bool CListViewManager::CopyItem(int ItemIndex, ListViewWidget &DestinListView, int ToPosition) const
{
    const ListViewWidget &source = control();
    if (ItemIndex > source.count()) {
        if (designMode())
            rt::messageBox(QStringLiteral("O Ítem indicado não existe na colecção!"),
                           rt::mb::Exclamation);
        return false;
    }
    if (ItemIndex <= 0) {
        if (designMode())
            rt::messageBox(QStringLiteral("As Coleções Começam em 1"), rt::mb::Critical);
        return false;
    }
    const QTreeWidgetItem *const from = source.item(ItemIndex);
    if (ToPosition > DestinListView.count() || ToPosition < 0)
        ToPosition = 0;
    // A real row goes in, so the rows below keep their own checks, marks and colours.
    QTreeWidgetItem *const to =
        ToPosition == 0 ? DestinListView.addItem() : DestinListView.insertItem(ToPosition);
    ListViewWidget::copyCells(from, to);
    ListViewWidget::setTag(to, ListViewWidget::tag(from));
    copyIcons(source, from, DestinListView, to);
    return true;
}

} // namespace listview
