// The utility object's list-view helpers on the program's list widget.
#include "runtime/RtError.h"
#include "support/TestDoubles.h"
#include "util/EDiv.h"
#include "widgets/EDivWidgets.h"
#include "widgets/ListViewWidget.h"

#include <QPixmap>
#include <gtest/gtest.h>

using namespace util;
using namespace widgets;

namespace {

using testing_support::RecordingNotifier;

// Each test gets a fresh utility object, a helper object built on it and an empty list widget; the
// notifier is installed for the test's lifetime, so any message box a helper raises is recorded in
// notifier.boxes for the test to check.
class EDivWidgetsListViewTest : public ::testing::Test
{
protected:
    // Rows "r1".."rN", each with two sub-items, a tag and a check state of its own.
    void fill(int rows)
    {
        // Every call lays down three columns from (text, width, alignment) triples and replaces
        // whatever headers were there, so fill can be called more than once.
        e.CreateListViewCol(lvw, {"A", 1500, 0, "B", 1200, 1, "C", 900, 2});
        for (int r = 1; r <= rows; ++r) {
            QTreeWidgetItem *const item = lvw.addItem(QStringLiteral("r%1").arg(r));
            ListViewWidget::addSubItem(item, QStringLiteral("s%1a").arg(r));
            ListViewWidget::addSubItem(item, QStringLiteral("s%1b").arg(r));
            ListViewWidget::setTag(item, rt::Variant(QStringLiteral("t%1").arg(r)));
            // Odd rows start checked and even rows unchecked: with fill(3), r1 and r3 are checked
            // and r2 is not, so not all rows are checked.
            lvw.setChecked(item, r % 2 == 1);
        }
    }

    EDiv utility;
    // Members are initialised in declaration order, so utility must stay above e, which is built
    // from it.
    EDivWidgets e {utility};
    ListViewWidget lvw;
    RecordingNotifier notifier;
    // Declared after notifier, so it is destroyed first and uninstalls the notifier before the
    // notifier itself goes.
    rt::ScopedNotifier scope {&notifier};
};

TEST_F(EDivWidgetsListViewTest, CreateListViewColBuildsTheHeadersFromTriples)
{
    lvw.addHeader(QStringLiteral("old"));
    // The trailing "incompleto", 500 lacks its alignment and makes no header, and "old" is
    // cleared, which leaves 2; header indexes start at 1, so header 2 is the "Valor" triple.
    e.CreateListViewCol(lvw, {"Nome", 2000, 0, "Valor", 1200, 1, "incompleto", 500});
    ASSERT_EQ(lvw.headerCount(), 2);
    EXPECT_EQ(lvw.headerText(1), QStringLiteral("Nome"));
    EXPECT_EQ(lvw.headerWidth(2), 1200);
    EXPECT_EQ(lvw.headerAlignment(2), 1);
    EXPECT_FALSE(lvw.isSorted());
    EXPECT_EQ(lvw.editTriggers(), QAbstractItemView::NoEditTriggers);

    e.CreateListViewCol(lvw, {});
    EXPECT_EQ(lvw.headerCount(), 0);
}

TEST_F(EDivWidgetsListViewTest, CreateListViewColSkipsATripleThatCannotBeRead)
{
    // "largo" cannot be read as a width, so the whole first triple is dropped and "B" becomes
    // header 1.
    e.CreateListViewCol(lvw, {"A", "largo", 0, "B", 900, 0});
    ASSERT_EQ(lvw.headerCount(), 1);
    EXPECT_EQ(lvw.headerText(1), QStringLiteral("B"));
}

TEST_F(EDivWidgetsListViewTest, IsTodosCheckedNeedsCheckBoxes)
{
    // fill(0) only lays down the columns; check boxes are still off, so IsTodosChecked answers
    // false and raises one critical box.
    fill(0);
    EXPECT_FALSE(e.IsTodosChecked(lvw));
    ASSERT_EQ(notifier.boxes.size(), 1);
    EXPECT_EQ(notifier.boxes[0].text, QStringLiteral("O Listview não tem CheckBoxes!"));
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::Critical);

