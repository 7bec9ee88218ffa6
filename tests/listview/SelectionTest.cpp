// Selection and the bold mark, the events, counts, search and colour.
#include "ListViewFixture.h"

#include <QTest>

using namespace util;
using namespace widgets;
using namespace listview;

namespace {

// Each test starts from the file-list columns and a spy that records every ListItemClick the
// manager emits. A test can then count the events and read their arguments in the order they were
// raised.
class SelectionTest : public ListViewFixture
{
protected:
    void SetUp() override
    {
        // The fixture's own setup runs first, so defineFileList works on the manager and widget
        // that setup prepares.
        ListViewFixture::SetUp();
        defineFileList();
    }
    // Reads one argument of one recorded event. Call 0 is the first event; argument 0 is the row
    // now marked and argument 1 the row marked before it, or null when there was none.
    QTreeWidgetItem *clickedItem(int call, int arg) const
    {
        return clicks[call][arg].value<QTreeWidgetItem *>();
    }
    // Clicks the centre of the row's rectangle on the viewport, so the click goes through the
    // widget's own mouse handling. Tests show and lay out the widget first so that the rectangle
    // lies on screen.
    void clickRow(int row)
    {
        const QPoint at = lvw.visualItemRect(lvw.item(row)).center();
        QTest::mouseClick(lvw.viewport(), Qt::LeftButton, {}, at);
    }
    // Built with each fixture object before SetUp runs, so its call indexes count from the start
    // of the test.
    QSignalSpy clicks {&manager, &CListViewManager::ListItemClick};
};

TEST_F(SelectionTest, ClickingMovesTheMarkAndRaisesOneEventPerChange)
{
    addFiles({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    lvw.resize(400, 300);
    lvw.show();
    lvw.doItemsLayout();
    // Rows are numbered from 1. After three files are added, the last one, row 3, is the one last
    // clicked.
    ASSERT_EQ(manager.LastItemClicked(), lvw.item(3));

    clickRow(1);
    ASSERT_EQ(clicks.count(), 1);
    // The event carries the new row first and the previous mark second. The bold mark then leaves
    // every checked cell of row 3.
    EXPECT_EQ(clickedItem(0, 0), lvw.item(1));
    EXPECT_EQ(clickedItem(0, 1), lvw.item(3));
    EXPECT_TRUE(bold(1));
    EXPECT_FALSE(bold(3));
    EXPECT_FALSE(bold(3, 1));
    EXPECT_EQ(manager.LastItemClicked(), lvw.item(1));
    EXPECT_TRUE(manager.WithListViewEvents());

    clickRow(1); // the marked row again
    // A click on the row that already holds the mark raises nothing more.
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(bold(1));

    // Changes made in code raise nothing beyond what the members raise themselves.
    lvw.setSelectedItem(lvw.item(2));
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(SelectionTest, OwnerSeesThePreviousRowStillMarkedDuringTheEvent)
{
    addFiles({QStringLiteral("a"), QStringLiteral("b")});
    bool previousStillBold = false;
    QObject::connect(&manager, &CListViewManager::ListItemClick,
                     [&](QTreeWidgetItem *, QTreeWidgetItem *previous) {
                         // Captured while the event is handled: the previous row must still be
                         // bold in column 0 and still be LastItemClicked. So the manager moves its
                         // mark only after the owner has been told.
                         previousStillBold = previous && ListViewWidget::isBold(previous, 0)
                             && manager.LastItemClicked() == previous;
                     });
    // Called directly, so no shown widget is needed. With two files, row 2 holds the mark and
    // arrives as the previous row.
    manager.lvwItemClick(lvw.item(1));
    EXPECT_TRUE(previousStillBold);
}

TEST_F(SelectionTest, CheckBoxClickDeselectsThePreviousRow)
{
    addFiles({QStringLiteral("a"), QStringLiteral("b")});
    manager.setWithListViewEvents(true);
    lvw.item(2)->setSelected(true);
    // The true argument makes this a check-box click. Besides marking row 1, it clears row 2's
    // selection and selects row 1.
    manager.lvwItemClick(lvw.item(1), true);
    EXPECT_FALSE(lvw.item(2)->isSelected());
    EXPECT_TRUE(lvw.item(1)->isSelected());
    EXPECT_TRUE(bold(1));
}

TEST_F(SelectionTest, UserCheckingARowMarksItAsACheckClick)
{
    addFiles({QStringLiteral("a"), QStringLiteral("b")});
    lvw.setCheckboxes(true);
    lvw.setChecked(lvw.item(1), false);
    // NoUpdate makes row 1 current without selecting it, so the key press acts on that row alone.
    lvw.setCurrentItem(lvw.item(1), 0, QItemSelectionModel::NoUpdate);
    QTest::keyClick(&lvw, Qt::Key_Space);
    EXPECT_TRUE(lvw.isChecked(lvw.item(1)));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clickedItem(0, 0), lvw.item(1));
    EXPECT_EQ(manager.LastItemClicked(), lvw.item(1));
    // The user's check deselects row 2, just as the direct check-box call in the test above does.
    EXPECT_FALSE(lvw.item(2)->isSelected());
    EXPECT_TRUE(bold(1));
    // A check set in code is no click.
    lvw.setChecked(lvw.item(2), false);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(SelectionTest, WithEventsOffAClickDoesNothing)
{
    addFiles({QStringLiteral("a"), QStringLiteral("b")});
    manager.setWithListViewEvents(false);
    lvw.resize(400, 300);
    lvw.show();
    lvw.doItemsLayout();
    clickRow(1);
    // With events off, a real click neither raises the event nor moves the mark from row 2.
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(manager.LastItemClicked(), lvw.item(2));
}

TEST_F(SelectionTest, SetSelectedItemClampsMarksAndRaisesWithNoPreviousItem)
{
    addFiles({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // 9 is past the last of three rows, so row 3 is used. The event fires even though row 3
    // already held the mark, and it passes null as the previous row.
    manager.SetSelectedItem(9);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clickedItem(0, 0), lvw.item(3));
    EXPECT_EQ(clickedItem(0, 1), nullptr);

    manager.SetSelectedItem(2);
    EXPECT_EQ(lvw.selectedItem(), lvw.item(2));
    EXPECT_TRUE(bold(2));
    EXPECT_FALSE(bold(3));
    // Moving the mark leaves one selected row, not rows 3 and 2 together.
    EXPECT_EQ(manager.GetSelectedCount(), 1);
    EXPECT_TRUE(lvw.multiSelect());

    manager.SetSelectedItem(0); // keeps the selection, marks it and raises for it
    // Third event: SetSelectedItem(9), SetSelectedItem(2) and now index 0 each raised one.
    EXPECT_EQ(clicks.count(), 3);
    EXPECT_EQ(clickedItem(2, 0), lvw.item(2));
    EXPECT_EQ(manager.LastItemClicked(), lvw.item(2));

    manager.Clear();
    // On an empty list there is no row to use, so nothing is marked and no event is raised.
    manager.SetSelectedItem(1);
    EXPECT_EQ(manager.LastItemClicked(), nullptr);
    EXPECT_EQ(clicks.count(), 3);
}

TEST_F(SelectionTest, SingleSelectingManagerLeavesTheControlAlone)
{
    manager.setMultiSelect(false);
    addFiles({QStringLiteral("a"), QStringLiteral("b")});
    manager.SetSelectedItem(1);
    // With the manager set to single selection first, SetSelectedItem does not switch the control
    // to multi-select.
    EXPECT_FALSE(lvw.multiSelect());
    EXPECT_EQ(manager.GetSelectedCount(), 1);
}

TEST_F(SelectionTest, MarkFallsOnTheColumnShownFirst)
{
    manager.AppendColumns(QStringLiteral("Third"), 1000, 0, 0, 0, QString(),
                          QStringLiteral("Third"));
    addFiles({QStringLiteral("a"), QStringLiteral("b")});
    // Header 3 is cell 2 in bold's 0-based columns. Moving it to position 1 puts it first on
    // screen, and the mark goes to that cell only.
    lvw.setHeaderPosition(3, 1);
    manager.SetSelectedItem(1);
    EXPECT_TRUE(bold(1, 2));
    EXPECT_FALSE(bold(1, 0));
    EXPECT_FALSE(bold(1, 1));
    manager.SetSelectedItem(2);
    // Moving the mark to row 2 also takes the bold off that moved cell of row 1.
    EXPECT_FALSE(bold(1, 2));
}

TEST_F(SelectionTest, CountsOfCheckedAndSelectedRows)
{
    EXPECT_EQ(manager.GetCheckedCount(), 0);
    EXPECT_EQ(manager.GetSelectedCount(), 0);
    addFiles({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    EXPECT_EQ(manager.GetCheckedCount(), 0); // checked, but no check boxes shown
    lvw.setCheckboxes(true);
    // Showing the boxes makes the same three rows count; unchecking row 2 then leaves 2.
    EXPECT_EQ(manager.GetCheckedCount(), 3);
    lvw.setChecked(lvw.item(2), false);
    EXPECT_EQ(manager.GetCheckedCount(), 2);
    lvw.item(1)->setSelected(true);
    // Row 1 joins the one row already selected, giving 2.
    EXPECT_EQ(manager.GetSelectedCount(), 2);
}

TEST_F(SelectionTest, FindItemTable)
{
    // On an empty list any search gives -1.
    EXPECT_EQ(manager.FindItem(QStringLiteral("FileName"), QStringLiteral("a.txt"), 1), -1);
    addFiles({QStringLiteral("b.txt"), QStringLiteral("a.txt"), QStringLiteral("a.txt")});
    manager.setIdField(QStringLiteral("NumRegisto"));
    // Row 2 holds a 16-bit 7 in the id field. The table finds it with 7.0 but not with the text
    // "7", so a match needs a number, not its text form.
    manager.SetColumnValue(QStringLiteral("NumRegisto"), rt::Variant::fromInt16(7), 2);
    struct Case
    {
        const char *field;
        rt::Variant value;
        int from;
        int expected;
    };
    // Results are row numbers, or -1 for no match. A start of 3 still finds row 3, so the start
    // row itself is searched. A.TXT misses, so text compares with case. A start of -2 finds b.txt,
    // which is only in row 1. An unknown field matches nothing.
    const Case cases[] = {
        {"FileName", "a.txt", 1, 2},  {"FileName", "a.txt", 3, 3},
        {"FileName", "A.TXT", 1, -1}, {"FileName", "a.txt", 0, 0}, // row 3 is selected
        {"FileName", "b.txt", -2, 1}, {"NumRegisto", 7.0, 1, 2},
        {"NumRegisto", "7", 1, -1},   {"nothing", "a.txt", 1, -1},
    };
    // The field and start row are streamed so a failing case can be told apart.
    for (const Case &c : cases)
        EXPECT_EQ(manager.FindItem(QString::fromLatin1(c.field), c.value, c.from), c.expected)
            << c.field << " " << c.from;
}

TEST_F(SelectionTest, FindItemFromRowZeroWithNothingSelectedReportsNoFalseMatch)
{
    addFiles({QStringLiteral("x"), QStringLiteral("y")});
    // Clearing the selection leaves no row for a start of 0 to refer to.
    lvw.setSelectedItem(nullptr);
    // An empty value from 0 must give -1 here. A real value from 0 is still searched and finds y
    // in row 2.
    EXPECT_EQ(manager.FindItem(QStringLiteral("FileName"), QString(), 0), -1);
    EXPECT_EQ(manager.FindItem(QStringLiteral("FileName"), QStringLiteral("y"), 0), 2);
}

TEST_F(SelectionTest, ChangeItemColorTable)
{
    addFiles({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    manager.SetSelectedItem(2);
    struct Case
    {
        int index;
        int coloured;
    };
    // Each case is the index passed and the row that gets coloured. Index 0 and index 99 both give
    // row 2, the selected row; -5 gives row 1 and 3 gives row 3.
    const Case cases[] = {{0, 2}, {-5, 1}, {99, 2}, {3, 3}};
    for (const Case &c : cases) {
        // Every cell goes back to 0 first, so the check after each case sees only that case's
        // colour.
        for (int r = 1; r <= 3; ++r)
            for (int col = 0; col <= 2; ++col)
                ListViewWidget::setForeColor(lvw.item(r), col, 0);
        // A copy, since ChangeItemColor writes the row it coloured back into the index.
        int index = c.index;
        manager.ChangeItemColor(255, index);
        EXPECT_EQ(index, c.coloured) << c.index;
        for (int r = 1; r <= 3; ++r)
            for (int col = 0; col <= 2; ++col)
                EXPECT_EQ(ListViewWidget::foreColor(lvw.item(r), col), r == c.coloured ? 255 : 0)
                    << c.index << " row " << r << " cell " << col;
    }
    manager.ChangeItemColor(0xFF0000);
    // The colour is read with red in the low byte, so 0xFF0000 shows as blue, RGB (0, 0, 255).
    // With no index, it goes to row 2, the selected row.
    EXPECT_EQ(lvw.item(2)->foreground(1).color(), QColor(0, 0, 255));
}

TEST_F(SelectionTest, DeleteKeyAndCtrlT)
{
    addFiles({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QSignalSpy deletes(&manager, &CListViewManager::KeyDelete);
    QTest::keyClick(&lvw, Qt::Key_Delete);
    EXPECT_EQ(deletes.count(), 1);
    // With multi-select on, Ctrl+T selects every row, three here.
    QTest::keyClick(&lvw, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(manager.GetSelectedCount(), 3);

    lvw.clearSelection();
    manager.setMultiSelect(false);
    QTest::keyClick(&lvw, Qt::Key_T, Qt::ControlModifier);
    // With single selection, Ctrl+T can leave at most one row selected.
    EXPECT_LE(manager.GetSelectedCount(), 1);
}

} // namespace

TEST_F(SelectionTest, RowsPastThe16BitRangeAreCountedAndFound)
{
    // 16-bit row counters would wrap here. Rows go in through the widget, which is quicker
    // than appending each through the manager; the manager then counts, finds and selects.
    const int rows = 33000;
    // indexOf gives the new row's number, and the manager writes the name to that row.
    for (int i = 1; i <= rows; ++i)
        manager.SetColumnValue(QStringLiteral("FileName"), QString::number(i),
                               lvw.indexOf(lvw.addItem()));
    EXPECT_EQ(manager.ItemCount(), rows);
    // 32769 and 33000 lie past 32767, the largest signed 16-bit value. Both the search and its
    // start row must therefore hold larger numbers.
    EXPECT_EQ(manager.FindItem(QStringLiteral("FileName"), QStringLiteral("32769"), 1), 32769);
    EXPECT_EQ(manager.FindItem(QStringLiteral("FileName"), QStringLiteral("33000"), 32800), rows);
    manager.SetSelectedItem(32868);
    // Selecting row 32868 marks that very row and leaves exactly one row selected.
    EXPECT_EQ(manager.LastItemClicked(), lvw.item(32868));
    EXPECT_EQ(manager.GetSelectedCount(), 1);
}
