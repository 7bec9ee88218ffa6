#pragma once

#include "Twips.h"
#include "runtime/Variant.h"

#include <QCollator>
#include <QIcon>
#include <QList>
#include <QTreeWidget>

namespace widgets {

// The program's one report-style list view. Items and headers are numbered from 1, as
// the program's callers count them; each item carries a tag, a check state that
// is kept even while the check boxes are not shown, and sub-items (the Qt columns after
// the first). A cell may also carry the value it was given and the key it sorts by.
// Sorting compares a cell's typed key (SortValueRole) when it has one, else its text.
//
// Signals report only what the user does (clicks, keys, check boxes): changes made by
// code through this class raise nothing.
class ListViewWidget : public QTreeWidget
{
    Q_OBJECT

public:
    enum Role : int {
        TagRole = Qt::UserRole + 1, // item tag (rt::Variant), on column 0
        ValueRole, // value a cell was given, as text
        SortKeyRole, // text a cell sorts by
        CheckedRole, // check state, on column 0, kept while check boxes are off
        SubItemCountRole, // number of sub-items, on column 0
        SmallIconRole, // 1-based index in the small-icon list, 0 for none
        HeaderTagRole, // header tag (QVariant), on the header item
        HeaderWidthRole, // header width in twips, on the header item
        HeaderAlignRole, // 0 left, 1 right, 2 centre, on the header item
        // What a cell sorts by: a number (qlonglong) or a text compared without regard to
        // case; cells without one sort by their text, numbers before texts.
        SortValueRole,
        LargeIconRole, // 1-based index in the large-icon list, 0 for none
    };

    // The list view's error for an index that names no header or item.
    [[noreturn]] static void raiseIndexOutOfBounds();

    explicit ListViewWidget(QWidget *parent = nullptr);
    ~ListViewWidget() override;

    // Column headers, 1-based.
    int headerCount() const { return m_headerCount; }
    int addHeader(const QString &caption, int widthTwips = 1440, int alignment = 0);
    void removeLastHeader();
    void clearHeaders();
    QString headerText(int index) const;
    void setHeaderText(int index, const QString &text);
    QVariant headerTag(int index) const;
    void setHeaderTag(int index, const QVariant &tag);
    int headerWidth(int index) const;
    void setHeaderWidth(int index, int widthTwips);
    int headerAlignment(int index) const;
    // Display position of a header (1 is shown first).
    int headerPosition(int index) const;
    void setHeaderPosition(int index, int position);

    // Items, 1-based.
    int count() const { return topLevelItemCount(); }
    QTreeWidgetItem *item(int index) const;
    int indexOf(const QTreeWidgetItem *item) const;
    QTreeWidgetItem *addItem(const QString &text = QString());
    QTreeWidgetItem *insertItem(int index, const QString &text = QString());
    void removeItem(int index);
    void clearItems();

    // The current item when it is selected; otherwise the first selected item.
    QTreeWidgetItem *selectedItem() const;
    void setSelectedItem(QTreeWidgetItem *item);
    void setItemSelected(QTreeWidgetItem *item, bool selected);
    void ensureItemVisible(QTreeWidgetItem *item);

    // Sub-items of an item: numbered from 1, the Qt columns after the first.
    static int subItemCount(const QTreeWidgetItem *item);
    static void addSubItem(QTreeWidgetItem *item, const QString &text = QString());
    static void clearSubItems(QTreeWidgetItem *item);
    // Texts, values and sort keys of every cell (not the tag, marks, colours or icon).
    static void copyCells(const QTreeWidgetItem *from, QTreeWidgetItem *to);

    static rt::Variant tag(const QTreeWidgetItem *item);
    static void setTag(QTreeWidgetItem *item, const rt::Variant &tag);
    static bool isBold(const QTreeWidgetItem *item, int column);
    static void setBold(QTreeWidgetItem *item, int column, bool bold);
    // Colours as an RGB long (red in the low byte).
    static int foreColor(const QTreeWidgetItem *item, int column);
    static void setForeColor(QTreeWidgetItem *item, int column, int color);

    bool isChecked(const QTreeWidgetItem *item) const;
    void setChecked(QTreeWidgetItem *item, bool checked);
    bool checkboxes() const { return m_checkboxes; }
    void setCheckboxes(bool on);

    bool multiSelect() const;
    void setMultiSelect(bool on);
    // Sorting: while Sorted is on the rows are kept in the
    // order of the column SortKey (0 is the item's own text), SortOrder 0 ascending or 1
    // descending. Turning it off leaves the rows where they are.
    bool isSorted() const { return m_sorted; }
    void setSorted(bool on);
    int sortKey() const { return m_sortKey; }
    // Turns Sorted on with this key and order, and sorts.
    void sortRows(int column, int order);
    // Puts the rows in order again after code changed them, when Sorted is on.
    void keepSorted();
    // The order of two cells' sort values: <0, 0 or >0.
    int compareSortValues(const QVariant &a, const QVariant &b) const;
    bool gridLines() const { return m_gridLines; }
    void setGridLines(bool on);
    bool hideColumnHeaders() const { return isHeaderHidden(); }
    void setHideColumnHeaders(bool on) { setHeaderHidden(on); }
    // Report view, no in-place editing, selection shown without focus.
    void setReportView();
    void setFullRowSelect(bool on) { setAllColumnsShowFocus(on); }
    bool allowColumnReorder() const;
    void setAllowColumnReorder(bool on);

    // Small and large icons: two image lists addressed from 1. The rows show their small
    // icons, or their large ones while the list is in its icon view.
    bool hasSmallIcons() const { return !m_smallIcons.isEmpty(); }
    void setSmallIcons(const QList<QIcon> &icons);
    int smallIcon(const QTreeWidgetItem *item) const;
    void setSmallIcon(QTreeWidgetItem *item, int index);
    bool hasLargeIcons() const { return !m_largeIcons.isEmpty(); }
    void setLargeIcons(const QList<QIcon> &icons);
    int largeIcon(const QTreeWidgetItem *item) const;
    void setLargeIcon(QTreeWidgetItem *item, int index);
    bool iconView() const { return m_iconView; }
    void setIconView(bool on);

signals:
    void itemClick(QTreeWidgetItem *item);
    void itemCheck(QTreeWidgetItem *item);
    void columnClick(int header);
    void keyUp(int key, Qt::KeyboardModifiers modifiers);
    // The character of a key press as a character code (Ctrl+T is 20).
    void keyPressAscii(int ascii);
    void focusReceived();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void onItemChanged(QTreeWidgetItem *item, int column);
    void applyCheckState(QTreeWidgetItem *item);
    int column(int headerIndex) const;
    // Puts the icon the current view shows on the row.
    void showIcon(QTreeWidgetItem *item) const;

    int m_headerCount = 0;
    int m_userInput = 0; // depth of user input being handled
    bool m_checkboxes = false;
    bool m_sorted = false;
    int m_sortKey = 0;
    int m_sortOrder = 0;
    QCollator m_collator;
    bool m_gridLines = false;
    QList<QIcon> m_smallIcons;
    QList<QIcon> m_largeIcons;
    bool m_iconView = false;
};

} // namespace widgets
