/*
 * Implements ListViewWidget on top of QTreeWidget, keeping the program's 1-based numbering and
 * storing the extra state in item data roles. The header item holds each header's tag, width in
 * twips and alignment. Column 0 of each row holds its tag, check flag, sub-item count and icon
 * indexes. A private delegate aligns cells as their headers say and draws grid lines, and a
 * private row type sorts through compareSortValues. Counters around mouse and key handling let
 * onItemChanged tell a user's check-box click from a change made by code.
 */
#include "ListViewWidget.h"

#include "runtime/RtError.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <memory>

namespace widgets {

namespace {

// Alignment codes 1 and 2 give right and centre; every other value, 0 included, aligns left, and
// each case centres vertically.
Qt::Alignment toQtAlignment(int alignment)
{
    switch (alignment) {
    case 1:
        return Qt::AlignRight | Qt::AlignVCenter;
    case 2:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Aligns each cell as its header says and draws the grid lines when they are on.
class CellDelegate final : public QStyledItemDelegate
{
public:
    explicit CellDelegate(ListViewWidget *owner)
        : QStyledItemDelegate(owner)
        , m_owner(owner)
    {
    }

    // The normal cell is painted first, then one line along its bottom edge and one along its
    // right edge, so neighbouring cells together form a grid. The painter is saved and restored so
    // that later cells are not drawn with this pen.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (!m_owner->gridLines())
            return;
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The header number is the column plus one, so column 0 reads header 1. A column with no
        // header of its own, such as column 0 before any header is added, keeps the style's
        // alignment.
        if (index.column() < m_owner->headerCount())
            option->displayAlignment = toQtAlignment(m_owner->headerAlignment(index.column() + 1));
    }

private:
    ListViewWidget *m_owner;
};

// A row that sorts by its cells' typed keys.
class ListViewItem final : public QTreeWidgetItem
{
public:
    ListViewItem()
        : QTreeWidgetItem(UserType)
    {
    }

    bool operator<(const QTreeWidgetItem &other) const override
    {
        // A row that is not in a ListViewWidget has no sort key or collator, so it falls back to
        // plain text order of column 0.
        const auto *const list = qobject_cast<const ListViewWidget *>(treeWidget());
        const int column = list ? list->sortKey() : 0;
        if (!list)
            return text(column) < other.text(column);
        // This defines ascending order only; sortItems derives the descending order from the same
        // less-than.
        return list->compareSortValues(sortValue(*this, column), sortValue(other, column)) < 0;
    }

private:
    static QVariant sortValue(const QTreeWidgetItem &item, int column)
    {
        // A cell with a typed sort value uses it; any other cell sorts by its displayed text,
        // which compareSortValues then treats as text.
        const QVariant v = item.data(column, ListViewWidget::SortValueRole);
        return v.isValid() ? v : QVariant(item.text(column));
    }
};

} // namespace

ListViewWidget::ListViewWidget(QWidget *parent)
    : QTreeWidget(parent)
{
    // Column 0 exists from the start with an empty caption, so rows have somewhere to put their
    // text before any header is added; addHeader takes it over as header 1.
    setColumnCount(1);
    setHeaderLabels({QString()});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    // Qt's click-to-sort stays off: the order is kept only through setSorted, sortRows and
    // keepSorted, and header clicks are merely reported.
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    setItemDelegate(new CellDelegate(this));
    // Texts sort without regard to case, as SortValueRole promises.
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    connect(this, &QTreeWidget::itemChanged, this, &ListViewWidget::onItemChanged);
    // Header clicks are reported 1-based, so the first column arrives as 1.
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int logical) { emit columnClick(logical + 1); });
}

ListViewWidget::~ListViewWidget() = default;

void ListViewWidget::raiseIndexOutOfBounds()
{
    constexpr int kErrIndexOutOfBounds = 35600;
    throw rt::Error(kErrIndexOutOfBounds, QStringLiteral("Index out of bounds"));
}

// Converts a 1-based header number to its Qt column and raises the index error for 0, for
// negatives and for numbers past headerCount. For example, with 3 headers, header 3 is column 2
// and header 4 throws.
int ListViewWidget::column(int headerIndex) const
{
    if (headerIndex < 1 || headerIndex > m_headerCount)
        raiseIndexOutOfBounds();
    return headerIndex - 1;
}

