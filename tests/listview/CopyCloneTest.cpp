// Copying one row into another list, and cloning the manager onto another list.
#include "ListViewFixture.h"

#include <QPixmap>

using namespace util;
using namespace widgets;
using namespace listview;

namespace {

class CopyCloneTest : public ListViewFixture
{
protected:
    // Each test starts with the file list and "NumRegisto" as the id field, which is not one of
    // the list's own fields.
    void SetUp() override
    {
        ListViewFixture::SetUp();
        defineFileList();
        manager.setIdField(QStringLiteral("NumRegisto"));
    }
    // Writes name, size and id by field name into a fresh row; the copy tests show the id ending
    // up as the row's tag.
    void addFile(const QString &name, int size, int id)
    {
        const int r = manager.AddNewItem();
        manager.SetColumnValue(QStringLiteral("FileName"), name, r);
        manager.SetColumnValue(QStringLiteral("FileSize"), size, r);
        manager.SetColumnValue(QStringLiteral("NumRegisto"), id, r);
    }
    // A destination list with rows of their own: texts, tags, one sub-item each.
    static void fill(ListViewWidget &list, const QStringList &texts)
    {
        for (const QString &t : texts) {
            QTreeWidgetItem *const row = list.addItem(t);
            ListViewWidget::addSubItem(row, t + QStringLiteral("-size"));
            ListViewWidget::addSubItem(row);
            ListViewWidget::setTag(row, t);
        }
    }
    // Rows are numbered from 1.
    static QStringList texts(const ListViewWidget &list)
    {
        QStringList out;
        for (int r = 1; r <= list.count(); ++r)
            out.append(list.item(r)->text(0));
        return out;
    }
    // One red 16x16 icon; icon index 1 refers to it, and the tests read 0 as no icon.
    static QList<QIcon> icons()
    {
        QPixmap p(16, 16);
        p.fill(Qt::red);
        return {QIcon(p)};
    }
};

TEST_F(CopyCloneTest, AnItemThatIsNotThereIsNotCopied)
{
    addFile(QStringLiteral("a.plw"), 10, 1);
    ListViewWidget dest;
    // Rows are numbered from 1 and only row 1 exists, so 0, -1 and 2 all fail and neither list
    // changes.
    for (const int index : {0, -1, 2})
        EXPECT_FALSE(manager.CopyItem(index, dest)) << index;
    EXPECT_EQ(dest.count(), 0);
    EXPECT_EQ(lvw.count(), 1);
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(CopyCloneTest, TheCopyGoesAtTheEndOrInFrontOfTheRowNamed)
{
    addFile(QStringLiteral("new"), 1536, 7);
    struct Case
    {
        QStringList before;
        int toPosition;
        QStringList after;
    };
    // 0 or a position past the last row appends; any other position puts the copy in front of the
    // row that held that position.
    const Case cases[] = {
        {{}, 0, {"new"}},
        {{}, 1, {"new"}}, // 1 is beyond the empty list: appended
        {{"A", "B", "C"}, 2, {"A", "new", "B", "C"}},
        {{"A", "B"}, 1, {"new", "A", "B"}},
        {{"A", "B", "C"}, 3, {"A", "B", "new", "C"}},
        {{"A", "B", "C"}, 4, {"A", "B", "C", "new"}},
    };
    for (const Case &c : cases) {
        ListViewWidget dest;
        fill(dest, c.before);
        ASSERT_TRUE(manager.CopyItem(1, dest, c.toPosition));
        EXPECT_EQ(texts(dest), c.after) << c.toPosition;
        for (int r = 1; r <= dest.count(); ++r) {
            const QString t = dest.item(r)->text(0);
            if (t == QStringLiteral("new")) {
                // The copy carries the source row's id 7 as its tag, both sub-items, and the size
                // as the plain number "1536".
                EXPECT_EQ(ListViewWidget::tag(dest.item(r)).toInt32(), 7);
                EXPECT_EQ(ListViewWidget::subItemCount(dest.item(r)), 2);
                EXPECT_EQ(dest.item(r)->text(1), QStringLiteral("1536"));
            } else {
                // Rows already in the list keep their own tag and sub-items.
                EXPECT_EQ(ListViewWidget::tag(dest.item(r)).toString(), t);
                EXPECT_EQ(dest.item(r)->text(1), t + QStringLiteral("-size"));
            }
        }
    }
}

TEST_F(CopyCloneTest, RowsMovedByAnInsertKeepTheirCheckMarkAndColour)
{
    addFile(QStringLiteral("new"), 1, 7);
    ListViewWidget dest;
    dest.setCheckboxes(true);
    fill(dest, {"A", "B", "C"});
    dest.setChecked(dest.item(2), true);
    ListViewWidget::setBold(dest.item(2), 0, true);
    ListViewWidget::setForeColor(dest.item(2), 0, 255);
    // Inserting at 2 pushes B down to row 3, and its check, bold and colour go with it.
    ASSERT_TRUE(manager.CopyItem(1, dest, 2));
    EXPECT_EQ(dest.item(3)->text(0), QStringLiteral("B"));
    EXPECT_TRUE(dest.isChecked(dest.item(3)));
    EXPECT_TRUE(ListViewWidget::isBold(dest.item(3), 0));
    EXPECT_EQ(ListViewWidget::foreColor(dest.item(3), 0), 255);
    // The copy itself carries none of the source row's check, mark or colour.
    EXPECT_FALSE(dest.isChecked(dest.item(2)));
    EXPECT_FALSE(ListViewWidget::isBold(dest.item(2), 0));
}

TEST_F(CopyCloneTest, IconsGoOnlyBetweenListsThatBothHaveThem)
{
    lvw.setSmallIcons(icons());
    addFile(QStringLiteral("a"), 1, 1);
    lvw.setSmallIcon(lvw.item(1), 1);
    ListViewWidget with;
    with.setSmallIcons(icons());
    ListViewWidget without;
    // The small icon index is copied only where the destination has small icons too; elsewhere the
    // copy gets 0.
    ASSERT_TRUE(manager.CopyItem(1, with));
    ASSERT_TRUE(manager.CopyItem(1, without));
    EXPECT_EQ(with.smallIcon(with.item(1)), 1);
    EXPECT_EQ(without.smallIcon(without.item(1)), 0);

    std::unique_ptr<CListViewManager> clone;
    // CloneMe with true copies the rows as well and follows the same rule; one pointer is reused
    // for both clones.
    manager.CloneMe(clone, with, true);
    EXPECT_EQ(with.smallIcon(with.item(1)), 1);
    manager.CloneMe(clone, without, true);
    EXPECT_EQ(without.smallIcon(without.item(1)), 0);
}

TEST_F(CopyCloneTest, LargeIconsGoOnlyBetweenListsThatBothHaveThatImageList)
{
    lvw.setLargeIcons(icons() + icons());
    addFile(QStringLiteral("a"), 1, 1);
    addFile(QStringLiteral("b"), 2, 2);
    lvw.setLargeIcon(lvw.item(1), 2);
    ListViewWidget large;
    large.setLargeIcons(icons() + icons());
    ListViewWidget smallOnly;
    smallOnly.setSmallIcons(icons());
    fill(large, {QStringLiteral("x")});
    ASSERT_TRUE(manager.CopyItem(1, large, 1)); // inserted before x
    ASSERT_TRUE(manager.CopyItem(1, smallOnly));
    // Only the copy at row 1 has large icon 2; x, which was in the destination before, has none.
    EXPECT_EQ(large.largeIcon(large.item(1)), 2);
    EXPECT_EQ(large.largeIcon(large.item(2)), 0);
    // smallOnly has no large image list and the source row had no small icon, so the copy gets
    // neither.
    EXPECT_EQ(smallOnly.largeIcon(smallOnly.item(1)), 0);
    EXPECT_EQ(smallOnly.smallIcon(smallOnly.item(1)), 0);

    std::unique_ptr<CListViewManager> clone;
    manager.CloneMe(clone, large, true);
    EXPECT_EQ(large.largeIcon(large.item(1)), 2);
    EXPECT_EQ(large.largeIcon(large.item(2)), 0);
    manager.CloneMe(clone, smallOnly, true);
    EXPECT_EQ(smallOnly.largeIcon(smallOnly.item(1)), 0);

    // The icon view shows the large icon, the report view the small one.
    EXPECT_TRUE(large.item(1)->icon(0).isNull());
    // The report view shows small icons and none was set, so the cell stays empty until icon view
    // switches to the large one, drawn at more than 16 pixels.
    large.setIconView(true);
    EXPECT_FALSE(large.item(1)->icon(0).isNull());
    EXPECT_TRUE(large.item(2)->icon(0).isNull());
    EXPECT_GT(large.iconSize().width(), 16);
    large.setIconView(false);
    EXPECT_TRUE(large.item(1)->icon(0).isNull());
}

TEST_F(CopyCloneTest, ACloneHasTheColumnsAndSettingsButNoItems)
{
    addFile(QStringLiteral("a"), 1, 1);
    manager.SetColumnVisible(QStringLiteral("FileSize"), false);
    manager.setAllowSorting(false);
    manager.setMultiSelect(false);
    manager.setFirstSQL(QStringLiteral("select * from Ficheiros"));
    ListViewWidget dest;
    fill(dest, {"old"});
    dest.addHeader(QStringLiteral("old header"));

    std::unique_ptr<CListViewManager> clone;
    // Without the third argument the clone takes the columns and settings only: the destination's
    // rows and headers are dropped and rebuilt.
    manager.CloneMe(clone, dest);
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->ListView(), &dest);
    EXPECT_EQ(dest.count(), 0);
    ASSERT_EQ(dest.headerCount(), 2);
    EXPECT_EQ(dest.headerText(1), QStringLiteral("FileName"));
    EXPECT_EQ(dest.headerWidth(1), 2500);
    EXPECT_EQ(dest.headerWidth(2), 1500); // a hidden column is shown again
    EXPECT_FALSE(clone->AllowSorting());
    EXPECT_FALSE(clone->MultiSelect());
    EXPECT_FALSE(dest.multiSelect());
    EXPECT_EQ(clone->FirstSQL(), QStringLiteral("select * from Ficheiros"));
    EXPECT_EQ(clone->IdField(), QStringLiteral("NumRegisto"));
    // The clone handles list events even though the fixture's manager does not.
    EXPECT_TRUE(clone->WithListViewEvents());
    const auto model = CListViewManagerInspector::columns(*clone);
    ASSERT_EQ(model.size(), 3);
    EXPECT_EQ(model[2].caption, QStringLiteral("Tevra_ORD_2_FileSize"));

    const int r = clone->AddNewItem();
    clone->SetColumnValue(QStringLiteral("FileSize"), 2048, r);
    EXPECT_EQ(dest.item(r)->text(1), QStringLiteral("2048"));
    // The clone reads and writes by field name with case ignored, and FileSize comes back as
    // Currency 2048.
    EXPECT_TRUE(clone->GetColumnValue(QStringLiteral("filesize"), r)
                == rt::Currency::fromInt(2048));
}

TEST_F(CopyCloneTest, CopiedItemsSortLikeTheOriginalsAndCarryNoTag)
{
    addFile(QStringLiteral("ten"), 10, 1);
    addFile(QStringLiteral("nine"), 9, 2);
    addFile(QStringLiteral("hundred"), 100, 3);
    // Row 2 is marked; the clone marks the same row, selects it and makes it bold.
    manager.SetSelectedItem(2);
    ListViewWidget dest;
    std::unique_ptr<CListViewManager> clone;
    manager.CloneMe(clone, dest, true);
    ASSERT_EQ(texts(dest), (QStringList {"ten", "nine", "hundred"}));
    EXPECT_EQ(clone->LastItemClicked(), dest.item(2));
    EXPECT_EQ(dest.selectedItem(), dest.item(2));
    EXPECT_TRUE(ListViewWidget::isBold(dest.item(2), 0));
    // The id held in the source row's tag is not copied.
    EXPECT_TRUE(clone->GetColumnValue(QStringLiteral("NumRegisto"), 1).isEmpty());
    // Sort keys are copied as they are, so ordering by FileSize gives 9, 10, 100 rather than the
    // text order of the names.
    EXPECT_EQ(dest.item(3)->data(1, ListViewWidget::SortKeyRole),
              lvw.item(3)->data(1, ListViewWidget::SortKeyRole));
    clone->OrderByField(QStringLiteral("FileSize"));
    EXPECT_EQ(texts(dest), (QStringList {"nine", "ten", "hundred"}));
}

TEST_F(CopyCloneTest, WithoutAMarkedRowTheCloneStartsOnItsFirstRow)
{
    addFile(QStringLiteral("a"), 1, 1);
    addFile(QStringLiteral("b"), 2, 2);
    // Removing the row through the widget leaves the manager's marked row null.
    lvw.removeItem(2); // the marked row goes behind the manager's back
    ASSERT_EQ(manager.LastItemClicked(), nullptr);
    ListViewWidget dest;
    std::unique_ptr<CListViewManager> clone;
    manager.CloneMe(clone, dest, true);
    EXPECT_EQ(dest.count(), 1);
    // With no marked row the clone marks its first row.
    EXPECT_EQ(clone->LastItemClicked(), dest.item(1));
}

TEST_F(CopyCloneTest, AColumnWithoutAFieldNameIsClonedWithoutOne)
{
    ListViewWidget source;
    CListViewManager m;
    m.setListView(&source);
    // Only columns 1 and 2 get field names and column 3's type 1 adds a sort-key slot, so the
    // clone has 3 headers, an empty third field name and 4 slots.
    m.AssignColumns({"A", 1000, 0, "B", 1000, 0, "C", 1000, 0});
    m.AssignFormats({0, 0, "", 0, 0, "", 1, 0, ""});
    m.AssignFields({"a", "b"});
    ListViewWidget dest;
    std::unique_ptr<CListViewManager> clone;
    m.CloneMe(clone, dest);
    EXPECT_EQ(dest.headerCount(), 3);
    EXPECT_EQ(CListViewManagerInspector::fieldNames(*clone),
              (QStringList {QStringLiteral("a"), QStringLiteral("b"), QString()}));
    EXPECT_EQ(CListViewManagerInspector::columns(*clone).size(), 4);
}

} // namespace
