#include "CListViewManager.h"

#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "widgets/ListViewWidget.h"

#include <cmath>
#include <optional>

using namespace widgets;

namespace listview {

namespace {

// A tag read as a record id: a whole number of 64 bits (record ids outgrow 32 bits),
// numbers rounded half to even, texts that read as a number. Anything else is no id.
std::optional<std::int64_t> tagId(const rt::Variant &tag)
{
    using T = rt::Variant::Type;
    if (tag.type() == T::Empty || tag.type() == T::Null || tag.type() == T::Bytes)
        return std::nullopt;
    if (tag.type() == T::String) {
        bool exact = false;
        const qlonglong id = rt::trim(tag.toString()).toLongLong(&exact);
        if (exact)
            return id;
    }
    try {
        const double rounded = std::nearbyint(tag.toDouble());
        if (!std::isfinite(rounded) || std::fabs(rounded) >= 9.2e18)
            return std::nullopt;
        return std::int64_t(rounded);
    } catch (const rt::Error &) {
        return std::nullopt;
    }
}

// Whether a tag holds the mark: texts exactly, no tag as the empty mark, a number when the
// mark reads as the same number.
bool tagIsMark(const rt::Variant &tag, const QString &mark)
{
    using T = rt::Variant::Type;
    switch (tag.type()) {
    case T::Empty:
        return mark.isEmpty();
    case T::String:
        return tag.toString() == mark;
    case T::Null:
    case T::Bytes:
        return false;
    default: {
        double number = 0;
        return rt::parseNumber(mark, &number) && tag.toDouble() == number;
    }
    }
}

} // namespace

void CListViewManager::removeRow(QTreeWidgetItem *row)
{
    ListViewWidget &lvw = control();
    ListViewWidget::clearSubItems(row);
    lvw.removeItem(lvw.indexOf(row));
}

void CListViewManager::selectAfterRemoval(int pos)
{
    ListViewWidget &lvw = control();
    if (lvw.count() == 0) {
        m_lastItemClicked = nullptr;
        return;
    }
    // One row is marked: the old mark goes before the new one is set.
    SetItemBold(m_lastItemClicked, false);
    lvw.setSelectedItem(lvw.item(qBound(1, pos, lvw.count())));
    QTreeWidgetItem *const selected = lvw.selectedItem();
    SetItemBold(selected, true);
    m_lastItemClicked = selected;
}

bool CListViewManager::RemoveItemIndex(int ItemIndex)
{
    ListViewWidget &lvw = control();
    if (lvw.count() == 0)
        return false;
    if (ItemIndex > lvw.count() || ItemIndex < 0) {
        if (designMode())
            rt::messageBox(QStringLiteral("O Ítem Seleccionado não Foi Encontrado!"),
                           rt::mb::Critical);
        return false;
    }
    QTreeWidgetItem *const row = ItemIndex == 0 ? lvw.selectedItem() : lvw.item(ItemIndex);
    if (!row)
        return false; // nothing selected: nothing to remove
    const int pos = lvw.indexOf(row);
    removeRow(row);
    selectAfterRemoval(pos);
    return true;
}

void CListViewManager::RemoveMarkedItems(const QString &MarkChar)
{
    ListViewWidget &lvw = control();
    if (lvw.count() == 0)
        return;
    QTreeWidgetItem *const selected = lvw.selectedItem();
    const int pos = selected ? lvw.indexOf(selected) : 1;
    if (selected) {
        SetItemBold(selected, false);
        lvw.setItemSelected(selected, false);
    }
    for (int r = lvw.count(); r >= 1; --r) {
        QTreeWidgetItem *const row = lvw.item(r);
        if (tagIsMark(ListViewWidget::tag(row), MarkChar))
            removeRow(row);
    }
    selectAfterRemoval(pos);
}

void CListViewManager::RemoveItemID(std::int64_t IdNumber)
{
    ListViewWidget &lvw = control();
    for (int r = 1; r <= lvw.count(); ++r) {
        QTreeWidgetItem *const row = lvw.item(r);
        const std::optional<std::int64_t> id = tagId(ListViewWidget::tag(row));
        if (id && *id == IdNumber) {
            removeRow(row);
            selectAfterRemoval(r);
            return;
        }
    }
}

} // namespace listview
