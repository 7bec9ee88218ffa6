// Column definitions: the two ways of defining a list, the messages, order and visibility.
#include "ListViewFixture.h"

using namespace util;
using namespace widgets;
using namespace listview;

namespace {

using ColumnModelTest = ListViewFixture;

TEST_F(ColumnModelTest, ClientFileListGivesItsSlotsTagsAndWidths)
{
    // defineFileList makes two visible columns and a third slot that is FileSize's sort key: width
    // 0, source 1 pointing at the FileSize slot, and no header of its own.
    defineFileList();
    const auto s = slotList();
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s[0].caption, QStringLiteral("FileName"));
    EXPECT_EQ(s[0].subItem, 0);
    EXPECT_FALSE(s[0].sortKey);
    EXPECT_EQ(s[1].caption, QStringLiteral("FileSize"));
    EXPECT_EQ(s[1].subItem, 1);
    EXPECT_EQ(s[1].type, 1);
    EXPECT_EQ(s[2].caption, QStringLiteral("Tevra_ORD_2_FileSize"));
    EXPECT_TRUE(s[2].sortKey && s[2].inUse);
    EXPECT_EQ(s[2].source, 1);
    EXPECT_EQ(s[2].width, 0);

    // Headers are numbered from 1 and each tag holds the index of the slot that sorts that column,
    // so FileSize's header points at sort-key slot 2 while FileName's points at its own slot 0.
    ASSERT_EQ(lvw.headerCount(), 2);
    EXPECT_EQ(lvw.headerTag(1).toInt(), 0);
    EXPECT_EQ(lvw.headerTag(2).toInt(), 2);
    EXPECT_EQ(lvw.headerWidth(1), 2500);
    EXPECT_EQ(lvw.headerWidth(2), 1500);
    // Sort-key slots add no field name.
    EXPECT_EQ(CListViewManagerInspector::fieldNames(manager),
              (QStringList {QStringLiteral("FileName"), QStringLiteral("FileSize")}));
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(ColumnModelTest, AColumnWithoutFieldNameKeepsTheLaterFieldsInPlace)
{
    // The empty field name of "B" is kept as a placeholder, so "c" stays at index 2 and a write by
    // field name reaches sub-item 2.
    manager.AppendColumns(QStringLiteral("A"), 1000, 0, 0, 0, QString(), QStringLiteral("a"));
    manager.AppendColumns(QStringLiteral("B"), 1000);
    manager.AppendColumns(QStringLiteral("C"), 1000, 0, 0, 0, QString(), QStringLiteral("c"));
    EXPECT_EQ(CListViewManagerInspector::fieldNames(manager),
              (QStringList {QStringLiteral("a"), QString(), QStringLiteral("c")}));
    const int r = manager.AddNewItem();
    manager.SetColumnValue(QStringLiteral("c"), QStringLiteral("third"), r);
    EXPECT_EQ(text(r, 2), QStringLiteral("third"));
    EXPECT_EQ(text(r, 1), QString());
}

TEST_F(ColumnModelTest, DefinitionMessagesShowTheirExactTextsAndChangeNothing)
{
    manager.AssignColumns({"Nome", 2000, 0});
    lvw.addItem(QStringLiteral("kept"));

    // Four values are not whole triples of caption, width and alignment.
    manager.AssignColumns({"a", 1, 0, "b"});
    // The first column is given alignment 1, which the list refuses.
    manager.AssignColumns({"a", 1000, 1, "b", 1000, 0});
    // Five values are not whole triples of formats.
    manager.AssignFormats({0, 0, "", 1, 0});
    ASSERT_EQ(notifier.boxes.size(), 3);
    EXPECT_EQ(notifier.boxes[0].text, QStringLiteral("Erro Na Definição das Colunas"));
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::OkOnly);
    EXPECT_EQ(notifier.boxes[0].title, rt::applicationTitle());
    EXPECT_EQ(notifier.boxes[1].text,
              QStringLiteral("A Primeira Coluna do ListView Tem Que Ser Alinhada à Esquerda!"));
    EXPECT_EQ(notifier.boxes[1].title, QStringLiteral("Atenção:"));
    EXPECT_EQ(notifier.boxes[1].style, rt::mb::Exclamation);
    EXPECT_EQ(notifier.boxes[2].text, QStringLiteral("Erro Na Definição das Formatações!"));
    EXPECT_EQ(notifier.boxes[2].style, rt::mb::Critical);

    // None of the rejected definitions touched the list: the header, the item added after the
    // first definition and the single slot all remain.
    EXPECT_EQ(lvw.headerCount(), 1);
    EXPECT_EQ(lvw.count(), 1);
    EXPECT_EQ(slotList().size(), 1);
}

