// Removing items by position, by mark and by record id, and where the mark goes after.
#include "ListViewFixture.h"

using namespace listview;

namespace {

class RemoveTest : public ListViewFixture
{
protected:
    void SetUp() override
    {
        ListViewFixture::SetUp();
        defineFileList();
        manager.setIdField(QStringLiteral("NumRegisto"));
    }
    // Rows "1" to "n", each tagged as given (Empty: no tag).
    void addRows(const QList<rt::Variant> &tags)
    {
        for (qsizetype i = 0; i < tags.size(); ++i) {
            const int r = manager.AddNewItem();
            manager.SetColumnValue(QStringLiteral("FileName"), QString::number(i + 1), r);
            if (!tags.at(i).isEmpty())
                manager.SetColumnValue(QStringLiteral("NumRegisto"), tags.at(i), r);
        }
    }
    void addUntaggedRows(int n) { addRows(QList<rt::Variant>(n)); }
    QStringList rows() const
    {
        QStringList out;
        for (int r = 1; r <= lvw.count(); ++r)
            out.append(text(r));
        return out;
    }
    // The current row: selected, marked and the only bold one.
    void expectCurrent(const QString &name) const
    {
        QTreeWidgetItem *const current = manager.LastItemClicked();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->text(0), name);
        EXPECT_EQ(lvw.selectedItem(), current);
        for (int r = 1; r <= lvw.count(); ++r)
            EXPECT_EQ(bold(r), lvw.item(r) == current) << "row " << r;
    }
};

TEST_F(RemoveTest, RemovingByPositionSelectsTheNextOrTheNewLastRow)
{
    struct Case
    {
        int selected; // 0: none
        int index;
        bool removed;
        QStringList left;
        const char *current; // nullptr: the mark stays where it was
    };
    const QStringList five {"1", "2", "3", "4", "5"};
    const Case cases[] = {
        {1, 2, true, {"1", "3", "4", "5"}, "3"},
        {1, 5, true, {"1", "2", "3", "4"}, "4"},
        {3, 0, true, {"1", "2", "4", "5"}, "4"},
        {3, 6, false, five, nullptr},
        {3, -1, false, five, nullptr},
        {0, 0, false, five, nullptr}, // nothing selected: nothing to remove, no error
    };
    for (const Case &c : cases) {
        lvw.clearItems();
        addUntaggedRows(5);
        manager.SetSelectedItem(c.selected);
        if (c.selected == 0)
            lvw.setSelectedItem(nullptr);
        EXPECT_EQ(manager.RemoveItemIndex(c.index), c.removed) << c.index;
        EXPECT_EQ(rows(), c.left) << c.index;
        if (c.current)
            expectCurrent(QString::fromLatin1(c.current));
    }
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(RemoveTest, RemovingTheOnlyItemLeavesNoCurrentRow)
{
    for (int op = 0; op < 3; ++op) {
        addRows({17});
        switch (op) {
        case 0:
            EXPECT_TRUE(manager.RemoveItemIndex(1));
            break;
        case 1:
            manager.RemoveMarkedItems(QStringLiteral("17"));
            break;
        default:
            manager.RemoveItemID(17);
            break;
        }
        EXPECT_EQ(lvw.count(), 0) << op;
        EXPECT_EQ(manager.LastItemClicked(), nullptr) << op;
    }
    EXPECT_FALSE(manager.RemoveItemIndex());
    manager.RemoveMarkedItems();
    manager.RemoveItemID(1);
}

TEST_F(RemoveTest, TheOldMarkGoesWhenTheSelectionMoves)
{
    addUntaggedRows(5);
    manager.SetSelectedItem(1);
    lvw.item(4)->setSelected(true); // a second selected row, as a multi-selecting list has
    lvw.setCurrentItem(lvw.item(4));
    EXPECT_TRUE(manager.RemoveItemIndex(3));
    expectCurrent(QStringLiteral("4"));
}

TEST_F(RemoveTest, MarkedItemsGoAndTheOldPositionIsKept)
{
    const rt::Variant x(QStringLiteral("X"));
    addRows({x, 2, x, x, 5});
    manager.SetSelectedItem(4);
    manager.RemoveMarkedItems(QStringLiteral("X"));
    EXPECT_EQ(rows(), (QStringList {"2", "5"}));
    expectCurrent(QStringLiteral("5"));

    // No mark: the untagged rows and those tagged with the empty text.
    lvw.clearItems();
    addRows({rt::Variant(), 2, QString(), 4});
    manager.SetSelectedItem(2);
    manager.RemoveMarkedItems();
    EXPECT_EQ(rows(), (QStringList {"2", "4"}));
    expectCurrent(QStringLiteral("4"));

    // A number tag is the mark that reads as that number; nothing selected starts at row 1.
    lvw.clearItems();
    addRows({17, QStringLiteral("17"), 170});
    lvw.setSelectedItem(nullptr);
    manager.RemoveMarkedItems(QStringLiteral("X"));
    EXPECT_EQ(lvw.count(), 3);
    manager.RemoveMarkedItems(QStringLiteral("17"));
    EXPECT_EQ(rows(), (QStringList {"3"}));
    expectCurrent(QStringLiteral("3"));
}

TEST_F(RemoveTest, RecordIdsMatchAsWholeNumbersOf64Bits)
{
    const qint64 big = 3000000000LL; // beyond 32 bits, as NumRegisto grows
    addRows({QStringLiteral("X"), rt::Variant::fromInteger(big), QStringLiteral("17"), 17,
             rt::Variant::fromInteger(big + (qint64(1) << 32))});
    manager.SetSelectedItem(1);
    manager.RemoveItemID(17);
    EXPECT_EQ(rows(), (QStringList {"1", "2", "4", "5"}));
    expectCurrent(QStringLiteral("4"));

    manager.RemoveItemID(big - (qint64(1) << 32)); // what a 32-bit id would have become
    EXPECT_EQ(lvw.count(), 4);
    manager.RemoveItemID(big);
    EXPECT_EQ(rows(), (QStringList {"1", "4", "5"}));
    manager.RemoveItemID(big + (qint64(1) << 32));
    EXPECT_EQ(rows(), (QStringList {"1", "4"}));
    expectCurrent(QStringLiteral("4")); // the last one went: the new last is current
    manager.RemoveItemID(99);
    EXPECT_EQ(lvw.count(), 2);
}

} // namespace
