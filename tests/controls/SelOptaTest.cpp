#include "ControlWindow.h"

#include "controls/InnerCombo.h"
#include "controls/PropertyBag.h"
#include "controls/SelOpta.h"

using namespace controls;

namespace {

class SelOptaTest : public ControlWindow
{
protected:
    SelOptaTest()
    {
        box = new SelOpta(&window);
        box->setObjectName(QStringLiteral("eselEstado"));
        QObject::connect(box, &SelOpta::SelClick, [this] { ++clicks; });
        show(box);
    }

    QStringList entries() const
    {
        QStringList texts;
        for (int i = 0; i < box->Combo1->count(); ++i)
            texts.append(box->Combo1->itemText(i));
        return texts;
    }

    SelOpta *box = nullptr;
    int clicks = 0;
};

} // namespace

// A key-and-text list fills the entries and chooses the first; a bad list is reported by
// the result, its text kept, and the entries before a bad item stay with none chosen.
TEST_F(SelOptaTest, ListParsing)
{
    const QString longList = QStringLiteral("A:x;").repeated(8192); // 32768 characters
    const struct
    {
        QString list;
        bool loaded;
        QStringList shown;
        const char *chave;
    } cases[] = {
        {QStringLiteral("A:Alfa;B:Beta;"), true, {"Alfa", "Beta"}, "A"},
        {QStringLiteral("A:Alfa;B:Beta"), true, {"Alfa"}, "A"}, // text after the last ";"
        {QStringLiteral("A:x:y;"), true, {"x:y"}, "A"},
        {QStringLiteral(":Nada;1:;"), true, {"Nada", ""}, ""},
        {QStringLiteral("A:Alfa;Mau;C:Gama;"), false, {"Alfa"}, ""},
        {QStringLiteral(";A:Alfa;"), false, {}, ""},
        {QStringLiteral("A:Alfa"), false, {}, ""},
        {longList, false, {"Um", "Dois"}, "1"}, // too long: the box as it was
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list.left(20).toStdString());
        box->setLista(QStringLiteral("1:Um;2:Dois;"));
        clicks = 0;
        EXPECT_EQ(box->setLista(c.list), c.loaded);
        EXPECT_EQ(box->Lista(), c.list);
        EXPECT_EQ(entries(), c.shown);
        EXPECT_EQ(box->Chave(), QString::fromLatin1(c.chave));
        if (c.loaded) {
            EXPECT_EQ(box->Combo1->currentIndex(), 0);
            EXPECT_EQ(box->Texto().toString(), c.shown.first());
            EXPECT_EQ(clicks, 1);
        } else if (c.list != longList) {
            EXPECT_EQ(box->Combo1->currentIndex(), -1);
            EXPECT_EQ(box->Texto().toString(), QString());
        }
    }
    // By name, as a host or the loading of the control sets it.
    EXPECT_TRUE(box->setProperty("Lista", QStringLiteral("X:Xis;")));
    EXPECT_EQ(box->property("Chave").toString(), QStringLiteral("X"));
}

// Chave chooses the first entry whose key equals it without regard to case, or the first
// entry (Found False); SelClick only when the choice changes.
TEST_F(SelOptaTest, ChaveLookup)
{
    box->setLista(QStringLiteral("A:Alfa;b:Beta;B:Outra;"));
    const struct
    {
        const char *chave;
        bool found;
        const char *text;
        const char *read;
        int clicks;
    } cases[] = {
        {"b", true, "Beta", "b", 1}, {"B", true, "Beta", "b", 0}, {"Z", false, "Alfa", "A", 1},
        {"a", true, "Alfa", "A", 0}, {"", false, "Alfa", "A", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chave);
        clicks = 0;
        box->setProperty("Chave", QString::fromLatin1(c.chave));
        EXPECT_EQ(box->Found(), c.found);
        EXPECT_EQ(box->Texto().toString(), QString::fromLatin1(c.text));
        EXPECT_EQ(box->Chave(), QString::fromLatin1(c.read));
        EXPECT_EQ(clicks, c.clicks);
    }
}