int ListViewWidget::addHeader(const QString &caption, int widthTwips, int alignment)
{
    // The first header takes over column 0, which already exists, so the column count grows only
    // from the second header on: adding a third header to 2 sets 3 columns.
    if (m_headerCount > 0)
        setColumnCount(m_headerCount + 1);
    const int col = m_headerCount++;
    QTreeWidgetItem *h = headerItem();
    h->setText(col, caption);
    // A new header starts with no tag.
    h->setData(col, HeaderTagRole, QVariant());
    h->setData(col, HeaderAlignRole, alignment);
    h->setTextAlignment(col, toQtAlignment(alignment));
    // This uses the incremented count, so column() accepts it as the number of the header just
    // added. A width of 0 or less hides the new column.
    setHeaderWidth(m_headerCount, widthTwips);
    return m_headerCount;
}

void ListViewWidget::removeLastHeader()
{
    if (m_headerCount == 0)
        return;
    // Qt's last column cannot simply be dropped, so the single remaining column 0 is reset to the
    // blank, visible state the constructor gives it, and rows keep their text column.
    if (m_headerCount > 1) {
        setColumnCount(m_headerCount - 1);
    } else {
        QTreeWidgetItem *h = headerItem();
        h->setText(0, QString());
        for (const int role : {HeaderTagRole, HeaderWidthRole, HeaderAlignRole})
            h->setData(0, role, QVariant());
        // A header of width 0 had hidden the column; column 0 must show again for the rows' own
        // text.
        setColumnHidden(0, false);
    }
    --m_headerCount;
}

void ListViewWidget::clearHeaders()
{
    // Removing from the end means the one-column reset runs last, leaving the list as the
    // constructor made it.
    while (m_headerCount > 0)
        removeLastHeader();
}

QString ListViewWidget::headerText(int index) const
{
    return headerItem()->text(column(index));
}

void ListViewWidget::setHeaderText(int index, const QString &text)
{
    headerItem()->setText(column(index), text);
}

QVariant ListViewWidget::headerTag(int index) const
{
    return headerItem()->data(column(index), HeaderTagRole);
}

void ListViewWidget::setHeaderTag(int index, const QVariant &tag)
{
    headerItem()->setData(column(index), HeaderTagRole, tag);
}

int ListViewWidget::headerWidth(int index) const
{
    return headerItem()->data(column(index), HeaderWidthRole).toInt();
}

void ListViewWidget::setHeaderWidth(int index, int widthTwips)
{
    const int col = column(index);
    // The width is stored in twips, so headerWidth returns exactly what was set rather than a
    // value rounded through pixels.
    headerItem()->setData(col, HeaderWidthRole, widthTwips);
    // A header of no width is hidden: the view keeps a minimum section size otherwise.
    setColumnHidden(col, widthTwips <= 0);
    // The conversion to pixels rounds down but never gives less than 1 pixel, so a positive width
    // narrower than one pixel's worth of twips still shows.
    if (widthTwips > 0)
        setColumnWidth(col, qMax(1, widthTwips / kTwipsPerPixel));
}

int ListViewWidget::headerAlignment(int index) const
{
    return headerItem()->data(column(index), HeaderAlignRole).toInt();
}

int ListViewWidget::headerPosition(int index) const
{
    // Qt's visual index is 0-based, so the header shown first reports 1. Once the user has dragged
    // columns, this differs from the header number.
    return header()->visualIndex(column(index)) + 1;
}

void ListViewWidget::setHeaderPosition(int index, int position)
{
    const int col = column(index);
    // The target position is checked separately from the header number, though both are limited by
    // headerCount.
    if (position < 1 || position > m_headerCount)
        raiseIndexOutOfBounds();
    // moveSection works on visual positions, so the header's current visual place is looked up
    // first.
    header()->moveSection(header()->visualIndex(col), position - 1);
}

QTreeWidgetItem *ListViewWidget::item(int index) const
{
    // Numbers of 0 or less give null, and topLevelItem gives null past the end, so out-of-range
    // numbers yield null rather than the index error.
    return index >= 1 ? topLevelItem(index - 1) : nullptr;
}

int ListViewWidget::indexOf(const QTreeWidgetItem *item) const
{
    // A null item, or one that is not a top-level row of this list (index -1), gives 0, a number
    // that no row has.
    return item ? indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) + 1 : 0;
}

QTreeWidgetItem *ListViewWidget::addItem(const QString &text)
{
    // Appending is inserting at count + 1, so a list of 3 rows gets row 4.
    return insertItem(count() + 1, text);
}

