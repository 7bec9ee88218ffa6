#include "ControlWindow.h"

#include "controls/ComboMes.h"
#include "controls/InnerCombo.h"
#include "controls/PropertyBag.h"

using namespace controls;

namespace {

class ComboMesTest : public ControlWindow
{
protected:
    ComboMesTest()
    {
        box = new ComboMes(&window);
        box->setObjectName(QStringLiteral("cboMes"));
        QObject::connect(box, &ComboMes::MesClick, [this] { ++clicks; });
        show(box);
    }

    ComboMes *box = nullptr;
    int clicks = 0;
};

} // namespace

// Mes chooses the month by number; anything that is no month number from 1 to 12 chooses
// January. MesClick comes once at the end, and once more when the choice changed.
TEST_F(ComboMesTest, MesChoosesTheMonth)
{
    EXPECT_FALSE(box->Mes().isValid()); // nothing chosen yet
    EXPECT_FALSE(box->DMes().isValid());
    const struct
    {
        QVariant value;
        int month;
        const char *name;
    } cases[] = {
        {5, 5, "Maio"},
        {6, 6, "Junho"}, // the month already chosen
        {12, 12, "Dezembro"},
        {QStringLiteral("7"), 7, "Julho"},
        {2.5, 3, "Março"}, // index 1.5, halves to even
        {1.5, 1, "Janeiro"},
        {11.6, 12, "Dezembro"},
        {12.4, 1, "Janeiro"}, // above 12
        {0, 1, "Janeiro"},
        {13, 1, "Janeiro"},
        {-1, 1, "Janeiro"},
        {true, 1, "Janeiro"},
        {QStringLiteral("Maio"), 1, "Janeiro"},
        {QString(), 1, "Janeiro"},
        {QVariant(), 1, "Janeiro"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        box->setMes(6);
        clicks = 0;
        box->setProperty("Mes", c.value);
        EXPECT_EQ(box->Mes(), QVariant(c.month));
        EXPECT_EQ(box->property("DMes").toString(), QString::fromUtf8(c.name));
        EXPECT_EQ(clicks, c.month == 6 ? 1 : 2);
    }
    box->setProperty("DMes", QStringLiteral("Abril"));
    EXPECT_EQ(box->Mes(), QVariant(1));
}

// The user's choices raise MesClick; every typed character reaches the host, which may
// change it or drop it.
TEST_F(ComboMesTest, UserChoicesAndKeys)
{
    QList<int> seen;
    QObject::connect(box, &ComboMes::KeyPress, [&](std::int16_t &k) {
        seen.append(k);
        if (k == 'x')
            k = 0;
        else if (k == 'o')
            k = 'N';
    });
    box->setMes(3);
    focus(box->Combo1);
    clicks = 0;
    QTest::keyClick(box->Combo1, Qt::Key_Down);
    EXPECT_EQ(box->Mes(), QVariant(4));
    EXPECT_EQ(clicks, 1);
    QTest::keyClick(box->Combo1, 'o');
    EXPECT_EQ(box->DMes().toString(), QStringLiteral("Novembro"));
    QTest::keyClick(box->Combo1, 'x');
    EXPECT_EQ(box->DMes().toString(), QStringLiteral("Novembro"));
    EXPECT_EQ(seen, QList<int>({'o', 'x'}));
    EXPECT_EQ(clicks, 2);
}

// Acesso False keeps the look but takes no input; Enabled False greys the list.
TEST_F(ComboMesTest, AcessoAndEnabled)
{
    box->setMes(3);
    box->setAcesso(false);
    EXPECT_TRUE(box->Combo1->isEnabled());
    QTest::keyClick(box->Combo1, Qt::Key_Down);
    EXPECT_EQ(box->Mes(), QVariant(3));
    EXPECT_FALSE(box->Enabled());
    box->setControlEnabled(false);
    EXPECT_FALSE(box->Combo1->isEnabled());
    box->setControlEnabled(true);
    EXPECT_TRUE(box->Combo1->isEnabled());
    EXPECT_TRUE(box->Acesso());
}

// Every setting survives a save and load. The month current at saving is the default and
// is not stored, so the box opens on the month current at loading.
TEST_F(ComboMesTest, SettingsSurviveSaveAndLoad)
{
    PropertyBag fresh;
    ComboMes loadedFresh;
    loadedFresh.ReadProperties(fresh);
    EXPECT_EQ(loadedFresh.Mes(), QVariant(12)); // the month of today

    box->setMes(12); // the current month
    PropertyBag bag;
    box->WriteProperties(bag);
    EXPECT_EQ(bag.keys(), QStringList({QStringLiteral("fonte")}));
    box->setMes(11);
    PropertyBag november;
    box->WriteProperties(november);
    EXPECT_EQ(november.ReadProperty(QStringLiteral("Mes")), QVariant(11));

    box->setMes(2);
    box->setForeCor(255);
    box->setBackCor(0);
    box->setAcesso(false);
    QFont font = box->Fonte();
    font.setItalic(true);
    box->setFonte(font);
    PropertyBag changed;
    box->WriteProperties(changed);

    clock.set(QDateTime(QDate(2027, 1, 15), QTime(9, 0)));
    ComboMes later;
    later.ReadProperties(bag);
    EXPECT_EQ(later.Mes(), QVariant(1)); // saved in December, loaded in January
    EXPECT_EQ(later.DMes().toString(), QStringLiteral("Janeiro"));
    EXPECT_TRUE(later.Enabled());
    ComboMes kept;
    kept.ReadProperties(november);
    EXPECT_EQ(kept.Mes(), QVariant(11));

    ComboMes loaded;
    loaded.ReadProperties(changed);
    EXPECT_EQ(loaded.Mes(), QVariant(2));
    EXPECT_EQ(loaded.ForeCor(), 255);
    EXPECT_EQ(loaded.BackCor(), 0);
    EXPECT_FALSE(loaded.Acesso());
    EXPECT_FALSE(loaded.Enabled());
    EXPECT_TRUE(loaded.Fonte().italic());
    EXPECT_TRUE(loaded.Fonte().bold());
}
