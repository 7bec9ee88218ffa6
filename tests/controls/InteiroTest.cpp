#include "ControlWindow.h"

#include "controls/InnerEdit.h"
#include "controls/Inteiro.h"
#include "controls/PropertyBag.h"
#include "controls/SpinButtons.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QToolButton>
#include <memory>

using namespace controls;

namespace {

const QString kTooBig = QStringLiteral("Número demasiado Grande !\ro Máximo é ");
const QString kTooSmall = QStringLiteral("Número demasiado Pequeno !\ro Mínimo é ");

// A window with an integer box above a text box that validates the box it takes the
// focus from and one that does not.
class InteiroTest : public ControlWindow
{
protected:
    InteiroTest()
    {
        box = new Inteiro(&window);
        box->setObjectName(QStringLiteral("eintTeste"));
        QObject::connect(box, &Inteiro::Change, [this] { ++changes; });
        show(box);
    }

    void enter() { focus(box->Text1); }
    void type(const QString &keys) { ControlWindow::type(box->Text1, keys); }

    Inteiro *box = nullptr;
    int changes = 0;
};

} // namespace

// What typing does to the box: digits, backspace and one minus sign pass; everything else,
// Enter included, is dropped and leaves the focus in the box.
TEST_F(InteiroTest, KeyFilter)
{
    const struct
    {
        const char *start;
        bool selectAll;
        const char *keys;
        const char *shown;
        std::int16_t valor;
    } cases[] = {
        {"0", true, "12", "12", 12},     {"0", true, "a b+.,", "0", 0},
        {"12", false, "-", "12-", 12}, // a minus after digits is taken; Valor reads 12
        {"-12", false, "-", "-12", -12}, // a second one is dropped
        {"-12", true, "-", "-", 0}, // over the whole text it replaces it
        {"", false, "-5", "-5", -5},     {"7", false, "\r\x1b", "7", 7},
        {"", false, "'~^", "0", 0}, // the validation of the bounce copies the number
    };
    box->setMinimo(-1000);
    box->setMaximo(1000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        enter();
        box->Text1->setText(QString::fromLatin1(c.start));
        if (c.selectAll)
            box->Text1->selectAll();
        else
            box->Text1->end(false);
        type(QString::fromLatin1(c.keys));
        EXPECT_EQ(box->Text1->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(box->Valor(), c.valor);
        EXPECT_TRUE(box->Text1->hasFocus());
    }
    QTest::keyClick(box->Text1, Qt::Key_Backspace);
    EXPECT_EQ(box->Text1->text(), QStringLiteral(""));
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

// A refused key leaves the caret after the number, so the digits typed next add to it
// instead of replacing it.
TEST_F(InteiroTest, TypingGoesOnAfterARefusedKey)
{
    const struct
    {
        const char *keys;
        const char *shown;
    } cases[] = {
        {"12a3", "123"},
        {"1,5", "15"},
        {"12\r3", "123"},
        {"12\x1b"
         "3",
         "123"},
        {"-1-2", "-12"},
        {"4 5.6", "456"},
    };
    box->setMinimo(-1000);
    box->setMaximo(1000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        enter();
        box->Text1->selectAll();
        type(QString::fromLatin1(c.keys));
        EXPECT_EQ(box->Text1->text(), QString::fromLatin1(c.shown));
        EXPECT_FALSE(box->Text1->hasSelectedText());
        EXPECT_EQ(box->Text1->cursorPosition(), box->Text1->text().size());
        EXPECT_TRUE(box->Text1->hasFocus());
    }
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

// The host sees each character the box lets through, and may drop it.
TEST_F(InteiroTest, KeyPressReachesTheHost)
{
    QList<int> seen;
    QObject::connect(box, &Inteiro::KeyPress, [&](std::int16_t &k) {
        seen.append(k);
        if (k == '3')
            k = 0;
    });
    enter();
    box->Text1->selectAll();
    type(QStringLiteral("1x3"));
    EXPECT_EQ(seen, QList<int>({'1', '3'}));
    EXPECT_EQ(box->Text1->text(), QStringLiteral("1"));
}

// The bound messages: the upper one at the key release that passes it, the lower one on
// leaving for a control that validates, with the bound in the box and the focus back in it.
TEST_F(InteiroTest, BoundMessages)
{
    struct Case
    {
        std::int16_t minimo, maximo;
        const char *keys;
        QWidget *leaveTo;
        QStringList messages;
        const char *shown;
        bool focusBack;
    };
    const QList<Case> cases = {
        {0, 100, "100", nullptr, {}, "100", true},
        {0, 100, "1000", nullptr, {kTooBig + "100"}, "100", true},
        {0, 100, "999", nullptr, {kTooBig + "100"}, "100", true}, // caught at once
        {10, 100, "5", other, {kTooSmall + "10"}, "10", true},
        {10, 100, "5", noValidation, {}, "10", false}, // clamped silently
        {10, 100, "50", other, {}, "50", false},
        {-50, 50, "-60", other, {kTooSmall + "-50"}, "-50", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        notifier.boxes.clear();
        box->setMinimo(c.minimo);
        box->setMaximo(c.maximo);
        enter();
        box->Text1->selectAll();
        type(QString::fromLatin1(c.keys));
        if (c.leaveTo) {
            c.leaveTo->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(boxes(), c.messages);
        EXPECT_EQ(box->Text1->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(box->Text1->hasFocus(), c.focusBack);
    }
    for (const auto &b : notifier.boxes)
        EXPECT_EQ(b.style, rt::mb::OkOnly);
}

// Up and Down step within the bounds; at a bound nothing happens and no Change is raised.
TEST_F(InteiroTest, ArrowKeysAndSpinnerStepWithinTheBounds)
{
    box->setMinimo(1);
    box->setMaximo(3);
    box->setValor(1);
    enter();
    changes = 0;
    QTest::keyClick(box->Text1, Qt::Key_Down);
    EXPECT_EQ(box->Text1->text(), QStringLiteral("1"));
    EXPECT_EQ(changes, 0);
    QTest::keyClick(box->Text1, Qt::Key_Up);
    QTest::keyClick(box->Text1, Qt::Key_Up);
    QTest::keyClick(box->Text1, Qt::Key_Up);
    EXPECT_EQ(box->Text1->text(), QStringLiteral("3"));
    EXPECT_EQ(changes, 2);
    box->UpDown1->downButton()->click();
    EXPECT_EQ(box->Text1->text(), QStringLiteral("2"));
    EXPECT_EQ(changes, 3);
    // The spinner steps from the number typed, not from its last value.
    box->Text1->setText(QStringLiteral("1"));
    box->UpDown1->upButton()->click();
    EXPECT_EQ(box->Text1->text(), QStringLiteral("2"));
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

// The settings of frmConfigura's load (Minimo 1, Maximo 32000, Valor 1) and the clamping
// of Valor and of the bounds.
TEST_F(InteiroTest, ValorAndBounds)
{
    EXPECT_EQ(box->Text1->text(), QStringLiteral("0"));
    box->setValor(40); // a new box holds 0 to 10
    EXPECT_EQ(box->Valor(), 10);
    box->setProperty("Minimo", qint16(1));
    box->setProperty("Maximo", qint16(32000));
    box->setProperty("Valor", qint16(1));
    EXPECT_EQ(box->Text1->text(), QStringLiteral("1"));
    EXPECT_EQ(box->property("Valor").toInt(), 1);
    box->setValor(32000);
    EXPECT_EQ(box->Text1->text(), QStringLiteral("32000"));
    box->setMaximo(500);
    EXPECT_EQ(box->Text1->text(), QStringLiteral("500"));
    box->setMinimo(600);
    EXPECT_EQ(box->Text1->text(), QStringLiteral("600"));
    box->Text1->setText(QStringLiteral("99999"));
    EXPECT_EQ(box->Valor(), 0); // no 16-bit number
}

// A stored value within its stored bounds loads as stored, not clamped to the range a new
// box starts with; the bag keeps only what differs from the defaults, bounds and font
// always.
TEST_F(InteiroTest, SettingsLoadBoundsFirstAndSaveDefaultsOut)
{
    PropertyBag stored;
    stored.WriteProperty(QStringLiteral("valor"), 50);
    stored.WriteProperty(QStringLiteral("maximo"), 100);
    stored.WriteProperty(QStringLiteral("minimo"), 20);
    stored.WriteProperty(QStringLiteral("acesso"), false);
    stored.WriteProperty(QStringLiteral("ENABLED"), false); // both are saved alike
    box->ReadProperties(stored);
    EXPECT_EQ(box->Valor(), 50);
    EXPECT_EQ(box->Minimo(), 20);
    EXPECT_EQ(box->Maximo(), 100);
    EXPECT_FALSE(box->Acesso());

    PropertyBag saved;
    box->WriteProperties(saved);
    EXPECT_EQ(
        saved.keys(),
        QStringList({QStringLiteral("valor"), QStringLiteral("Acesso"), QStringLiteral("Enabled"),
                     QStringLiteral("fonte"), QStringLiteral("Maximo"), QStringLiteral("Minimo")}));

    Inteiro fresh;
    PropertyBag empty;
    fresh.ReadProperties(empty);
    EXPECT_EQ(fresh.Minimo(), -32000);
    EXPECT_EQ(fresh.Maximo(), 32000);
    PropertyBag freshSaved;
    fresh.WriteProperties(freshSaved);
    EXPECT_EQ(
        freshSaved.keys(),
        QStringList({QStringLiteral("fonte"), QStringLiteral("Maximo"), QStringLiteral("Minimo")}));
}

// Acesso blocks input and keeps the look; Enabled greys the box and the spinner; Locked
// keeps the text readable but not editable and switches the spinner off.
TEST_F(InteiroTest, AcessoEnabledAndLocked)
{
    box->setMaximo(1000);
    box->setAcesso(false);
    EXPECT_TRUE(box->Text1->isEnabled());
    box->Text1->setText(QStringLiteral("5"));
    QTest::keyClick(box->Text1, '7');
    EXPECT_EQ(box->Text1->text(), QStringLiteral("5"));
    EXPECT_FALSE(box->property("Enabled").toBool());

    box->setProperty("Enabled", true);
    EXPECT_TRUE(box->Acesso());
    box->setProperty("Enabled", false);
    EXPECT_FALSE(box->Text1->isEnabled());
    EXPECT_FALSE(box->UpDown1->isEnabled());
    box->setProperty("Enabled", true);

    // Locked, neither typing nor the keys that step change the value; unlocked, they step.
    const struct
    {
        bool locked;
        Qt::Key key;
        const char *shown;
    } steps[] = {
        {true, Qt::Key_Up, "5"},
        {true, Qt::Key_Down, "5"},
        {false, Qt::Key_Up, "6"},
    };
    box->setLocked(true);
    enter();
    box->Text1->end(false);
    QTest::keyClick(box->Text1, '7');
    EXPECT_EQ(box->Text1->text(), QStringLiteral("5"));
    EXPECT_FALSE(box->UpDown1->isEnabled());
    for (const auto &step : steps) {
        SCOPED_TRACE(::testing::Message() << "locked " << step.locked << ", key " << int(step.key));
        box->setLocked(step.locked);
        EXPECT_EQ(box->UpDown1->isEnabled(), !step.locked);
        QTest::keyClick(box->Text1, step.key);
        EXPECT_EQ(box->Text1->text(), QString::fromLatin1(step.shown));
    }
}

// Pasting, by the keyboard or the context menu, lets through what typing would.
TEST_F(InteiroTest, PastedTextIsFiltered)
{
    box->setMinimo(-1000);
    box->setMaximo(1000);
    enter();
    QGuiApplication::clipboard()->setText(QStringLiteral("1a2-3-"));
    box->Text1->selectAll();
    QTest::keyClick(box->Text1, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->Text1->text(), QStringLiteral("12-3"));

    box->Text1->setText(QStringLiteral("-4"));
    box->Text1->end(false);
    QGuiApplication::clipboard()->setText(QStringLiteral("x-5"));
    const std::unique_ptr<QMenu> menu = box->Text1->contextMenu();
    QAction *paste = nullptr;
    for (QAction *const a : menu->actions()) {
        if (InnerEdit::isPasteAction(*a))
            paste = a;
    }
    ASSERT_NE(paste, nullptr);
    paste->trigger();
    EXPECT_EQ(box->Text1->text(), QStringLiteral("-45"));
    EXPECT_TRUE(notifier.boxes.isEmpty());

    QGuiApplication::clipboard()->setText(QStringLiteral("99999"));
    box->Text1->selectAll();
    paste->trigger();
    EXPECT_EQ(boxes(), QStringList({kTooBig + "1000"}));
    EXPECT_EQ(box->Text1->text(), QStringLiteral("1000"));
}
