/*
 * Builds the column model behind the list view. Each displayed column has a slot in m_columns
 * whose SubItemIndex is its cell. Each non-text column also gets a hidden sort-key slot after the
 * displayed ones, and its header's tag points at that slot. m_fieldNames runs parallel to the
 * displayed columns, so a field's index is also its header number minus one. AssignFormats
 * compares its size against the slots, so it must come after AssignColumns.
 */
#include "CListViewManager.h"

#include "CellFormat.h"

#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "widgets/ListViewWidget.h"

using namespace widgets;

namespace listview {

namespace {

// Bounds-checked read: an index outside the list throws a subscript error instead of reading past
// it.
const rt::Variant &element(const QList<rt::Variant> &array, qsizetype i)
{
    if (i < 0 || i >= array.size())
        throw rt::Error(rt::ErrSubscript);
    return array.at(i);
}

} // namespace

// Caption of a hidden sort-key slot; header 3 with caption Valor gives "Tevra_ORD_3_Valor".
// AppendColumns rebuilds this caption to find a header's slot again.
QString CListViewManager::sortKeyCaption(int header, const QString &caption)
{
    return QStringLiteral("Tevra_ORD_") + QString::number(header) + QLatin1Char('_') + caption;
}

void CListViewManager::AssignColumns(const QList<rt::Variant> &aColumns)
{
    const qsizetype n = aColumns.size();
    // A count not divisible by 3 only shows a message and leaves the columns as they were.
    if (n % 3 != 0) {
        rt::messageBox(QStringLiteral("Erro Na Definição das Colunas"));
        return;
    }
    // Element 2 is the first column's alignment and must be 0. An empty list passes the check
    // above (0 is divisible by 3) and throws a subscript error here.
    if (element(aColumns, 2).toDouble() != 0) {
        rt::notifier().messageBox(
            QStringLiteral("A Primeira Coluna do ListView Tem Que Ser Alinhada à Esquerda!"),
            QStringLiteral("Atenção:"), rt::mb::Exclamation);
        return;
    }
    ListViewWidget &lvw = control();
    // Replaces every slot, which drops any sort-key slots added by an earlier AssignFormats; the
    // field names are kept.
    m_columns = QList<ColumnDef>(n / 3);
    lvw.clearHeaders();
    lvw.clearItems();
    for (qsizetype j = 0; j < n / 3; ++j) {
        const std::int32_t width = aColumns.at(3 * j + 1).toInt32();
        const std::int32_t align = aColumns.at(3 * j + 2).toInt32();
        const int header = lvw.addHeader(aColumns.at(3 * j).toString(), width, align);
        ColumnDef &c = m_columns[j];
        c = ColumnDef();
        c.Caption = aColumns.at(3 * j).toString();
        // addHeader returns a 1-based header number, so the cell index and the header tag are one
        // less; the third triple gives header 3 and cell 2.
        c.SubItemIndex = header - 1;
        c.SourceColumn = header - 1;
        c.ColumnWidth = width;
        c.ColumnAlign = align;
        c.InUse = true;
        lvw.setHeaderTag(header, c.SubItemIndex);
    }
}

void CListViewManager::AssignFormats(const QList<rt::Variant> &aFormats)
{
    // Once sort-key slots have been added, the slot count no longer matches, and a second call
    // only shows the message.
    if (aFormats.size() != 3 * m_columns.size()) {
        rt::messageBox(QStringLiteral("Erro Na Definição das Formatações!"), rt::mb::Critical);
        return;
    }
    ListViewWidget &lvw = control();
    const qsizetype slotCount = m_columns.size();
    for (qsizetype j = 0; j < slotCount; ++j) {
        const std::int32_t type = aFormats.at(3 * j).toInt32();
        // A type outside 0 to 5 keeps the column's previous type; decimal places and value list
        // are taken in every case.
        if (type >= 0 && type <= 5)
            m_columns[j].ColumnType = type;
        m_columns[j].DecimalPlaces = aFormats.at(3 * j + 1).toInt16();
        m_columns[j].DefValuesList = aFormats.at(3 * j + 2).toString();
    }
    // slotCount was taken before any append, so only the original displayed columns are visited.
    for (qsizetype j = 0; j < slotCount; ++j) {
        // Copied, not referenced, because the append below can reallocate m_columns.
        const ColumnDef shown = m_columns.at(j);
        if (isTextColumn(shown.ColumnType))
            continue;
        // Reuses the last slot when it is unused, otherwise appends one. With three columns where
        // column 2 is an amount, m_columns grows to four and header 2's tag becomes 3.
        if (m_columns.last().InUse)
            m_columns.append(ColumnDef());
        const int last = int(m_columns.size() - 1);
        lvw.setHeaderTag(int(j) + 1, last);
        ColumnDef &key = m_columns[last];
        key = ColumnDef();
        key.Caption = sortKeyCaption(int(j) + 1, shown.Caption);
        key.SourceColumn = shown.SubItemIndex;
        key.ColumnType = shown.ColumnType;
        key.DefValuesList = shown.DefValuesList;
        key.IsSortKey = true;
        key.InUse = true;
    }
}

void CListViewManager::AssignFields(const QList<rt::Variant> &aFields)
{
    QStringList names;
    for (const rt::Variant &f : aFields)
        names.append(f.toString());
    // Names are stored exactly as given; fieldIndex upper-cases them at each lookup.
    m_fieldNames = names;
}

void CListViewManager::AppendColumns(const QString &ColumnCaption, std::int32_t ColumnWidth,
                                     std::int32_t ColumnAlign, std::int32_t ColumnType,
                                     int DecimalPlaces, const QString &DefValuesList,
                                     const QString &FieldName)
{
    ListViewWidget &lvw = control();
    // Resets header texts from the first slots so the captions matched below agree with the model;
    // it throws if headers outnumber slots.
    SetColumnHeaderCaptions();

    QList<ColumnDef> shown;
    QList<ColumnDef> keys;
    // Unused slots, such as the default one the manager starts with, are dropped here. Displayed
    // columns keep their order and the sort keys follow them.
    for (const ColumnDef &c : std::as_const(m_columns)) {
        if (c.InUse)
            (c.IsSortKey ? keys : shown).append(c);
    }
    // One field name per displayed column, empty where a column has none, so that the
    // later columns keep their own fields.
    m_fieldNames.resize(shown.size());
    m_fieldNames.append(FieldName);

    ColumnDef c;
    c.InUse = true;
    c.Caption = ColumnCaption;
    c.SubItemIndex = int(shown.size());
    c.SourceColumn = c.SubItemIndex;
    c.ColumnType = ColumnType;
    c.DefValuesList = DefValuesList;
    c.DecimalPlaces = DecimalPlaces;
    c.ColumnWidth = ColumnWidth;
    c.ColumnAlign = ColumnAlign;
    c.FieldName = FieldName;
    shown.append(c);
    if (!isTextColumn(ColumnType)) {
        ColumnDef key = c;
        key.IsSortKey = true;
        // headerCount()+1 is the number the new header will get, since addHeader runs afterwards.
        key.Caption = sortKeyCaption(lvw.headerCount() + 1, ColumnCaption);
        key.SubItemIndex = 0;
        key.ColumnWidth = 0;
        keys.append(key);
    }
    lvw.addHeader(ColumnCaption, ColumnWidth, ColumnAlign);
    m_columns = shown + keys;

    // Every header first points at its own cell, then the next loop retargets each header that has
    // a sort-key slot. Nome (text), Valor (amount) and then Data (date) end as [Nome, Valor, Data,
    // Tevra_ORD_2_Valor, Tevra_ORD_3_Data] with header tags 0, 3, 4.
    for (int h = 1; h <= lvw.headerCount(); ++h)
        lvw.setHeaderTag(h, h - 1);
    for (int h = 1; h <= lvw.headerCount(); ++h) {
        const QString caption = sortKeyCaption(h, lvw.headerText(h));
        for (qsizetype k = 0; k < m_columns.size(); ++k) {
            if (m_columns.at(k).Caption == caption)
                lvw.setHeaderTag(h, int(k));
        }
    }
}

void CListViewManager::SetColumnHeaderCaptions()
{
    ListViewWidget &lvw = control();
    for (int h = 1; h <= lvw.headerCount(); ++h) {
        if (h > m_columns.size())
            throw rt::Error(rt::ErrSubscript);
        lvw.setHeaderText(h, m_columns.at(h - 1).Caption);
    }
}

int CListViewManager::fieldIndex(const QStringList &names, const QString &key)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Only the stored name is upper-cased, so callers must pass an upper-cased key. The first
        // match wins.
        if (names.at(i).toUpper() == key)
            return int(i);
    }
    return -1;
}