QTreeWidgetItem *ListViewWidget::insertItem(int index, const QString &text)
{
    auto item = std::make_unique<ListViewItem>();
    item->setText(0, text);
    // New rows start unchecked and with no sub-items, so isChecked and subItemCount read defined
    // values.
    item->setData(0, CheckedRole, false);
    item->setData(0, SubItemCountRole, 0);
    QTreeWidgetItem *const raw = item.get();
    // Numbers are clamped: 0 or less inserts at the top, and anything past count + 1 goes at the
    // end. The tree takes ownership, and the raw pointer is kept for the return value.
    insertTopLevelItem(qBound(0, index - 1, count()), item.release()); // the tree owns it
    // The row's check box is shown or left off to match the current checkboxes setting.
    applyCheckState(raw);
    return raw;
}

void ListViewWidget::removeItem(int index)
{
    // Numbers outside 1..count are ignored; the taken row is held by the unique_ptr and deleted
    // when the statement ends.
    if (index >= 1 && index <= count())
        const std::unique_ptr<QTreeWidgetItem> gone(takeTopLevelItem(index - 1));
}

void ListViewWidget::clearItems()
{
    // clear() removes the rows and the selection; the header item and its settings stay.
    clear();
}

QTreeWidgetItem *ListViewWidget::selectedItem() const
{
    // The current item wins when it is selected; otherwise selectedItems, which need not come in
    // row order, is scanned for the lowest row number. An empty selection gives null.
    QTreeWidgetItem *const current = currentItem();
    if (current && current->isSelected())
        return current;
    QTreeWidgetItem *first = nullptr;
    int firstIndex = 0;
    for (QTreeWidgetItem *const s : selectedItems()) {
        const int i = indexOf(s);
        if (!first || i < firstIndex) {
            first = s;
            firstIndex = i;
        }
    }
    return first;
}

void ListViewWidget::setSelectedItem(QTreeWidgetItem *item)
{
    // Clearing both the selection and the current item makes selectedItem return null afterwards.
    if (!item) {
        clearSelection();
        setCurrentItem(nullptr);
        return;
    }
    // A multi-selecting list adds the item to its selection.
    const auto command =
        multiSelect() ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect;
    // Rows selects the whole row, and the item becomes current, so selectedItem returns it first.
    setCurrentItem(item, 0, command | QItemSelectionModel::Rows);
}

void ListViewWidget::setItemSelected(QTreeWidgetItem *item, bool selected)
{
    if (item)
        item->setSelected(selected);
}

void ListViewWidget::ensureItemVisible(QTreeWidgetItem *item)
{
    if (item)
        scrollToItem(item);
}

int ListViewWidget::subItemCount(const QTreeWidgetItem *item)
{
    // The count is kept in column 0's data because all rows share the tree's columns, so Qt's
    // column count says nothing about one row.
    return item->data(0, SubItemCountRole).toInt();
}

void ListViewWidget::addSubItem(QTreeWidgetItem *item, const QString &text)
{
    // Sub-item n lives in Qt column n: with 2 sub-items, the next text goes in column 3 and the
    // count becomes 3.
    const int n = subItemCount(item) + 1;
    item->setText(n, text);
    item->setData(0, SubItemCountRole, n);
}

void ListViewWidget::clearSubItems(QTreeWidgetItem *item)
{
    const int n = subItemCount(item);
    // Only columns 1..n are cleared, of their text, value, keys, font and colour; column 0 keeps
    // the item's own text and state.
    for (int c = 1; c <= n; ++c)
        for (const int role : {int(Qt::DisplayRole), int(ValueRole), int(SortKeyRole),
                               int(SortValueRole), int(Qt::FontRole), int(Qt::ForegroundRole)})
            item->setData(c, role, QVariant());
    item->setData(0, SubItemCountRole, 0);
}

void ListViewWidget::copyCells(const QTreeWidgetItem *from, QTreeWidgetItem *to)
{
    // The target's old sub-items are cleared first so that none beyond the source's count survive.
    // The loop starts at 0 so the item's own text is copied too, while column 0's tag, check flag
    // and icons are left alone.
    clearSubItems(to);
    const int n = subItemCount(from);
    for (int c = 0; c <= n; ++c) {
        for (const int role :
             {int(Qt::DisplayRole), int(ValueRole), int(SortKeyRole), int(SortValueRole)})
            to->setData(c, role, from->data(c, role));
    }
    // The count is set last because clearSubItems zeroed it.
    to->setData(0, SubItemCountRole, n);
}

rt::Variant ListViewWidget::tag(const QTreeWidgetItem *item)
{
    // A row without a tag gives an empty rt::Variant instead of converting an invalid QVariant.
    const QVariant v = item->data(0, TagRole);
    return v.isValid() ? v.value<rt::Variant>() : rt::Variant();
}

void ListViewWidget::setTag(QTreeWidgetItem *item, const rt::Variant &tag)
{
    item->setData(0, TagRole, QVariant::fromValue(tag));
}

