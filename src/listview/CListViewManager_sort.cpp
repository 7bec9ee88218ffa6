#include "CListViewManager.h"

#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "widgets/ListViewWidget.h"

#include <limits>

using namespace widgets;

namespace listview {

namespace {

std::int16_t toInteger(std::int32_t value)
{
    if (value < std::numeric_limits<std::int16_t>::min()
        || value > std::numeric_limits<std::int16_t>::max())
        throw rt::Error(rt::ErrOverflow);
    return std::int16_t(value);
}

} // namespace

void CListViewManager::lvwColumnClick(int ColumnHeader, bool SetOrder, std::int32_t SortOrder)
{
    ListViewWidget &lvw = control();
    SetColumnHeaderCaptions();
    if (lvw.count() == 0)
        return;
    bool isNumber = false;
    int key = lvw.headerTag(ColumnHeader).toInt(&isNumber);
    if (!isNumber)
        throw rt::Error(rt::ErrTypeMismatch);
    // A value-list column sorts by the text it shows, not by its code.
    if (column(ColumnHeader - 1).ColumnType == 4)
        key = ColumnHeader - 1;
    m_sortOrder = SetOrder ? toInteger(1 - std::int32_t(m_sortOrder)) : toInteger(SortOrder);
    const bool descending = m_sortOrder != 0;
    // A sort-key column keeps its typed key on the cell of the column it sorts, so the
    // list sorts that cell; no header is needed for the key itself.
    const int cell = key >= 0 && key < m_columns.size() && m_columns.at(key).IsSortKey
        ? m_columns.at(key).SourceColumn
        : key;
    lvw.sortRows(cell, descending ? 1 : 0);
    lvw.setHeaderText(ColumnHeader,
                      column(ColumnHeader - 1).Caption
                          + (descending ? QStringLiteral(" (Des.)") : QStringLiteral(" (Asc.)")));
    lvw.ensureItemVisible(lvw.selectedItem());
}

void CListViewManager::OrderByField(const QString &FieldName, std::int32_t Order)
{
    const QString wanted = rt::trim(FieldName).toLower();
    for (qsizetype i = 0; i < m_fieldNames.size(); ++i) {
        if (rt::trim(m_fieldNames.at(i)).toLower() == wanted) {
            lvwColumnClick(int(i) + 1, false, Order);
            return;
        }
    }
    if (designMode())
        rt::messageBox(QStringLiteral("O Campo Indicado Não Existe Na Colecção"),
                       rt::mb::Exclamation);
}

} // namespace listview