TEST_F(ColumnModelTest, AssignFormatsAddsSortKeyColumnsAndTagsTheirHeaders)
{
    lvw.addItem(QStringLiteral("cleared"));
    manager.AssignColumns({"Nome", 2000, 0, "Valor", 1200, 1, "Data", 1000, 2});
    // A valid AssignColumns clears the rows already in the list.
    EXPECT_EQ(lvw.count(), 0);
    // Each triple's first value becomes the column's slot type; a nonzero type adds a sort-key
    // slot named after the column's 1-based position and caption, and that column's header tag
    // points at it, 3 for Valor and 4 for Data.
    manager.AssignFormats({0, 0, "", 1, 2, "EUR", 3, 0, ""});
    manager.AssignFields({"nome", "valor", "data"});
    const auto s = slotList();
    ASSERT_EQ(s.size(), 5);
    EXPECT_EQ(s[3].caption, QStringLiteral("Tevra_ORD_2_Valor"));
    EXPECT_EQ(s[3].source, 1);
    EXPECT_EQ(s[3].type, 1);
    EXPECT_EQ(s[4].caption, QStringLiteral("Tevra_ORD_3_Data"));
    EXPECT_EQ(s[4].type, 3);
    EXPECT_EQ(lvw.headerTag(1).toInt(), 0);
    EXPECT_EQ(lvw.headerTag(2).toInt(), 3);
    EXPECT_EQ(lvw.headerTag(3).toInt(), 4);
    // The alignment given to Valor by AssignColumns survives AssignFormats.
    EXPECT_EQ(lvw.headerAlignment(2), 1);
}

TEST_F(ColumnModelTest, AssignFormatsKeepsATypeOutsideTheTable)
{
    manager.AssignColumns({"A", 1000, 0, "B", 1000, 0});
    // Type 9 is outside the known types: the column keeps type 0 and gets no sort-key slot.
    manager.AssignFormats({0, 0, "", 9, 0, ""});
    const auto s = slotList();
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[1].type, 0);
}

TEST_F(ColumnModelTest, HeaderCaptionsComeBackFromTheModel)
{
    defineFileList();
    lvw.setHeaderText(2, QStringLiteral("FileSize (Des.)"));
    // SetColumnHeaderCaptions rewrites the header texts from the slot captions, undoing the edit
    // to header 2.
    manager.SetColumnHeaderCaptions();
    EXPECT_EQ(lvw.headerText(2), QStringLiteral("FileSize"));
}

TEST_F(ColumnModelTest, VisibilityKeepsTheStoredWidthAndIgnoresUntrimmedNames)
{
    defineFileList();
    // Names are matched with case ignored; hiding sets the width of header 2 to 0 and hides view
    // column 1, while the slot keeps 1500 so that showing it again restores that width.
    manager.SetColumnVisible(QStringLiteral("filesize"), false);
    EXPECT_EQ(lvw.headerWidth(2), 0);
    EXPECT_TRUE(lvw.isColumnHidden(1));
    EXPECT_EQ(slotList()[1].width, 1500);
    manager.SetColumnVisible(QStringLiteral("FILESIZE"), true);
    EXPECT_EQ(lvw.headerWidth(2), 1500);
    EXPECT_FALSE(lvw.isColumnHidden(1));

    // Unlike SetColumnOrder, SetColumnVisible does not trim the name: " filename" matches nothing,
    // nothing changes and nothing is shown.
    manager.SetColumnVisible(QStringLiteral(" filename"), false);
    EXPECT_EQ(lvw.headerWidth(1), 2500);
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(ColumnModelTest, OrderMovesHeadersAndTheBoldMarkFollows)
{
    defineFileList();
    addFiles({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    // The name is trimmed before matching; row 2's bold mark moves with the column to sub-item 1.
    manager.SetColumnOrder(QStringLiteral(" filesize "), 1);
    EXPECT_EQ(lvw.headerPosition(2), 1);
    EXPECT_TRUE(bold(2, 1));
    EXPECT_FALSE(bold(2, 0));

    // Positions 0 and -2 leave the column where it is.
    for (const int pos : {0, -2}) {
        manager.SetColumnOrder(QStringLiteral("FileSize"), pos);
        EXPECT_EQ(lvw.headerPosition(2), 1) << pos;
    }
    // -1 puts the column back in its own place, and the bold mark returns to sub-item 0.
    manager.SetColumnOrder(QStringLiteral("FileSize"), -1);
    EXPECT_EQ(lvw.headerPosition(2), 2);
    EXPECT_TRUE(bold(2, 0));
    EXPECT_FALSE(bold(2, 1));

    // An unknown name moves nothing and shows nothing.
    manager.SetColumnOrder(QStringLiteral("nothing"), 1);
    EXPECT_EQ(lvw.headerPosition(1), 1);
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(ColumnModelTest, BindingSetsTheViewAndTheSelectionMode)
{
    // These defaults come from the fixture's binding, whose manager does not handle list events.
    EXPECT_TRUE(manager.MultiSelect());
    EXPECT_TRUE(lvw.multiSelect());
    EXPECT_TRUE(lvw.allowColumnReorder());
    EXPECT_TRUE(lvw.gridLines());
    EXPECT_TRUE(manager.AllowSorting());
    EXPECT_FALSE(manager.WithListViewEvents());

    CListViewManager single;
    ListViewWidget other;
    // The selection mode set before binding reaches the widget through setListView.
    single.setMultiSelect(false);
    single.setListView(&other);
    EXPECT_FALSE(other.multiSelect());

    manager.setCancel(true);
    EXPECT_TRUE(manager.Cancel());
    // Reading Cancel does not reset it.
    EXPECT_TRUE(manager.Cancel());
}

} // namespace
