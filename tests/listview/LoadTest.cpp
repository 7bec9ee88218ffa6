// Loading from queries on a real SQLite database, adding and refreshing single rows.
#include "ListViewFixture.h"

#include "platform/ado/Connection.h"
#include "support/sitedb/SiteDatabase.h"

#include <QRegularExpression>

using namespace util;
using namespace widgets;
using namespace listview;

namespace {

// Each test runs under Portuguese regional settings against an Artigos table of three rows. Row 3
// is null in every field except its price, -2.5.
class LoadTest : public PortugueseListViewFixture
{
protected:
    void SetUp() override
    {
        PortugueseListViewFixture::SetUp();
        ASSERT_TRUE(db.exec(QStringLiteral(
            "create table Artigos (NumRegisto integer primary key, Nome text, Preco real, "
            "Data text, Estado text, Hora text)")));
        // Values are passed as SQL literals with their own quotes; the time '7:5' is stored
        // unpadded.
        addArticle(1, "'Alfa'", "1234.5", "'2026-12-07'", "'1'", "'7:5'");
        addArticle(2, "'Beta'", "null", "'2025-01-31'", "'0'", "'10:30'");
        addArticle(3, "null", "-2.5", "null", "null", "null");
        connection = db.connect();
        // The flat list holds triples of caption, width and type number, which gives five columns.
        manager.AssignColumns(
            {"Nome", 1500, 0, "Preço", 1200, 1, "Data", 1000, 0, "Estado", 900, 0, "Hora", 800, 2});
        // The list holds triples of an index, a number and a format string. The Estado entry pairs
        // stored values with texts, so a stored 1 is shown as "Activa" and a 0 as "Inactiva".
        manager.AssignFormats(
            {0, 0, "", 1, 2, "", 3, 0, "", 4, 0, "1:Activa;0:Inactiva;", 5, 0, ""});
        // Query fields, given in the same order as the columns.
        manager.AssignFields({"Nome", "Preco", "Data", "Estado", "Hora"});
    }
    void addArticle(int id, const char *nome, const char *preco, const char *data,
                    const char *estado, const char *hora)
    {
        ASSERT_TRUE(db.exec(QStringLiteral("insert into Artigos values (%1, %2, %3, %4, %5, %6)")
                                .arg(id)
                                .arg(QLatin1String(nome), QLatin1String(preco), QLatin1String(data),
                                     QLatin1String(estado), QLatin1String(hora))));
    }
    // An empty sql makes the manager choose the query itself, and keep asks it to keep the
    // selected position.
    bool load(const QString &sql = QString(), bool keep = false)
    {
        return manager.Load(*connection, sql, keep);
    }
    // The sort key that a formatted column stores beside its shown text.
    QString key(int row, int column) const
    {
        return lvw.item(row)->data(column, ListViewWidget::SortKeyRole).toString();
    }