int CListViewManager::findField(const QString &key) const
{
    return fieldIndex(m_fieldNames, key);
}

int CListViewManager::displayedCount() const
{
    int n = 0;
    for (const ColumnDef &c : m_columns)
        n += c.InUse && !c.IsSortKey ? 1 : 0;
    return n;
}

void CListViewManager::SetColumnOrder(const QString &FieldName, int NewPos)
{
    ListViewWidget &lvw = control();
    const int i = findField(rt::trim(FieldName.toUpper()));
    if (i < 0) {
        if (designMode())
            rt::messageBox(QStringLiteral("O Campo Especificado Não Foi Encontrado!"),
                           rt::mb::Critical);
        return;
    }
    // NewPos above 0 moves the header there, and -1 returns it to its own cell's position. Any
    // other value moves nothing but still repaints.
    if (NewPos > 0)
        lvw.setHeaderPosition(i + 1, NewPos);
    else if (NewPos == -1)
        lvw.setHeaderPosition(i + 1, column(i).SubItemIndex + 1);
    SetItemBold(lvw.selectedItem(), true);
    lvw.viewport()->update();
}

void CListViewManager::SetColumnVisible(const QString &FieldName, bool Value)
{
    ListViewWidget &lvw = control();
    const int i = findField(FieldName.toUpper());
    if (i < 0) {
        if (designMode())
            rt::messageBox(QStringLiteral("O Campo Especificado nã Foi Encontrado!"),
                           rt::mb::Critical);
        return;
    }
    // Width 0 hides the column; showing it restores the width recorded in its slot.
    lvw.setHeaderWidth(i + 1, Value ? column(i).ColumnWidth : 0);
    lvw.viewport()->update();
}

} // namespace listview
