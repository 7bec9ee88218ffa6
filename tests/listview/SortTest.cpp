// Sorting by header clicks and by field name: order, markers, typed keys.
#include "ListViewFixture.h"

using namespace listview;

namespace {

// Five columns under Portuguese settings. AssignFormats gives each column a type, a number of
// decimals and a code:text value list, which only Estado uses. AssignFields names each column's
// field in column order.
class SortTest : public PortugueseListViewFixture
{
protected:
    void SetUp() override
    {
        PortugueseListViewFixture::SetUp();
        manager.AssignColumns(
            {"Nome", 1500, 0, "Valor", 1200, 1, "Data", 1000, 0, "Estado", 900, 0, "Hora", 800, 0});
        manager.AssignFormats(
            {0, 0, "", 1, 0, "", 3, 0, "", 4, 0, "1:Zulu;2:Alfa;3:mike;", 5, 0, ""});
        manager.AssignFields({"Nome", "Valor", "Data", "Estado", "Hora"});
    }
    struct Row
    {
        const char *name;
        rt::Variant value, date, code, time;
    };
    // Each row is added and then filled by field name, one call per column.
    void addRows(const QList<Row> &rows)
    {
        for (const Row &row : rows) {
            const int r = manager.AddNewItem();
            manager.SetColumnValue(QStringLiteral("Nome"), QString::fromUtf8(row.name), r);
            manager.SetColumnValue(QStringLiteral("Valor"), row.value, r);
            manager.SetColumnValue(QStringLiteral("Data"), row.date, r);
            manager.SetColumnValue(QStringLiteral("Estado"), row.code, r);
            manager.SetColumnValue(QStringLiteral("Hora"), row.time, r);
        }
    }
    // Emits the widget's header-click signal as a user click would. Headers count from 1, so 1 is
    // Nome and 2 is Valor.
    void click(int header) { emit lvw.columnClick(header); }
};

TEST_F(SortTest, EachTypeSortsByItsValueNotItsText)
{
    addRows({
        {"b", 10, "2026-01-10", "1", "10:00"},
        {"C", -3, "31-12-2025", "2", "9:5"},
        {"a", 9, "2026-01-05", "3", "7:45"},
        {"d", rt::Variant::null(), "", "", "12:00"},
    });
    struct Case
    {
        const char *field;
        QStringList ascending;
    };
    // In Estado, mike lands before Zulu even though 'Z' precedes 'm' in character codes, so shown
    // texts compare without case. In Hora, 9:5 lands before 10:00 even though as text it would
    // follow it.
    const Case cases[] = {
        {"Nome", {"a", "b", "C", "d"}}, // without regard to case
        {"Valor", {"C", "d", "a", "b"}}, // -3, Null as 0, 9, 10
        {"Data", {"d", "C", "a", "b"}}, // no date first, then by date whatever the form
        {"Estado", {"d", "C", "a", "b"}}, // by the text shown: "", Alfa, mike, Zulu
        {"Hora", {"a", "C", "b", "d"}}, // 7:45, 9:05, 10:00, 12:00
    };
    for (const Case &c : cases) {
        const QString field = QString::fromLatin1(c.field);
        // 0 sorts ascending and 1 descending. Descending must be the exact reverse, so no two rows
        // tie on any field.
        manager.OrderByField(field, 0);
        EXPECT_EQ(names(), c.ascending) << c.field;
        manager.OrderByField(field, 1);
        QStringList descending = c.ascending;
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(names(), descending) << c.field;
    }
    EXPECT_EQ(lvw.headerCount(), 5);
    // Sorting adds no header, and the notifier recorded no boxes.
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

// A number's key text, compared as text, gives the amounts' order: negatives below zero and
// the larger magnitude lower.
TEST_F(SortTest, NumberKeysCompareAsTextInTheOrderOfTheAmounts)
{
    // The amounts reach four decimals and ten integer digits, and most have a negative
    // counterpart.
    const double amounts[] = {10, -1000, 0.5, -3, 9, -2.5, 0, -0.0001, 1234567890.5, -1234567890.5};
    QList<Row> rows;
    for (const double a : amounts)
        rows.append({"", a, "", "", ""});
    addRows(rows);
    // Keys are fixed-width: 1234.5 gives 000000000001234.5000 and -2.5 gives
    // -999999999999997.4999, that is 999999999999999.9999 - 2.5. '-' precedes '0', and a larger
    // magnitude leaves a smaller complement.
    QList<std::pair<QString, double>> keyed;
    for (int r = 1; r <= lvw.count(); ++r)
        keyed.append({lvw.item(r)->data(1, widgets::ListViewWidget::SortKeyRole).toString(),
                      amounts[r - 1]});
    // Sorted on key text alone, each next amount must be strictly larger.
    std::sort(keyed.begin(), keyed.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    for (qsizetype i = 1; i < keyed.size(); ++i)
        EXPECT_LT(keyed[i - 1].second, keyed[i].second)
            << keyed[i - 1].first.toStdString() << " " << keyed[i].first.toStdString();
}

TEST_F(SortTest, ClicksToggleTheOrderAndOnlyTheSortedHeaderShowsIt)
{
    click(2); // an empty list: captions only, the order is not toggled
    EXPECT_EQ(lvw.headerText(2), QStringLiteral("Valor"));
    addRows({{"a", 9, "", "", ""}, {"b", 10, "", "", ""}, {"c", 100, "", "", ""}});

    click(2);
    // Descending by value gives 100, 10, 9; by text, 9 would come first.
    EXPECT_EQ(names(), (QStringList {"c", "b", "a"}));
    EXPECT_EQ(lvw.headerText(2), QStringLiteral("Valor (Des.)"));
    click(1);
    EXPECT_EQ(names(), (QStringList {"a", "b", "c"}));
    EXPECT_EQ(lvw.headerText(1), QStringLiteral("Nome (Asc.)"));
    // Clicking Nome moves the marker, and Valor's caption is plain again.
    EXPECT_EQ(lvw.headerText(2), QStringLiteral("Valor"));
    EXPECT_TRUE(lvw.isSorted());

    // The marked row stays marked wherever it goes.
    manager.SetSelectedItem(1);
    click(1);
    EXPECT_EQ(names(), (QStringList {"c", "b", "a"}));
    // Row a moved from row 1 to row 3, and the mark, the selection and the bold moved with it.
    EXPECT_EQ(manager.LastItemClicked(), lvw.item(3));
    EXPECT_EQ(lvw.selectedItem(), lvw.item(3));
    EXPECT_TRUE(bold(3));

    manager.setAllowSorting(false);
    // With sorting off, a click changes neither the order nor the caption.
    click(1);
    EXPECT_EQ(names(), (QStringList {"c", "b", "a"}));
    EXPECT_EQ(lvw.headerText(1), QStringLiteral("Nome (Des.)"));
}

TEST_F(SortTest, OrderByFieldSetsTheOrderAndTheNextClickTogglesIt)
{
    addRows({{"a", 9, "", "", ""}, {"b", 10, "", "", ""}});
    manager.setAllowSorting(false); // the call sorts all the same
    // Field names are matched after trimming and without case.
    manager.OrderByField(QStringLiteral("  VALOR "));
    EXPECT_EQ(names(), (QStringList {"a", "b"}));
    EXPECT_EQ(lvw.headerText(2), QStringLiteral("Valor (Asc.)"));
    // An unknown field leaves the order and the marker as they were.
    manager.OrderByField(QStringLiteral("Nowhere"), 1);
    EXPECT_EQ(lvw.headerText(2), QStringLiteral("Valor (Asc.)"));

    manager.lvwColumnClick(2, false, 5); // any order but 0 is descending
    EXPECT_EQ(names(), (QStringList {"b", "a"}));
    manager.lvwColumnClick(2, true); // 1 - 5: still descending
    EXPECT_EQ(names(), (QStringList {"b", "a"}));
    EXPECT_EQ(lvw.headerText(2), QStringLiteral("Valor (Des.)"));
    // An order of 40000 raises rt::Error rather than counting as descending.
    EXPECT_THROW(manager.lvwColumnClick(2, false, 40000), rt::Error);
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(SortTest, ANewRowStaysWhereItIsPutUntilTheNextSort)
{
    addRows({{"b", 2, "", "", ""}, {"a", 1, "", "", ""}});
    manager.OrderByField(QStringLiteral("Nome"));
    addRows({{"0", 0, "", "", ""}});
    // The new row stays at the end, where it was added, and the list no longer counts as sorted.
    EXPECT_EQ(names(), (QStringList {"a", "b", "0"}));
    EXPECT_FALSE(lvw.isSorted());
    manager.OrderByField(QStringLiteral("Valor"));
    EXPECT_EQ(names(), (QStringList {"0", "a", "b"}));
}

} // namespace
