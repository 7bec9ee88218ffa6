#include "ControlWindow.h"

#include "controls/InnerEdit.h"
#include "controls/PropertyBag.h"
#include "controls/Valor.h"
#include "runtime/Format.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace controls;

namespace rt {
// Failed comparisons show the amount.
inline void PrintTo(const Currency &c, std::ostream *os)
{
    *os << c.toPlainString().toStdString();
}
} // namespace rt

namespace {

using rt::Currency;

const QString kTooBig =
    QStringLiteral("Número demasiado Grande !\ro Máximo é 922,337,203,685,477.00");
const QString kTooSmall =
    QStringLiteral("Número demasiado Pequeno !\ro Mínimo é -922,337,203,685,477.00");

Currency amount(double v)
{
    return Currency::fromDouble(v);
}

class ValorTest : public ControlWindow
{
protected:
    ValorTest()
    {
        box = new Valor(&window);
        box->setObjectName(QStringLiteral("evalPreco"));
        QObject::connect(box, &Valor::KeyPress, [this](std::int16_t &k) { pressed.append(k); });
        QObject::connect(box, &Valor::KeyUp,
                         [this](std::int16_t &k, std::int16_t &) { released.append(k); });
        QObject::connect(box, &Valor::ShowCalculadora, [this] { ++calculator; });
        QObject::connect(box, &Valor::evalLostFocus, [this] { ++lostFocus; });
        QObject::connect(box, &Valor::Enter, [this] { ++enterEvents; });
        show(box);
    }

    // "." thousands and "," decimals (the fixture's), or the other way round.
    void region(bool portuguese)
    {
        if (portuguese)
            setRegional(QStringLiteral("dd-MM-yyyy"), QStringLiteral("-"));
        else
            setRegional(QStringLiteral("dd-MM-yyyy"), QStringLiteral("-"), QStringLiteral(","),
                        QStringLiteral("."));
    }
    // Enters the box, whose whole text is then selected, and types.
    void typeAnew(const QString &keys)
    {
        focus(other);
        focus(box->Text1);
        type(box->Text1, keys);
    }

    Valor *box = nullptr;
    QList<int> pressed;
    QList<int> released;
    int calculator = 0;
    int lostFocus = 0;
    int enterEvents = 0;
};

} // namespace