    const QString all = QStringLiteral("select * from Artigos order by NumRegisto");
    testing_support::SiteDatabase db;
    std::unique_ptr<ado::Connection> connection;
};

// With no query given and none before, Load returns true, loads nothing and emits no RecordCount.
// A query that is given is stored trimmed. FirstSQL keeps the first query and LastSQL follows the
// latest one.
TEST_F(LoadTest, TheQueryIsTheOneGivenElseTheLastElseTheFirst)
{
    QSignalSpy counts(&manager, &CListViewManager::RecordCount);
    EXPECT_TRUE(load());
    EXPECT_EQ(lvw.count(), 0);
    EXPECT_EQ(counts.count(), 0);

    const QString two = QStringLiteral("select * from Artigos where NumRegisto <= 2");
    EXPECT_TRUE(load(QStringLiteral("  ") + two + QStringLiteral(" ")));
    EXPECT_EQ(manager.LastSQL(), two);
    EXPECT_EQ(manager.FirstSQL(), two);
    EXPECT_EQ(lvw.count(), 2);

    EXPECT_TRUE(load(all));
    EXPECT_EQ(manager.LastSQL(), all);
    EXPECT_EQ(manager.FirstSQL(), two);
    ASSERT_TRUE(db.exec(QStringLiteral("delete from Artigos where NumRegisto = 3")));
    EXPECT_TRUE(load()); // the last query again, on today's rows
    EXPECT_EQ(names(), (QStringList {QStringLiteral("Alfa"), QStringLiteral("Beta")}));

    // A manager with only FirstSQL set loads that query; LastSQL stays empty because Load was
    // given no query.
    ListViewWidget other;
    CListViewManager second;
    second.setListView(&other);
    second.AssignColumns({"Nome", 1500, 0});
    second.AssignFields({"Nome"});
    second.setFirstSQL(QStringLiteral("select Nome from Artigos where NumRegisto = 2"));
    EXPECT_TRUE(second.Load(*connection));
    ASSERT_EQ(other.count(), 1);
    EXPECT_EQ(other.item(1)->text(0), QStringLiteral("Beta"));
    EXPECT_TRUE(second.LastSQL().isEmpty());
}

// RecordCount comes once with the total, 3, before ActualRecord reports 1, 2 and 3.
TEST_F(LoadTest, EventsCountTheRowsAndCancelStopsAfterTheRowInHand)
{
    QList<int> events; // counts as positive, progress as negative
    QObject::connect(&manager, &CListViewManager::RecordCount, [&](int n) { events.append(n); });
    QObject::connect(&manager, &CListViewManager::ActualRecord, [&](int n) { events.append(-n); });
    EXPECT_TRUE(load(all));
    EXPECT_EQ(events, (QList<int> {3, -1, -2, -3}));

    // Each ActualRecord requests a stop, yet the list ends with two rows. Cancel then reads false,
    // so the flag is cleared once the load ends.
    const auto stop = QObject::connect(&manager, &CListViewManager::ActualRecord,
                                       [&](int) { manager.setCancel(true); });
    EXPECT_TRUE(load());
    EXPECT_EQ(lvw.count(), 2);
    EXPECT_FALSE(manager.Cancel());
    QObject::disconnect(stop);

    // A stop request left over from outside a load, or from a failed one, stops nothing.
    manager.setCancel(true);
    EXPECT_TRUE(load());
    EXPECT_EQ(lvw.count(), 3);
    manager.setCancel(true);
    EXPECT_FALSE(load(QStringLiteral("select * from Nowhere")));
    // A failed load also leaves Cancel cleared, so the next load fills all three rows.
    EXPECT_FALSE(manager.Cancel());
    EXPECT_TRUE(load(all));
    EXPECT_EQ(lvw.count(), 3);
}

// Row 5 selected, then a reload of only three rows with keep, gives the new last row, 3. Row 2 on
// the same rows with keep stays at 2. Without keep, the first row is selected. The mark and the
// bold follow the selection in each case.
TEST_F(LoadTest, KeepingThePositionSelectsTheSameRowOrTheLast)
{
    for (int id = 4; id <= 5; ++id)
        addArticle(id, "'x'", "1", "null", "null", "null");
    struct Case
    {
        int selected;
        const char *reload; // nullptr: the same rows
        bool keep;
        int expected;
    };
    const Case cases[] = {
        {5, "select * from Artigos where NumRegisto <= 3", true, 3},
        {2, nullptr, true, 2},
        {4, nullptr, false, 1},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(load(all));
        manager.SetSelectedItem(c.selected);
        ASSERT_TRUE(load(c.reload ? QString::fromLatin1(c.reload) : QString(), c.keep));
        EXPECT_EQ(lvw.selectedItem(), lvw.item(c.expected)) << c.selected;
        EXPECT_EQ(manager.LastItemClicked(), lvw.item(c.expected));
        for (int r = 1; r <= lvw.count(); ++r)
            EXPECT_EQ(bold(r), r == c.expected) << c.selected << " row " << r;
    }
}

// Numbers use "." for thousands and "," for decimals, and dates use the regional dd-MM-yyyy form.
// Times are shown padded while the key keeps the stored text. The price key is 20 characters with
// four decimals: 1234.5 gives 000000000001234.5000. A negative amount is keyed as
// 999999999999999.9999 plus the amount, so -2.5 gives 999999999999997.4999.
TEST_F(LoadTest, EachColumnTypeShowsItsRegionalFormAndKeepsItsKey)
{
    ASSERT_TRUE(load(all));
    ASSERT_EQ(lvw.count(), 3);
    struct Case
    {
        int row;
        int column;
        const char *shown;
        const char *key; // nullptr: a text column keeps none
    };
    const Case cases[] = {
        {1, 0, "Alfa", nullptr},
        {1, 1, "1.234,50", "000000000001234.5000"},
        {1, 2, "07-12-2026", "2026-12-07"},
        {1, 3, "Activa", "1"},
        {1, 4, "07:05", "7:5"},
        {2, 1, "0,00", "00000000000000000000"}, // Null: the formatted zero
        {2, 3, "Inactiva", "0"},
        {2, 4, "10:30", "10:30"},
        {3, 0, "", nullptr}, // Null text
        {3, 1, "-2,50", "-999999999999997.4999"},
        {3, 2, "", ""},
        {3, 3, "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(text(c.row, c.column), QString::fromUtf8(c.shown)) << c.row << "," << c.column;
        if (c.key) {
            EXPECT_EQ(key(c.row, c.column), QString::fromLatin1(c.key)) << c.row << "," << c.column;
        }
    }
    // Each row's tag holds its NumRegisto, and every loaded row is checked.
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(ListViewWidget::tag(lvw.item(r)).toInt32(), r);
        EXPECT_TRUE(lvw.isChecked(lvw.item(r)));
    }
    EXPECT_EQ(manager.IdField(), QStringLiteral("NumRegisto"));
    // Values are read back as stored, not as shown: the price is a Currency whose raw 12345000
    // equals 1234.5, and Estado reads "1" rather than "Activa".
    EXPECT_TRUE(manager.GetColumnValue(QStringLiteral("Preco"), 1)
                == rt::Currency::fromRaw(12345000));
    EXPECT_EQ(manager.GetColumnValue(QStringLiteral("Estado"), 1).toString(), QStringLiteral("1"));
}

// A failing query shows one Critical box whose text is a number, " - " and the message. Load then
// returns false, and the list and its mark are cleared. A manager with no list view also returns
// false with a box.
TEST_F(LoadTest, BadSqlShowsNumberAndTextAndGivesFalse)
{
    ASSERT_TRUE(load(all));
    EXPECT_FALSE(load(QStringLiteral("select * from Nowhere")));
    ASSERT_EQ(notifier.boxes.size(), 1);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^-?\\d+ - .+")).match(notifier.boxes[0].text).hasMatch())
        << notifier.boxes[0].text.toStdString();
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::Critical);
    EXPECT_EQ(lvw.count(), 0);
    EXPECT_EQ(manager.LastItemClicked(), nullptr);