bool ListViewWidget::isBold(const QTreeWidgetItem *item, int column)
{
    return item->font(column).bold();
}

void ListViewWidget::setBold(QTreeWidgetItem *item, int column, bool bold)
{
    QFont f = item->font(column);
    f.setBold(bold);
    item->setFont(column, f);
}

int ListViewWidget::foreColor(const QTreeWidgetItem *item, int column)
{
    const QColor c = item->foreground(column).color();
    // Packs red into bits 0–7, green into 8–15 and blue into 16–23, so pure blue (0, 0, 255)
    // becomes 0xFF0000.
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

void ListViewWidget::setForeColor(QTreeWidgetItem *item, int column, int color)
{
    // Unpacks the same layout and ignores any bits above the third byte, so 0x0000FF gives pure
    // red.
    item->setForeground(column, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
}

bool ListViewWidget::isChecked(const QTreeWidgetItem *item) const
{
    // Reads the stored flag, not Qt's check state, so the value survives while check boxes are
    // off.
    return item->data(0, CheckedRole).toBool();
}

void ListViewWidget::setChecked(QTreeWidgetItem *item, bool checked)
{
    // The flag is stored before the box is updated. If applyCheckState's itemChanged arrives
    // during user input, onItemChanged then finds nothing new and emits no itemCheck.
    item->setData(0, CheckedRole, checked);
    applyCheckState(item);
}

void ListViewWidget::setCheckboxes(bool on)
{
    m_checkboxes = on;
    // Only the boxes are added or removed; the stored flags are untouched, so turning the boxes
    // back on restores each row's state.
    for (int i = 0; i < topLevelItemCount(); ++i)
        applyCheckState(topLevelItem(i));
}

void ListViewWidget::applyCheckState(QTreeWidgetItem *item)
{
    if (m_checkboxes) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, isChecked(item) ? Qt::Checked : Qt::Unchecked);
    } else {
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        // The check-state data is removed rather than set to Unchecked, because Qt still draws a
        // box for any check state.
        item->setData(0, Qt::CheckStateRole, QVariant());
    }
}

bool ListViewWidget::multiSelect() const
{
    // Only ExtendedSelection counts as multi-select.
    return selectionMode() == QAbstractItemView::ExtendedSelection;
}

void ListViewWidget::setMultiSelect(bool on)
{
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection
                        : QAbstractItemView::SingleSelection);
}

void ListViewWidget::setSorted(bool on)
{
    m_sorted = on;
    keepSorted();
}

void ListViewWidget::sortRows(int column, int order)
{
    m_sortKey = column;
    // Any nonzero order is taken as 1, descending.
    m_sortOrder = order == 0 ? 0 : 1;
    m_sorted = true;
    keepSorted();
}

