// Typed cells under Portuguese regional settings: "." thousands, "," decimals.
#include "ListViewFixture.h"

using namespace util;
using namespace widgets;
using namespace listview;

namespace {

// Six typed columns under Portuguese settings, with one row added so each test writes and reads
// row 1. The field names are the lower-case ones given to AssignFields, not the captions.
class TypedColumnsTest : public PortugueseListViewFixture
{
protected:
    void SetUp() override
    {
        PortugueseListViewFixture::SetUp();
        manager.AssignColumns({"Texto", 1500, 0, "Valor", 1200, 1, "Data", 1000, 0, "Estado", 900,
                               0, "Hora", 800, 2, "Outro", 800, 0});
        manager.AssignFormats(
            {0, 0, "", 1, 2, "", 3, 0, "", 4, 0, "1:Activa;0:Inactiva;", 5, 0, "", 2, 0, ""});
        manager.AssignFields({"texto", "valor", "data", "estado", "hora", "outro"});
        manager.AddNewItem();
    }
    // Row 1's sort key for the column, or an invalid variant when the column keeps none.
    QString sortKey(int column) const
    {
        return lvw.item(1)->data(column, ListViewWidget::SortKeyRole).toString();
    }
};

TEST_F(TypedColumnsTest, EachTypeShowsStoresAndReadsBackItsValue)
{
    struct Case
    {
        const char *field;
        rt::Variant value;
        int column;
        const char *shown;
        const char *key; // nullptr: no sort key
        rt::Variant readBack;
    };
    // Amounts read back as rt::Currency raw values in ten-thousandths, so 1234.5 is 12345000. Null
    // shows and reads back as zero. Dates show as dd-mm-yyyy but key and read back as given. Times
    // show padded but key as given. texto and outro keep no key.
    const Case cases[] = {
        {"texto", "abc", 0, "abc", nullptr, "abc"},
        {"valor", 1234.5, 1, "1.234,50", "000000000001234.5000", rt::Currency::fromRaw(12345000)},
        {"valor", -2.5, 1, "-2,50", "-999999999999997.4999", rt::Currency::fromRaw(-25000)},
        {"valor", rt::Variant::null(), 1, "0,00", "000000000000000.0000", rt::Currency()},
        {"data", "2026-12-07", 2, "07-12-2026", "2026-12-07", "2026-12-07"},
        {"estado", "1", 3, "Activa", "1", "1"},
        {"estado", "", 3, "", "", ""},
        {"estado", rt::Variant::null(), 3, "", "", ""},
        {"hora", "7:5", 4, "07:05", "7:5", "7:5"},
        {"outro", 12, 5, "12", nullptr, "12"},
    };
    for (const Case &c : cases) {
        const QString field = QString::fromLatin1(c.field);
        manager.SetColumnValue(field, c.value, 1);
        EXPECT_EQ(text(1, c.column), QString::fromUtf8(c.shown)) << c.field;
        if (c.key)
            EXPECT_EQ(sortKey(c.column), QString::fromUtf8(c.key)) << c.field;
        else
            EXPECT_FALSE(lvw.item(1)->data(c.column, ListViewWidget::SortKeyRole).isValid());
        const rt::Variant got = manager.GetColumnValue(field, 1);
        // readBack is what GetColumnValue returns, not what was written: outro's 12 comes back as
        // the text "12".
        EXPECT_TRUE(got == c.readBack) << c.field << " " << got.toString().toStdString();
    }
}

TEST_F(TypedColumnsTest, NumberReadsBackRoundedToItsDecimalsAndRefusesText)
{
    manager.SetColumnValue(QStringLiteral("valor"), 2.675, 1);
    // With two decimals, 2.675 reads back as raw 26800, that is 2.68, while the key keeps four
    // decimals, 2.6750.
    EXPECT_TRUE(manager.GetColumnValue(QStringLiteral("valor"), 1) == rt::Currency::fromRaw(26800));
    EXPECT_EQ(sortKey(1), QStringLiteral("000000000000002.6750"));

    // Text that is no number raises rt::ErrTypeMismatch instead of being stored.
    try {
        manager.SetColumnValue(QStringLiteral("valor"), QStringLiteral("abc"), 1);
        ADD_FAILURE() << "no error";
    } catch (const rt::Error &e) {
        EXPECT_EQ(e.number(), rt::ErrTypeMismatch);
    }
    // The failed write leaves the earlier 2,68 shown.
    EXPECT_EQ(text(1, 1), QStringLiteral("2,68"));
}

TEST_F(TypedColumnsTest, FirstColumnOfTypeNumberKeysLikeAnyOther)
{
    // A second widget and manager with one number column. The Portuguese settings still apply,
    // giving 1.234,5 with the column's single decimal.
    ListViewWidget other;
    CListViewManager m;
    m.setListView(&other);
    m.AppendColumns(QStringLiteral("Total"), 1000, 0, 1, 1, QString(), QStringLiteral("Total"));
    const int r = m.AddNewItem();
    m.SetColumnValue(QStringLiteral("total"), 1234.5, r);
    EXPECT_EQ(other.item(r)->text(0), QStringLiteral("1.234,5"));
    // Column 0 gets the same fixed-width key as any other number column.
    EXPECT_EQ(other.item(r)->data(0, ListViewWidget::SortKeyRole).toString(),
              QStringLiteral("000000000001234.5000"));
    EXPECT_TRUE(m.GetColumnValue(QStringLiteral("Total"), r) == rt::Currency::fromRaw(12345000));
}

TEST_F(TypedColumnsTest, ClientFileListAddsAndReadsItsRows)
{
    ListViewWidget files;
    CListViewManager m;
    m.setListView(&files);
    defineFileList(m);
    const struct
    {
        const char *name;
        double size;
        const char *shown;
    } rows[] = {{"E0001R0002T0001N000000000001.plw", 1536, "1.536"},
                {"E0001R0002T0001N000000000002.plw", 12, "12"},
                {"E0001R0002T0001N000000000003.plw", 2500000, "2.500.000"}};
    for (const auto &row : rows) {
        const int r = m.AddNewItem();
        // No row is passed, yet the values land on row r, the row just added, as the check below
        // shows.
        m.SetColumnValue(QStringLiteral("FileName"), QString::fromLatin1(row.name));
        m.SetColumnValue(QStringLiteral("FileSize"), row.size);
        // Sizes show with '.' as the thousands separator and no decimals, so 2500000 shows as
        // 2.500.000.
        EXPECT_EQ(files.item(r)->text(1), QString::fromLatin1(row.shown));
    }
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(m.GetColumnValue(QStringLiteral("FileName"), r).toString(),
                  QString::fromLatin1(rows[r - 1].name));
        // Names and sizes read back as written.
        EXPECT_EQ(m.GetColumnValue(QStringLiteral("FileSize"), r).toDouble(), rows[r - 1].size);
    }
}

} // namespace