    CListViewManager unbound;
    EXPECT_FALSE(unbound.Load(*connection, all));
    EXPECT_EQ(notifier.boxes.size(), 2);
}

// The quoted text is bound as a value, so it matches only row 4, whose name is that exact text. A
// reload with no query binds the same value again and keeps that one row; a different value
// matches nothing.
TEST_F(LoadTest, BoundValuesStayValuesAndAReloadBindsThemAgain)
{
    addArticle(4, "'O''Brien'' or 1=1 --'", "1", "null", "null", "null");
    const QString byName = QStringLiteral("select * from Artigos where Nome = ?");
    EXPECT_TRUE(manager.Load(*connection, byName, {QStringLiteral("O'Brien' or 1=1 --")}));
    ASSERT_EQ(lvw.count(), 1);
    EXPECT_EQ(ListViewWidget::tag(lvw.item(1)).toInt32(), 4);
    EXPECT_TRUE(manager.Load(*connection, QString(), false));
    EXPECT_EQ(lvw.count(), 1);
    EXPECT_TRUE(manager.Load(*connection, byName, {QStringLiteral("O'Brien")}));
    EXPECT_EQ(lvw.count(), 0);
}

// Rate 2 for USD turns 1234.5 into 2469 and -2.5 into -5. The XYZ column finds no rate and shows
// the amount as it is.
TEST_F(LoadTest, CurrencyColumnsConvertWithRatesReadOncePerLoad)
{
    ASSERT_TRUE(
        db.exec(QStringLiteral("create table cambios (codigo text, valor real, valor1 real)")));
    ASSERT_TRUE(db.exec(QStringLiteral("insert into cambios values ('USD', 2, 5)")));
    ListViewWidget other;
    CListViewManager m;
    m.setListView(&other);
    m.AppendColumns(QStringLiteral("Preço"), 1000, 1, 1, 2, QStringLiteral("USD"),
                    QStringLiteral("Preco"));
    m.AppendColumns(QStringLiteral("Outro"), 1000, 1, 1, 2, QStringLiteral("XYZ"),
                    QStringLiteral("Preco"));
    // A rate changed while the list loads is not seen before the next load.
    QObject::connect(&m, &CListViewManager::ActualRecord,
                     [&](int) { db.exec(QStringLiteral("update cambios set valor = 3")); });
    ASSERT_TRUE(m.Load(*connection,
                       QStringLiteral("select Preco from Artigos where Preco is not null "
                                      "order by NumRegisto")));
    ASSERT_EQ(other.count(), 2);
    EXPECT_EQ(other.item(1)->text(0), QStringLiteral("2.469,00"));
    EXPECT_EQ(other.item(2)->text(0), QStringLiteral("-5,00"));
    EXPECT_EQ(other.item(1)->text(1), QStringLiteral("1.234,50")); // no rate: unchanged
    // The key stays that of the amount in the row.
    EXPECT_EQ(other.item(1)->data(0, ListViewWidget::SortKeyRole).toString(),
              QStringLiteral("000000000001234.5000"));
    // The rate changed to 3 during the last load now applies: 1234.5 × 3 = 3703.5.
    ASSERT_TRUE(m.Load(*connection));
    EXPECT_EQ(other.item(1)->text(0), QStringLiteral("3.703,50"));

    // The home currency is shown as it is, and without a rate table amounts become 0.
    globals().MoedaPadrao = QStringLiteral("usd ");
    ASSERT_TRUE(db.exec(QStringLiteral("drop table cambios")));
    ASSERT_TRUE(m.Load(*connection));
    EXPECT_EQ(other.item(1)->text(0), QStringLiteral("1.234,50"));
    EXPECT_EQ(other.item(1)->text(1), QStringLiteral("0,00"));
    // The missing rate table is logged once for the load, not once for each row, and shows no box.
    EXPECT_EQ(notifier.log.size(), 1);
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

// With no defaults the amount is multiplied by valor 2: 1234.5 gives 2469. Year 2005 divides by
// valor1 5: 246.90. Cross GBP multiplies by 2 and divides by 3: 823. A cross code equal to USD
// divides by 2: 617.25, and 12345678.91 gives 6172839.455, shown rounded as 6.172.839,46.
TEST_F(LoadTest, CurrencyColumnsFollowTheProgramsExchangeDefaults)
{
    ASSERT_TRUE(
        db.exec(QStringLiteral("create table cambios (codigo text, valor real, valor1 real)")));
    ASSERT_TRUE(db.exec(QStringLiteral("insert into cambios values ('USD', 2, 5), ('GBP', 3, 8)")));
    addArticle(4, "'Grande'", "12345678.91", "null", "null", "null");
    ListViewWidget other;
    CListViewManager m;
    m.setListView(&other);
    m.AppendColumns(QStringLiteral("Preço"), 1000, 1, 1, 2, QStringLiteral("USD"),
                    QStringLiteral("Preco"));
    const struct
    {
        const char *what;
        QString cross, year, small, large;
    } cases[] = {
        // The large amount keeps its cents: the cross step is not rounded to a float.
        {"no defaults: through the empty cross code", "", "", "2.469,00", "24.691.357,82"},
        {"a later year: one rate from valor1", "", "2005", "246,90", "2.469.135,78"},
        {"a cross currency: its rate, then the code's", "GBP", "", "823,00", "8.230.452,61"},
        {"the cross currency is the code: one rate", "usd", "", "617,25", "6.172.839,46"},
    };
    for (const auto &c : cases) {
        globals().MoedaSecundaria = c.cross;
        globals().AnoCambios = c.year;
        ASSERT_TRUE(m.Load(*connection,
                           QStringLiteral("select Preco from Artigos where "
                                          "NumRegisto in (1, 4) order by NumRegisto")))
            << c.what;
        ASSERT_EQ(other.count(), 2);
        EXPECT_EQ(other.item(1)->text(0), c.small) << c.what;
        EXPECT_EQ(other.item(2)->text(0), c.large) << c.what;
    }
    // The rate table exists in every case, so nothing is logged.
    EXPECT_TRUE(notifier.log.isEmpty());
}

// AddItem appends the query's row as a checked, selected and bold item, with multi-select still
// on. It emits one ListItemClick that carries the new item twice.
TEST_F(LoadTest, AddItemAppendsTheRowAsTheMarkedOne)
{
    ASSERT_TRUE(load(QStringLiteral("select * from Artigos where NumRegisto <= 2")));
    ASSERT_EQ(manager.LastItemClicked(), lvw.item(1));
    QSignalSpy clicks(&manager, &CListViewManager::ListItemClick);
    const QString byId = QStringLiteral("select * from Artigos where NumRegisto = ?");
    manager.AddItem(*connection, byId, {3});
    ASSERT_EQ(lvw.count(), 3);
    EXPECT_EQ(ListViewWidget::tag(lvw.item(3)).toInt32(), 3);
    EXPECT_EQ(text(3, 1), QStringLiteral("-2,50"));
    EXPECT_TRUE(lvw.isChecked(lvw.item(3)));
    EXPECT_EQ(lvw.selectedItem(), lvw.item(3));
    EXPECT_EQ(manager.LastItemClicked(), lvw.item(3));
    EXPECT_TRUE(bold(3));
    EXPECT_FALSE(bold(1));
    EXPECT_TRUE(lvw.multiSelect());
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks[0][0].value<QTreeWidgetItem *>(), lvw.item(3));
    EXPECT_EQ(clicks[0][1].value<QTreeWidgetItem *>(), lvw.item(3));

    // A query with no row still emits ListItemClick, bringing the count to two.
    manager.AddItem(*connection, byId, {99}); // no row: nothing added, the mark stays
    EXPECT_EQ(lvw.count(), 3);
    EXPECT_EQ(manager.LastItemClicked(), lvw.item(3));
    EXPECT_TRUE(bold(3));
    EXPECT_EQ(clicks.count(), 2);

    // Unlike Load, which returns false and shows a box, a failing query here throws rt::Error and
    // adds nothing.
    EXPECT_THROW(manager.AddItem(*connection, QStringLiteral("select * from Nowhere")), rt::Error);
    EXPECT_EQ(lvw.count(), 3);
}

