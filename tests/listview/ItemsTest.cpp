// Adding items and reading and writing their cells.
#include "ListViewFixture.h"

using namespace util;
using namespace widgets;
using namespace listview;

namespace {

using ItemsTest = ListViewFixture;

// Both 0 and a negative argument append at the end. Each call returns the new row's 1-based
// position, which equals the count, and moves the selection, the check and the bold mark to that
// row without emitting ListItemClick.
TEST_F(ItemsTest, AppendedItemIsSelectedCheckedBoldAndLastClicked)
{
    defineFileList();
    QSignalSpy clicks(&manager, &CListViewManager::ListItemClick);
    for (const int arg : {0, -3}) {
        const int r = manager.AddNewItem(arg);
        EXPECT_EQ(r, lvw.count());
        EXPECT_EQ(lvw.selectedItem(), lvw.item(r));
        EXPECT_TRUE(lvw.isChecked(lvw.item(r)));
        EXPECT_TRUE(bold(r));
        EXPECT_EQ(manager.LastItemClicked(), lvw.item(r));
        // Two sub items: one for each column that defineFileList defines.
        EXPECT_EQ(ListViewWidget::subItemCount(lvw.item(r)), 2);
    }
    // After the second append, row 1 is no longer bold, so the mark moves rather than piling up.
    EXPECT_FALSE(bold(1));
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_TRUE(lvw.multiSelect()); // restored after the call
}

// Field names are matched without regard to case or surrounding spaces, as " filename " and
// "FILENAME" show. When the id field names a column, that field's value goes to the item's tag.
TEST_F(ItemsTest, CellsAreSetAndReadByFieldNameAndIndex)
{
    defineFileList();
    manager.setIdField(QStringLiteral("FileName")); // the tag wins over the column
    addFiles({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    manager.SetColumnValue(QStringLiteral(" filename "), QStringLiteral("tag-b"), 2);
    EXPECT_EQ(manager.GetColumnValue(QStringLiteral("FILENAME"), 2).toString(),
              QStringLiteral("tag-b"));
    // The value went to the tag, so the visible cell of row 2 stays empty.
    EXPECT_EQ(text(2), QString());

    // NumRegisto is not a column, so from here on FileName writes reach the cell text and
    // NumRegisto writes reach the tag.
    manager.setIdField(QStringLiteral("NumRegisto"));
    for (int r = 1; r <= 3; ++r)
        manager.SetColumnValue(QStringLiteral("FileName"), QStringLiteral("f%1").arg(r), r);
    manager.SetColumnValue(QStringLiteral("NumRegisto"), 17, 3);
    EXPECT_EQ(manager.GetColumnValue(QStringLiteral("filename"), 1).toString(),
              QStringLiteral("f1"));
    // With no index, the selected item is read; the last row added, row 3, is still selected.
    EXPECT_EQ(manager.GetColumnValue(QStringLiteral("FileName")).toString(), QStringLiteral("f3"));
    EXPECT_EQ(manager.GetColumnValue(QStringLiteral("NumRegisto"), 3).toInt32(), 17);
    // An unknown field reads as Empty and, as the next check shows, raises no message box.
    EXPECT_TRUE(manager.GetColumnValue(QStringLiteral("nothing"), 1).isEmpty());
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

// With two rows, index 3 is out of range: the write is dropped, the read is Empty and the existing
// rows are untouched.
TEST_F(ItemsTest, AnIndexPastTheEndDoesNothing)
{
    defineFileList();
    addFiles({QStringLiteral("a"), QStringLiteral("b")});
    manager.SetColumnValue(QStringLiteral("FileName"), QStringLiteral("x"), 3);
    EXPECT_TRUE(manager.GetColumnValue(QStringLiteral("FileName"), 3).isEmpty());
    EXPECT_EQ(text(1), QStringLiteral("a"));
    EXPECT_EQ(text(2), QStringLiteral("b"));
    // A negative index is the selected item.
    EXPECT_EQ(manager.GetColumnValue(QStringLiteral("FileName"), -4).toString(),
              QStringLiteral("b"));
}

// An empty list reads Empty and silently drops a write without creating an item. A manager with no
// list view bound also reads Empty and counts zero.
TEST_F(ItemsTest, EmptyListAndUnboundManagerReadEmptyAndWriteNothing)
{
    defineFileList();
    EXPECT_TRUE(manager.GetColumnValue(QStringLiteral("FileName")).isEmpty());
    manager.SetColumnValue(QStringLiteral("FileName"), QStringLiteral("x"));
    EXPECT_EQ(manager.ItemCount(), 0);
    CListViewManager unbound;
    EXPECT_TRUE(unbound.GetColumnValue(QStringLiteral("FileName")).isEmpty());
    EXPECT_EQ(unbound.ItemCount(), 0);
}

// Unlike the empty list above, a list that has items but no selection throws rt::Error on a write,
// while a read still gives Empty.
TEST_F(ItemsTest, WritingTheSelectedItemWithNoneSelectedFails)
{
    defineFileList();
    addFiles({QStringLiteral("a")});
    lvw.setSelectedItem(nullptr);
    EXPECT_THROW(manager.SetColumnValue(QStringLiteral("FileName"), QStringLiteral("x")),
                 rt::Error);
    EXPECT_TRUE(manager.GetColumnValue(QStringLiteral("FileName")).isEmpty());
}

TEST_F(ItemsTest, InsertingPutsARealRowInAndTheRowsBelowKeepWhatTheyCarry)
{
    defineFileList();
    manager.setIdField(QStringLiteral("NumRegisto"));
    lvw.setCheckboxes(true);
    addFiles({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
              QStringLiteral("5")});
    for (int r = 1; r <= 5; ++r)
        manager.SetColumnValue(QStringLiteral("NumRegisto"), r * 10, r);
    lvw.setChecked(lvw.item(4), false);
    // Row 3 gets colour 255 before the insert; after it, that row sits at position 4 (see the
    // foreColor checks).
    int coloured = 3;
    manager.ChangeItemColor(255, coloured);

    QSignalSpy clicks(&manager, &CListViewManager::ListItemClick);
    // Inserting at 3 among five rows returns 3. The old rows 3 to 5 move to 4 to 6 and keep their
    // text, tag, colour and check state; the new row has no text and no tag.
    EXPECT_EQ(manager.AddNewItem(3), 3);
    ASSERT_EQ(lvw.count(), 6);
    EXPECT_EQ(text(3), QString());
    EXPECT_EQ(text(4), QStringLiteral("3"));
    EXPECT_EQ(text(6), QStringLiteral("5"));
    EXPECT_TRUE(ListViewWidget::tag(lvw.item(3)).isEmpty());
    EXPECT_EQ(ListViewWidget::tag(lvw.item(4)).toInt32(), 30);
    EXPECT_EQ(ListViewWidget::tag(lvw.item(6)).toInt32(), 50);
    EXPECT_EQ(ListViewWidget::foreColor(lvw.item(4), 0), 255);
    EXPECT_EQ(ListViewWidget::foreColor(lvw.item(3), 0), 0);
    // The row unchecked at position 4 is now at 5.
    EXPECT_FALSE(lvw.isChecked(lvw.item(5)));
    EXPECT_EQ(ListViewWidget::subItemCount(lvw.item(3)), 2);

    EXPECT_EQ(lvw.selectedItem(), lvw.item(3));
    EXPECT_EQ(manager.LastItemClicked(), lvw.item(3));
    EXPECT_TRUE(bold(3));
    for (const int r : {1, 2, 4, 5, 6})
        EXPECT_FALSE(bold(r)) << r;
    // Unlike an append, an insertion emits one ListItemClick, carrying the new item first and
    // nullptr second.
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks[0][0].value<QTreeWidgetItem *>(), lvw.item(3));
    EXPECT_EQ(clicks[0][1].value<QTreeWidgetItem *>(), nullptr);
}

// Index 9 with two rows places the new row before the last one and returns 2, so "b" moves to row
// 3. Index 1 then inserts at the top and pushes "a" to row 2, leaving four rows.
TEST_F(ItemsTest, InsertingPastTheEndGoesBeforeTheLastRowAndFirstPositionWorks)
{
    defineFileList();
    addFiles({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(manager.AddNewItem(9), 2);
    EXPECT_EQ(text(3), QStringLiteral("b"));
    EXPECT_EQ(manager.AddNewItem(1), 1);
    EXPECT_EQ(text(2), QStringLiteral("a"));
    EXPECT_EQ(lvw.count(), 4);
}

// Clear empties the list and drops the mark, and a later listing works as before.
TEST_F(ItemsTest, EmptyingKeepsNoDeadLastItemAndANewListingWorks)
{
    defineFileList();
    addFiles({QStringLiteral("a"), QStringLiteral("b")});
    manager.Clear();
    EXPECT_EQ(manager.ItemCount(), 0);
    EXPECT_EQ(manager.LastItemClicked(), nullptr);
    addFiles({QStringLiteral("c")});
    EXPECT_EQ(manager.ItemCount(), 1);
    EXPECT_EQ(manager.GetColumnValue(QStringLiteral("FileName"), 1).toString(),
              QStringLiteral("c"));

    // Rows removed behind the manager's back take the last clicked item with them.
    lvw.clearItems();
    EXPECT_EQ(manager.LastItemClicked(), nullptr);
    // Rows d and e leave e, row 2, as the mark; removing row 2 through the widget also clears
    // LastItemClicked.
    addFiles({QStringLiteral("d"), QStringLiteral("e")});
    lvw.removeItem(2);
    EXPECT_EQ(manager.LastItemClicked(), nullptr);
}

} // namespace