void ListViewWidget::keepSorted()
{
    // Sorting runs only while Sorted is on, with at least two rows and a key naming an existing Qt
    // column. A key of 5 in a 3-column list leaves the rows as they are.
    if (m_sorted && count() > 1 && m_sortKey >= 0 && m_sortKey < columnCount())
        sortItems(m_sortKey, m_sortOrder == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

int ListViewWidget::compareSortValues(const QVariant &a, const QVariant &b) const
{
    // Only a qlonglong counts as a number; an int or double sort value is compared as text.
    const bool aNumber = a.typeId() == QMetaType::LongLong;
    const bool bNumber = b.typeId() == QMetaType::LongLong;
    if (aNumber && bNumber) {
        const qlonglong x = a.toLongLong();
        const qlonglong y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (aNumber != bNumber)
        return aNumber ? -1 : 1;
    // Texts go through the case-insensitive collator, so "apple" and "Apple" compare equal.
    return m_collator.compare(a.toString(), b.toString());
}

void ListViewWidget::setGridLines(bool on)
{
    m_gridLines = on;
    // A repaint is enough, because the delegate reads gridLines each time it paints.
    viewport()->update();
}

void ListViewWidget::setReportView()
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection stays visible while the list has no focus.
    QPalette p = palette();
    // The active highlight colours are copied into the inactive group, which Qt uses while the
    // list has no focus.
    p.setColor(QPalette::Inactive, QPalette::Highlight,
               p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

bool ListViewWidget::allowColumnReorder() const
{
    return header()->sectionsMovable();
}

void ListViewWidget::setAllowColumnReorder(bool on)
{
    header()->setSectionsMovable(on);
}

void ListViewWidget::setSmallIcons(const QList<QIcon> &icons)
{
    // Rows already shown keep their icons until setSmallIcon or setIconView refreshes them.
    m_smallIcons = icons;
}

int ListViewWidget::smallIcon(const QTreeWidgetItem *item) const
{
    return item->data(0, SmallIconRole).toInt();
}

void ListViewWidget::setSmallIcon(QTreeWidgetItem *item, int index)
{
    item->setData(0, SmallIconRole, index);
    // The index is stored either way; showIcon decides from the current view whether it is the
    // icon shown.
    showIcon(item);
}

void ListViewWidget::setLargeIcons(const QList<QIcon> &icons)
{
    m_largeIcons = icons;
}

int ListViewWidget::largeIcon(const QTreeWidgetItem *item) const
{
    return item->data(0, LargeIconRole).toInt();
}

void ListViewWidget::setLargeIcon(QTreeWidgetItem *item, int index)
{
    item->setData(0, LargeIconRole, index);
    showIcon(item);
}

void ListViewWidget::setIconView(bool on)
{
    m_iconView = on;
    // Off, the style's own size for the rows' icons comes back.
    const int large = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
    setIconSize(on ? QSize(large, large) : QSize());
    // Every row is refreshed, because the view decides which list and index each row shows.
    for (int r = 1; r <= count(); ++r)
        showIcon(item(r));
}

void ListViewWidget::showIcon(QTreeWidgetItem *item) const
{
    const QList<QIcon> &icons = m_iconView ? m_largeIcons : m_smallIcons;
    const int index = m_iconView ? largeIcon(item) : smallIcon(item);
    // An index of 0, or one past the end of the list, shows no icon: with two icons, index 3
    // clears the row's icon.
    item->setIcon(0, index >= 1 && index <= icons.size() ? icons.at(index - 1) : QIcon());
}

void ListViewWidget::mousePressEvent(QMouseEvent *event)
{
    // The counter is raised while Qt handles the event, so check-box changes it causes are
    // reported by onItemChanged. A counter rather than a flag keeps nested handling correct.
    ++m_userInput;
    QTreeWidget::mousePressEvent(event);
    // itemClick is emitted after Qt has updated the selection, for any row pressed, including the
    // current one.
    if (QTreeWidgetItem *const hit = itemAt(event->position().toPoint()))
        emit itemClick(hit);
    --m_userInput;
}

void ListViewWidget::mouseReleaseEvent(QMouseEvent *event)
{
    ++m_userInput;
    QTreeWidget::mouseReleaseEvent(event);
    --m_userInput;
}

void ListViewWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    ++m_userInput;
    QTreeWidget::mouseDoubleClickEvent(event);
    --m_userInput;
}

void ListViewWidget::keyPressEvent(QKeyEvent *event)
{
    ++m_userInput;
    // The current item is taken before Qt handles the key, so that a move by arrow keys can be
    // reported as itemClick.
    QTreeWidgetItem *const before = currentItem();
    QTreeWidget::keyPressEvent(event);
    int ascii = 0;
    const int key = event->key();
    // Ctrl with a letter gives its control code from 1 to 26 (Ctrl+A is 1). Other keys give the
    // first character of their text when it is below 256, so 'a' gives 97, and keys without text,
    // such as arrows, give nothing.
    if ((event->modifiers() & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
        ascii = key - Qt::Key_A + 1;
    else if (!event->text().isEmpty() && event->text().at(0).unicode() < 256)
        ascii = event->text().at(0).unicode();
    if (ascii != 0)
        emit keyPressAscii(ascii);
    if (QTreeWidgetItem *const now = currentItem(); now && now != before)
        emit itemClick(now);
    --m_userInput;
}

void ListViewWidget::keyReleaseEvent(QKeyEvent *event)
{
    QTreeWidget::keyReleaseEvent(event);
    // Auto-repeat releases are skipped, so keyUp fires once for each real release.
    if (!event->isAutoRepeat())
        emit keyUp(event->key(), event->modifiers());
}

void ListViewWidget::focusInEvent(QFocusEvent *event)
{
    QTreeWidget::focusInEvent(event);
    emit focusReceived();
}

void ListViewWidget::onItemChanged(QTreeWidgetItem *item, int column)
{
    // Changes made by code, changes in other columns and lists without check boxes are ignored.
    if (m_userInput == 0 || column != 0 || !m_checkboxes)
        return;
    const bool now = item->checkState(0) == Qt::Checked;
    // itemChanged also fires for other data in column 0, such as its text, so a change is reported
    // only when the box differs from the stored flag.
    if (now == isChecked(item))
        return;
    item->setData(0, CheckedRole, now);
    emit itemCheck(item);
}

} // namespace widgets