TEST_F(LoadTest, AddItemKeepsASortedListInOrder)
{
    ASSERT_TRUE(load(QStringLiteral("select * from Artigos where NumRegisto <= 2")));
    manager.OrderByField(QStringLiteral("Preco")); // ascending: Beta (0), Alfa (1234.5)
    manager.AddItem(*connection, QStringLiteral("select * from Artigos where NumRegisto = 3"));
    // Row 3's null name and price of -2.5 sort it before Beta.
    EXPECT_EQ(names(), (QStringList {QString(), QStringLiteral("Beta"), QStringLiteral("Alfa")}));
    EXPECT_EQ(manager.LastItemClicked(), lvw.item(1));
    EXPECT_TRUE(bold(1));
}

// UpdateSelectedItem refills the selected row from the query and moves the mark from row 1 to it
// without emitting ListItemClick.
TEST_F(LoadTest, UpdateSelectedItemRefillsItAndMovesTheMark)
{
    ASSERT_TRUE(load(all));
    ASSERT_EQ(manager.LastItemClicked(), lvw.item(1));
    lvw.setSelectedItem(lvw.item(2));
    ASSERT_TRUE(db.exec(QStringLiteral("update Artigos set Nome = 'Gama', Estado = '1' "
                                       "where NumRegisto = 2")));
    QSignalSpy clicks(&manager, &CListViewManager::ListItemClick);
    manager.UpdateSelectedItem(*connection,
                               QStringLiteral("select * from Artigos where NumRegisto = ?"), {2});
    EXPECT_EQ(text(2), QStringLiteral("Gama"));
    EXPECT_EQ(text(2, 3), QStringLiteral("Activa"));
    EXPECT_EQ(lvw.count(), 3);
    EXPECT_EQ(manager.LastItemClicked(), lvw.item(2));
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(bold(r), r == 2) << r;
    EXPECT_EQ(clicks.count(), 0);

    // No row: the item stays as it was.
    manager.UpdateSelectedItem(*connection,
                               QStringLiteral("select * from Artigos where NumRegisto = ?"), {9});
    EXPECT_EQ(text(2), QStringLiteral("Gama"));
}

} // namespace
