/*
 * Fills the list view from database queries. Load chooses the query, runs it once through
 * openQuery and passes each row to FillItemFromRecord. That method adds or refills one item,
 * writing cell i from field i of m_fieldNames and each sort key's data into its source cell.
 * AddItem and UpdateSelectedItem use the same filling for one row and then move the bold mark.
 * Amounts are converted through a CurrencyRates built on the same connection.
 */
#include "CListViewManager.h"

#include "CellFormat.h"
#include "CurrencyRates.h"
#include "SingleSelection.h"

#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "util/EDiv.h"
#include "util/ModDiversos.h"
#include "widgets/ListViewWidget.h"

using namespace util;
using namespace widgets;

namespace listview {

namespace {

// Runs a query once, with its values bound to the "?" marks in order.
std::unique_ptr<ado::Recordset> openQuery(ado::Connection &connection, const QString &sql,
                                          const QList<rt::Variant> &values)
{
    // Each value becomes an unnamed input parameter of empty type, in list order, so the values
    // must match the query's markers one for one.
    ado::Command command;
    command.setActiveConnection(&connection);
    command.setCommandType(ado::adCmdText);
    command.setCommandText(sql);
    for (const rt::Variant &v : values)
        command.Parameters().append(
            ado::Command::CreateParameter(QString(), ado::adEmpty, ado::adParamInput, 0, v));
    return command.Execute();
}

} // namespace

bool CListViewManager::Load(ado::Connection &connConnection, const QString &strSqlStatement,
                            bool blnKeepPosition)
{
    // With an empty value list, a query given here replaces the values stored with the previous
    // query.
    return Load(connConnection, strSqlStatement, {}, blnKeepPosition);
}

bool CListViewManager::Load(ado::Connection &connConnection, const QString &strSqlStatement,
                            const QList<rt::Variant> &values, bool blnKeepPosition)
{
    // A stop request belongs to one load: one left over would end this one after a row.
    m_cancel = false;
    try {
        ListViewWidget &lvw = control();
        // The row to return to is the selected one, else the last clicked, else row 1; only
        // blnKeepPosition uses it.
        int position = 1;
        if (lvw.count() > 0) {
            if (const QTreeWidgetItem *const selected = lvw.selectedItem())
                position = lvw.indexOf(selected);
            else if (m_lastItemClicked)
                position = lvw.indexOf(m_lastItemClicked);
        }
        // The list is emptied before a query is chosen, so a call with no query at all still
        // leaves it empty.
        lvw.clearItems();
        lvw.setSorted(false);

        QString query = rt::trim(strSqlStatement);
        QList<rt::Variant> bound = values;
        // A given query becomes LastSQL, and also FirstSQL while that is blank, each with its
        // values. An empty query reuses LastSQL, then FirstSQL, each with its own stored values.
        if (!query.isEmpty()) {
            m_lastSql = query;
            m_lastValues = values;
            if (rt::trim(m_firstSql).isEmpty()) {
                m_firstSql = query;
                m_firstValues = values;
            }
        } else if (!m_lastSql.isEmpty()) {
            query = m_lastSql;
            bound = m_lastValues;
        } else {
            query = m_firstSql;
            bound = m_firstValues;
        }
        if (rt::trim(query).isEmpty())
            return true;

        // The rows are read whole: their count comes with them, the query runs once.
        const std::unique_ptr<ado::Recordset> rs = openQuery(connConnection, query, bound);
        // RecordCount is raised only for an open recordset, counting the rows already fetched.
        if (rs->State() != 0)
            emit RecordCount(int(rs->table().rows.size()));
        CurrencyRates rates(connConnection);
        int loaded = 0;
        while (!rs->Eof()) {
            FillItemFromRecord(*rs, false, rates);
            // Cancel is checked after the row is filled. If a handler sets it during
            // ActualRecord(3), row 4 is still added, then the loop stops without raising
            // ActualRecord(4).
            if (m_cancel)
                break;
            rs->MoveNext();
            ++loaded;
            emit ActualRecord(loaded);
        }
        rs->Close();

        // The kept position is clamped to the new count: position 7 with 5 rows selects row 5.
        if (blnKeepPosition && lvw.count() > 0) {
            lvw.setItemSelected(lvw.selectedItem(), false);
            lvw.setSelectedItem(lvw.item(qMin(position, lvw.count())));
        }
        if (lvw.count() > 0) {
            // A filled list always has a current row: the first one unless kept elsewhere.
            if (!lvw.selectedItem())
                lvw.setSelectedItem(lvw.item(1));
            SetItemBold(lvw.selectedItem(), true);
            m_lastItemClicked = lvw.selectedItem();
        } else {
            m_lastItemClicked = nullptr;
        }
        SetColumnHeaderCaptions();
    } catch (const rt::Error &e) {
        // Rows already added stay. The message is the error number, a dash and the description.
        rt::messageBox(QString::number(e.number()) + QStringLiteral(" - ") + e.description(),
                       rt::mb::Critical);
        m_cancel = false;
        return false;
    }
    m_cancel = false;
    return true;
}

void CListViewManager::FillItemFromRecord(ado::Recordset &rs, bool blnUpdate, CurrencyRates &rates)
{
    // Until setIdField is called, every fill sets the id field to NumRegisto, so record ids reach
    // the tags.
    if (!m_idFieldSet)
        m_idField = QStringLiteral("NumRegisto");
    // A recordset with no rows adds or changes nothing.
    if (rs.Bof() && rs.Eof())
        return;
    ListViewWidget &lvw = control();
    QTreeWidgetItem *item = nullptr;
    if (blnUpdate) {
        item = lvw.selectedItem();
        if (!item)
            return;
    } else {
        item = lvw.addItem();
        // New rows start checked and become the last clicked item; selection and bold mark are
        // left to the caller.
        lvw.setChecked(item, true);
        m_lastItemClicked = item;
    }
    giveSubItems(item, int(m_columns.size()) - 1);
    // Each cell on its own: a value that cannot be read or converted leaves its cell as it
    // was and the others are still filled.
    if (!m_idField.isEmpty()) {
        // A missing or unreadable id field leaves the tag unset and the row is still filled.
        try {
            ListViewWidget::setTag(item, rs.Fields(m_idField).Value());
        } catch (const rt::Error &) {
        }
    }
    const EDiv &e = cellEDiv();
    // Only columns that have both a displayed slot and a field name are filled, matched by
    // position.
    const int shown = qMin(displayedCount(), int(m_fieldNames.size()));
    for (int i = 0; i < shown; ++i) {
        const ColumnDef &c = m_columns.at(i);
        try {
            rt::Variant v = rs.Fields(m_fieldNames.at(i)).Value();
            if (v.isNull())
                v = c.ColumnType == 1 ? rt::Variant(0) : rt::Variant(QString());
            QString display;
            switch (c.ColumnType) {
            case 1: {
                rt::Currency amount = v.toCurrency();
                // On amount columns, a non-empty value list is passed to the rates to convert the
                // amount before formatting with the column's decimal places.
                if (!c.DefValuesList.isEmpty())
                    amount = rates.convert(amount, c.DefValuesList);
                display = e.FDNum(amount, std::int16_t(c.DecimalPlaces));
                break;
            }
            case 3:
                display = e.GData(v.toString());
                break;
            case 4:
                display = e.eselChave(v.toString(), c.DefValuesList);
                break;
            case 5:
                display = FormatLocalTime(v.toString()).toString();
                break;
            default:
                display = v.toString();
                break;
            }
            item->setText(i, display);
            item->setData(i, ListViewWidget::ValueRole, v.toString());
        } catch (const rt::Error &) {
        }
    }
    // Each sort-key slot re-reads its source column's field and stores its data on that displayed
    // cell, not at the slot's index.
    for (const ColumnDef &k : std::as_const(m_columns)) {
        if (!k.IsSortKey || !k.InUse || k.SourceColumn >= shown)
            continue;
        const int cell = k.SourceColumn;
        rt::Variant v;
        try {
            v = rs.Fields(m_fieldNames.at(cell)).Value();
        } catch (const rt::Error &) {
            continue;
        }
        if (v.isNull())
            v = rt::Variant(QString());
        QString key = v.toString();
        // If the amount cannot be turned into a sort key, the raw text is only padded to 20
        // characters instead.
        if (k.ColumnType == 1) {
            try {
                key = amountSortKey(v);
            } catch (const rt::Error &) {
                key = cellEDiv().Zerar(key, 20); // left unconverted, only padded
            }
        }
        item->setData(cell, ListViewWidget::SortKeyRole, key);
        item->setData(cell, ListViewWidget::SortValueRole,
                      typedSortValue(k.ColumnType, v, item->text(cell)));
    }
}

void CListViewManager::AddItem(ado::Connection &connActiva, const QString &strSQL,
                               const QList<rt::Variant> &values)
{
    ListViewWidget &lvw = control();
    // The mark comes off the old row first, because FillItemFromRecord makes the new row the last
    // clicked.
    if (m_lastItemClicked)
        SetItemBold(m_lastItemClicked, false);
    {
        // The block closes and releases the recordset before the list is touched again.
        const std::unique_ptr<ado::Recordset> rs = openQuery(connActiva, strSQL, values);
        CurrencyRates rates(connActiva);
        FillItemFromRecord(*rs, false, rates);
        rs->Close();
    }
    // If the query returns no row, nothing is added and the previously clicked row is selected and
    // marked again.
    if (lvw.count() > 0) {
        if (m_lastItemClicked) {
            const SingleSelection single(lvw, m_multiSelect);
            lvw.setSelectedItem(m_lastItemClicked);
            lvw.keepSorted();
            lvw.ensureItemVisible(m_lastItemClicked);
            SetItemBold(m_lastItemClicked, true);
        }
    } else {
        m_lastItemClicked = nullptr;
    }
    // The new row has just been selected, so both arguments normally name it; an empty list gives
    // null for both.
    emit ListItemClick(m_lastItemClicked, lvw.selectedItem());
}

void CListViewManager::UpdateSelectedItem(ado::Connection &connActiva, const QString &strSQL,
                                          const QList<rt::Variant> &values)
{
    ListViewWidget &lvw = control();
    {
        const std::unique_ptr<ado::Recordset> rs = openQuery(connActiva, strSQL, values);
        CurrencyRates rates(connActiva);
        FillItemFromRecord(*rs, true, rates);
        rs->Close();
    }
    if (lvw.headerCount() > 0) {
        QTreeWidgetItem *const selected = lvw.selectedItem();
        // One row is marked: the mark leaves the row that had it.
        if (m_lastItemClicked != selected)
            SetItemBold(m_lastItemClicked, false);
        SetItemBold(selected, true);
        m_lastItemClicked = selected;
        lvw.keepSorted();
    } else {
        m_lastItemClicked = nullptr;
    }
}

} // namespace listview