// An empty list empties the box and forgets the keys: an old key is no longer found.
TEST_F(SelOptaTest, EmptyListForgetsTheKeys)
{
    box->setLista(QStringLiteral("A:Alfa;B:Beta;"));
    box->setChave(QStringLiteral("B"));
    EXPECT_TRUE(box->Found());
    EXPECT_TRUE(box->setLista(QString()));
    EXPECT_EQ(box->Combo1->count(), 0);
    EXPECT_FALSE(box->Found());
    box->setChave(QStringLiteral("B"));
    EXPECT_FALSE(box->Found());
    EXPECT_EQ(box->Chave(), QString());
    EXPECT_EQ(box->Texto().toString(), QString());
}

// The user's choices raise SelClick and typed characters reach the host; a locked list
// keeps its choice; Enabled greys it. A height below the least one comes back.
TEST_F(SelOptaTest, UserChoicesLockedAndHeight)
{
    QList<int> seen;
    QObject::connect(box, &SelOpta::KeyPress, [&](std::int16_t &k) { seen.append(k); });
    box->setLista(QStringLiteral("A:Alfa;B:Beta;G:Gama;"));
    focus(box->Combo1);
    clicks = 0;
    QTest::keyClick(box->Combo1, Qt::Key_Down);
    QTest::keyClick(box->Combo1, 'g');
    EXPECT_EQ(box->Chave(), QStringLiteral("G"));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(seen, QList<int>({'g'}));

    box->setLocked(true);
    QTest::keyClick(box->Combo1, Qt::Key_Up);
    QTest::keyClick(box->Combo1, 'a');
    QTest::mouseClick(box->Combo1, Qt::LeftButton);
    EXPECT_EQ(box->Chave(), QStringLiteral("G"));
    EXPECT_EQ(clicks, 2);
    box->setChave(QStringLiteral("A")); // the program still may
    EXPECT_EQ(box->Chave(), QStringLiteral("A"));
    box->setLocked(false);

    box->setControlEnabled(false);
    EXPECT_FALSE(box->Combo1->isEnabled());
    box->setControlEnabled(true);

    box->resize(200, 5);
    EXPECT_GE(box->height(), 21);
    EXPECT_EQ(box->height(), std::max(21, box->Combo1->sizeHint().height()));
    EXPECT_EQ(box->Combo1->width(), 200);
}

// Every setting survives a save and load; the list is loaded first, so its first entry is
// chosen.
TEST_F(SelOptaTest, SettingsSurviveSaveAndLoad)
{
    PropertyBag fresh;
    box->WriteProperties(fresh);
    EXPECT_EQ(fresh.keys(), QStringList({QStringLiteral("Fonte")}));

    box->setLista(QStringLiteral("1:Activa;0:Inactiva;"));
    box->setChave(QStringLiteral("0"));
    box->setControlEnabled(false);
    box->setBackCor(255);
    box->setLocked(true);
    QFont font = box->Fonte();
    font.setItalic(true);
    box->setFonte(font);
    PropertyBag bag;
    box->WriteProperties(bag);
    EXPECT_EQ(
        bag.keys(),
        QStringList({QStringLiteral("Lista"), QStringLiteral("Fonte"), QStringLiteral("Enabled"),
                     QStringLiteral("BackCor"), QStringLiteral("Locked")}));

    SelOpta loaded;
    loaded.ReadProperties(bag);
    EXPECT_EQ(loaded.Lista(), QStringLiteral("1:Activa;0:Inactiva;"));
    EXPECT_EQ(loaded.Chave(), QStringLiteral("1"));
    EXPECT_FALSE(loaded.Enabled());
    EXPECT_EQ(loaded.BackCor(), 255);
    EXPECT_TRUE(loaded.Locked());
    EXPECT_TRUE(loaded.Fonte().italic());
}