    lvw.setCheckboxes(true);
    // With check boxes on and no rows there is nothing unchecked, so the answer is true.
    EXPECT_TRUE(e.IsTodosChecked(lvw)); // no rows
    fill(3);
    EXPECT_FALSE(e.IsTodosChecked(lvw));
    e.CheckListView(lvw, true);
    EXPECT_TRUE(e.IsTodosChecked(lvw));
    e.CheckListView(lvw, false);
    EXPECT_FALSE(lvw.isChecked(lvw.item(1)));
    EXPECT_EQ(lvw.item(1)->checkState(0), Qt::Unchecked);
    // Only the box from the start: none of the later calls raised another.
    EXPECT_EQ(notifier.boxes.size(), 1);
}

TEST_F(EDivWidgetsListViewTest, MoveListViewItemSwapsRowContentsWithTheNeighbour)
{
    QPixmap p(4, 4);
    lvw.setSmallIcons({QIcon(p), QIcon(p)});
    lvw.setCheckboxes(true);
    fill(3);
    lvw.setSmallIcon(lvw.item(1), 1);
    lvw.setSmallIcon(lvw.item(2), 2);
    lvw.setSelectedItem(lvw.item(2));

    // Direction 2 swaps row 2 with the row above: text, sub-items, tag, icon and check state move
    // together, and the selection follows the moved content to row 1.
    e.MoveListViewItem(lvw, lvw.item(2), 2);
    EXPECT_EQ(lvw.item(1)->text(0), QStringLiteral("r2"));
    EXPECT_EQ(lvw.item(1)->text(2), QStringLiteral("s2b"));
    EXPECT_EQ(ListViewWidget::tag(lvw.item(1)).toString(), QStringLiteral("t2"));
    EXPECT_EQ(lvw.smallIcon(lvw.item(1)), 2);
    EXPECT_FALSE(lvw.isChecked(lvw.item(1)));
    EXPECT_EQ(lvw.item(2)->text(0), QStringLiteral("r1"));
    EXPECT_EQ(lvw.smallIcon(lvw.item(2)), 1);
    EXPECT_TRUE(lvw.isChecked(lvw.item(2)));
    EXPECT_EQ(lvw.selectedItem(), lvw.item(1));

    // Row 1 up and the last row down change nothing.
    e.MoveListViewItem(lvw, lvw.item(1), 2);
    // Direction 1 swaps with the row below; row 3 has none, just as row 1 has none above.
    e.MoveListViewItem(lvw, lvw.item(3), 1);
    EXPECT_EQ(lvw.item(1)->text(0), QStringLiteral("r2"));
    EXPECT_EQ(lvw.item(3)->text(0), QStringLiteral("r3"));

    e.MoveListViewItem(lvw, lvw.item(1), 1);
    EXPECT_EQ(lvw.item(2)->text(0), QStringLiteral("r2"));
    EXPECT_EQ(lvw.selectedItem(), lvw.item(2));
}

TEST_F(EDivWidgetsListViewTest, MoveListViewItemWithAnUnknownDirectionFailsBeforeChangingAnything)
{
    fill(2);
    lvw.setSelectedItem(lvw.item(1));
    // Direction 3 is neither up nor down; the call throws and row 1 still holds r1.
    EXPECT_THROW(e.MoveListViewItem(lvw, lvw.item(1), 3), rt::Error);
    EXPECT_EQ(lvw.item(1)->text(0), QStringLiteral("r1"));
}

TEST_F(EDivWidgetsListViewTest, RowListviewTurnsOnFullRowSelection)
{
    lvw.setFullRowSelect(false);
    e.RowListview(lvw);
    EXPECT_TRUE(lvw.allColumnsShowFocus());
}

} // namespace