// Idle the box shows the amount with the regional separators and the decimals; with the
// focus, the plain edit text, wholly selected.
TEST_F(ValorTest, DisplayAndEditTexts)
{
    const struct
    {
        bool portuguese;
        int decimals;
        double value;
        const char *shown;
        const char *edited;
    } cases[] = {
        {false, 2, 1234.5, "1,234.50", "1234.5"},
        {false, 2, 1234, "1,234.00", "1234.00"},
        {false, 2, -1234.25, "-1,234.25", "-1234.25"},
        {false, 2, -0.5, "-0.50", "-0.5"},
        {false, 2, 0, "0.00", "0.00"},
        {false, 2, 1234567.891, "1,234,567.89", "1234567.89"},
        {false, 0, 1234.6, "1,235", "1235"},
        {false, 0, -1234.4, "-1,234", "-1234"},
        {true, 2, 1234.5, "1.234,50", "1234.5"},
        {true, 2, -0.5, "-0,50", "-0.5"},
        {true, 2, 1234567.891, "1.234.567,89", "1234567.89"},
        {true, 0, 1234.6, "1.235", "1235"},
        {true, 0, 0, "0", "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                         .arg(c.portuguese)
                         .arg(c.decimals)
                         .arg(c.value)
                         .toStdString());
        region(c.portuguese);
        box->setDecimais(c.decimals);
        box->setValor(amount(c.value));
        EXPECT_EQ(box->Text1->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(box->Texto(), QString::fromLatin1(c.shown));
        focus(box->Text1);
        EXPECT_EQ(box->Text1->text(), QString::fromLatin1(c.edited));
        EXPECT_EQ(box->Text1->selectedText(), box->Text1->text());
        focus(other);
        EXPECT_EQ(box->Text1->text(), QString::fromLatin1(c.shown));
    }
    // Valor reads the amount rounded to the decimals.
    box->setDecimais(2);
    box->setValor(amount(1.125));
    EXPECT_EQ(box->getValor(), amount(1.13));
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

// What typing does: digits, one decimal point (either key), one minus sign and backspace
// pass; other keys are dropped; the amount follows each key release.
TEST_F(ValorTest, KeyFilter)
{
    const struct
    {
        bool portuguese;
        const char *keys;
        const char *typed;
        double value;
        const char *shownAfter;
    } cases[] = {
        {true, "1234", "1234", 1234, "1.234,00"},
        {true, "12,5", "12.5", 12.5, "12,50"}, // the regional decimal key types "."
        {true, "1.2,3.4", "1.234", 1.23, "1,23"}, // Valor reads it rounded
        {false, "1.2,3", "1.23", 1.23, "1.23"}, // "," is no decimal key here
        {true, "12-3", "12-3", 12, "12,00"}, // the amount stops at the minus sign
        {true, "-5-", "-5", -5, "-5,00"},
        {true, "1a b+2", "12", 12, "12,00"},
        {true, "78\b9", "79", 79, "79,00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        region(c.portuguese);
        box->setValor(Currency());
        typeAnew(QString::fromLatin1(c.keys));
        EXPECT_EQ(box->Text1->text(), QString::fromLatin1(c.typed));
        EXPECT_EQ(box->getValor(), amount(c.value));
        focus(other);
        EXPECT_EQ(box->Text1->text(), QString::fromLatin1(c.shownAfter));
    }
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

// Enter and Esc format the box in place and still reach the host; the release that follows
// keeps the amount (read back, "1.234,50" would give 1.234). "\" asks for the calculator
// and types nothing. Enter is never raised.
TEST_F(ValorTest, EnterEscAndCalculator)
{
    for (const bool portuguese : {true, false}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(portuguese).arg(int(key)).toStdString());
            region(portuguese);
            pressed.clear();
            released.clear();
            typeAnew(QStringLiteral("1234.5"));
            QTest::keyClick(box->Text1, key);
            EXPECT_EQ(box->Text1->text(),
                      portuguese ? QStringLiteral("1.234,50") : QStringLiteral("1,234.50"));
            EXPECT_EQ(box->getValor(), amount(1234.5));
            EXPECT_EQ(pressed.last(), key == Qt::Key_Return ? 13 : 27);
            EXPECT_EQ(released.last(), key == Qt::Key_Return ? 13 : 27);
            EXPECT_TRUE(box->Text1->hasFocus());
            focus(other);
            EXPECT_EQ(box->getValor(), amount(1234.5));
        }
    }

    pressed.clear();
    typeAnew(QStringLiteral("12\\"));
    EXPECT_EQ(box->Text1->text(), QStringLiteral("12"));
    EXPECT_EQ(calculator, 1);
    EXPECT_EQ(pressed, QList<int>({'1', '2'}));
    EXPECT_EQ(enterEvents, 0);
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

// Typing on after Enter goes on from the formatted amount: read back it keeps its value
// (its thousands separators are no decimal point), and the decimal key types the point the
// text already uses.
TEST_F(ValorTest, TypingAfterEnterKeepsTheAmount)
{
    const struct
    {
        bool portuguese;
        const char *keys;
        const char *left;
        double value;
    } cases[] = {
        {true, "6", "1.234,51", 1234.51},       {false, "6", "1,234.51", 1234.51},
        {true, "\b\b\b.7", "1.234,70", 1234.7}, {false, "\b\b\b.7", "1,234.70", 1234.7},
        {true, "\b\b\b", "1.234,00", 1234},     {true, "\b\b\b.", "1.234,00", 1234},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.portuguese).arg(c.keys).toStdString());
        region(c.portuguese);
        typeAnew(QStringLiteral("1234.5"));
        QTest::keyClick(box->Text1, Qt::Key_Return);
        type(box->Text1, QString::fromLatin1(c.keys));
        EXPECT_EQ(box->getValor(), amount(c.value));
        focus(other);
        EXPECT_EQ(box->Text1->text(), QString::fromLatin1(c.left));
    }
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

// The box's own formatted amount pasted back keeps its value, in the edit text and over a
// formatted text alike; a grouped amount is read with the regional separators.
TEST_F(ValorTest, APastedFormattedAmountKeepsItsValue)
{
    const struct
    {
        bool portuguese;
        bool afterEnter;
        const char *pasted;
        const char *shown;
        double value;
    } cases[] = {
        {true, false, "1.234,56", "1234.56", 1234.56},
        {false, false, "1,234.56", "1234.56", 1234.56},
        {true, false, "12.345.678", "12345678", 12345678},
        {true, false, "1.5", "1.5", 1.5}, // no grouping: an edit text
        {true, false, "0.102", "0.102", 0.10}, // as the box's own edit text, not 102
        {true, true, "9.876,5", "9876,5", 9876.5},
        {false, true, "9,876.5", "9876.5", 9876.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pasted);
        region(c.portuguese);
        typeAnew(QStringLiteral("1"));
        if (c.afterEnter)
            QTest::keyClick(box->Text1, Qt::Key_Return);
        box->Text1->selectAll();
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
        QTest::keyClick(box->Text1, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->Text1->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(box->getValor(), amount(c.value));
    }
}

// What the box shows for editing, copied and pasted back, is the same amount in every
// region, whatever the decimals.
TEST_F(ValorTest, ItsOwnEditTextPastedBackKeepsTheAmount)
{
    box->setProperty("Comprimento", 24);
    const double values[] = {0.102, -0.102, 1.234, 1234.567, -0.5, 1234, 12345678.1234};
    for (const bool portuguese : {true, false}) {
        region(portuguese);
        for (const int decimals : {0, 2, 3, 4}) {
            for (const double value : values) {
                SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                                 .arg(portuguese)
                                 .arg(decimals)
                                 .arg(value)
                                 .toStdString());
                box->setDecimais(decimals);
                box->setValor(amount(value));
                const Currency shown = box->getValor();
                focus(other);
                focus(box->Text1);
                const QString edited = box->Text1->text();
                box->Text1->selectAll();
                QGuiApplication::clipboard()->setText(edited);
                QTest::keyClick(box->Text1, Qt::Key_V, Qt::ControlModifier);
                EXPECT_EQ(box->Text1->text(), edited);
                EXPECT_EQ(box->getValor(), shown);
            }
        }
    }
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

// Past the largest whole amount the release shows the limit message, resets the box to 0
// and raises no KeyUp; the largest itself is taken. A large negative number is guarded
// the same way.
TEST_F(ValorTest, LimitMessage)
{
    box->setProperty("Comprimento", 18);
    const struct
    {
        const char *keys;
        QStringList messages;
        double value;
    } cases[] = {
        {"922337203685477", {}, 922337203685477.0},
        {"9223372036854770", {kTooBig}, 0},
        {"-922337203685477", {}, -922337203685477.0},
        {"-9223372036854770", {kTooSmall}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        notifier.boxes.clear();
        released.clear();
        typeAnew(QString::fromLatin1(c.keys));
        EXPECT_EQ(boxes(), c.messages);
        EXPECT_EQ(box->getValor(), amount(c.value));
        EXPECT_TRUE(box->Text1->hasFocus());
        if (!c.messages.isEmpty()) {
            EXPECT_EQ(box->Text1->text(), QStringLiteral("0.00")); // back in the box anew
            EXPECT_EQ(released.size(), int(qstrlen(c.keys)) - 1);
        }
    }
    for (const auto &b : notifier.boxes)
        EXPECT_EQ(b.style, rt::mb::OkOnly);
}

// Comprimento limits what the user types or pastes, never what the box shows; Decimais
// that is no number counts as 0; Separador and SepMilhares change nothing shown.
TEST_F(ValorTest, LengthDecimalsAndSeparators)
{
    typeAnew(QStringLiteral("123456789012"));
    EXPECT_EQ(box->Text1->text(), QStringLiteral("1234567890"));
    box->setValor(amount(12345678901.5));
    EXPECT_EQ(box->Text1->text(), QStringLiteral("12.345.678.901,50"));
    EXPECT_EQ(box->Comprimento().toInt(), 10);

    box->setProperty("Decimais", QStringLiteral("abc"));
    EXPECT_EQ(box->Decimais().toInt(), 0);
    EXPECT_EQ(box->Text1->text(), QStringLiteral("12.345.678.902"));
    box->setProperty("Decimais", QStringLiteral("3"));
    box->setValor(amount(2.3456));
    EXPECT_EQ(box->Text1->text(), QStringLiteral("2,346"));
    box->setDecimais(-1); // as no decimals: the amount is rounded, not lost
    EXPECT_EQ(box->Text1->text(), QStringLiteral("2"));
    EXPECT_EQ(box->getValor(), amount(2));

    box->setDecimais(2);
    box->setSeparador(QStringLiteral("$"));
    box->setSepMilhares(QStringLiteral(" "));
    box->setValor(amount(1234.5));
    EXPECT_EQ(box->Text1->text(), QStringLiteral("1.234,50"));
    EXPECT_EQ(box->Separador().toString(), QStringLiteral("$"));
}

// Pasting lets through what typing would, within Comprimento, and the amount follows.
TEST_F(ValorTest, PastedTextIsFiltered)
{
    focus(box->Text1);
    QGuiApplication::clipboard()->setText(QStringLiteral("x-12,5.7-"));
    QTest::keyClick(box->Text1, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->Text1->text(), QStringLiteral("-12.57"));
    EXPECT_EQ(box->getValor(), amount(-12.57));
    box->Text1->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("123456789012"));
    box->Text1->pasteFiltered();
    EXPECT_EQ(box->Text1->text(), QStringLiteral("1234567890"));
    EXPECT_EQ(box->getValor(), amount(1234567890));
}

// A pasted text longer than any amount is none: its characters go through the filter as typed
// ones would, whatever its grouping. Blanks around an amount are no part of it.
TEST_F(ValorTest, APastedTextLongerThanAnyAmountIsFilteredAsTyped)
{
    region(true); // "." groups thousands
    box->setProperty("Comprimento", 12);
    const QString groups = QStringLiteral(".456");
    constexpr qsizetype kMegabyte = 1024 * 1024;
    const struct
    {
        const char *name;
        QString pasted;
        const char *shown;
    } cases[] = {
        {"grouped, at the longest", QStringLiteral("-123") + groups.repeated(15), "-12345645645"},
        {"grouped, the next longer", QStringLiteral("123") + groups.repeated(16), "123.45645645"},
        {"grouped, megabytes", QStringLiteral("123") + groups.repeated(kMegabyte / 4),
         "123.45645645"},
        {"megabytes of blanks around",
         QString(kMegabyte, u' ') + QStringLiteral("-1.234.567") + QString(kMegabyte, u'\n'),
         "-1234567"},
    };
    ASSERT_EQ(cases[0].pasted.size(), rt::kLongestNumberText);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        focus(box->Text1);
        box->Text1->selectAll();
        QGuiApplication::clipboard()->setText(c.pasted);
        box->Text1->pasteFiltered();
        EXPECT_EQ(box->Text1->text(), QString::fromLatin1(c.shown));
    }
}

// Leaving formats and raises evalLostFocus, also towards a control that does not validate.
TEST_F(ValorTest, LeavingFormats)
{
    for (QLineEdit *const next : {other, noValidation}) {
        typeAnew(QStringLiteral("5.5"));
        lostFocus = 0;
        focus(next);
        EXPECT_EQ(box->Text1->text(), QStringLiteral("5,50"));
        EXPECT_EQ(lostFocus, 1);
    }
}

// Every property survives a save and load; what equals its default is not kept.
TEST_F(ValorTest, SettingsSurviveSaveAndLoad)
{
    PropertyBag fresh;
    box->WriteProperties(fresh);
    EXPECT_EQ(fresh.keys(), QStringList({QStringLiteral("texto"), QStringLiteral("Fontes")}));

    box->setComprimento(18);
    box->setDecimais(3);
    box->setValor(amount(-1234.567));
    box->setSeparador(QStringLiteral("$"));
    box->setSepMilhares(QStringLiteral(";"));
    box->setBackCor(255);
    box->setForeCor(65280);
    box->setLocked(true);
    box->setAcesso(false);
    QFont font = box->Fonte();
    font.setItalic(true);
    box->setFonte(font);

    PropertyBag bag;
    box->WriteProperties(bag);
    Valor loaded;
    loaded.ReadProperties(bag);
    EXPECT_EQ(loaded.Comprimento().toInt(), 18);
    EXPECT_EQ(loaded.Decimais().toInt(), 3);
    EXPECT_EQ(loaded.getValor(), amount(-1234.567));
    EXPECT_EQ(loaded.Text1->text(), QStringLiteral("-1.234,567"));
    EXPECT_EQ(loaded.Separador().toString(), QStringLiteral("$"));
    EXPECT_EQ(loaded.SepMilhares(), QStringLiteral(";"));
    EXPECT_EQ(loaded.BackCor(), 255);
    EXPECT_EQ(loaded.ForeCor(), 65280);
    EXPECT_TRUE(loaded.Locked());
    EXPECT_FALSE(loaded.Acesso());
    EXPECT_FALSE(loaded.Enabled());
    EXPECT_TRUE(loaded.Fonte().italic());

    PropertyBag again;
    loaded.WriteProperties(again);
    EXPECT_EQ(again.keys(), bag.keys());
}
