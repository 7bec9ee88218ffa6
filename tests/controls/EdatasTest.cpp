#include "ControlWindow.h"

#include "controls/Edatas.h"
#include "controls/InnerEdit.h"
#include "controls/PropertyBag.h"
#include "controls/SpinButtons.h"

#include <QToolButton>

using namespace util;
using namespace controls;

namespace {

const QString kFormatMessage =
    QStringLiteral("Data Inválida de Acordo com o formato de data existente no  Painel de "
                   "Control (");

class EdatasTest : public ControlWindow
{
protected:
    EdatasTest()
    {
        box = new Edatas(&window);
        box->setObjectName(QStringLiteral("edatData"));
        QObject::connect(box, &Edatas::KeyPress, [this](std::int16_t &k) { pressed.append(k); });
        QObject::connect(box, &Edatas::UpClick, [this] { ++ups; });
        QObject::connect(box, &Edatas::DownClick, [this] { ++downs; });
        show(box);
    }

    void format(const char *format, const char *separator)
    {
        setRegional(QString::fromLatin1(format), QString::fromLatin1(separator));
    }
    // Enters the box (its text selected), types and presses Enter.
    void typeAndEnter(const QString &keys)
    {
        focus(other);
        focus(box->txtData);
        type(box->txtData, keys);
        QTest::keyClick(box->txtData, Qt::Key_Return);
    }

    Edatas *box = nullptr;
    QList<int> pressed;
    int ups = 0;
    int downs = 0;
};

} // namespace

// Dates typed in the regional order, with or without separators, completed from today
// (2026-12-07); refusals with their messages keep the last good date and empty the box,
// the focus still in it.
TEST_F(EdatasTest, TypedDates)
{
    const struct
    {
        const char *format;
        const char *separator;
        const char *keys;
        const char *shown;
        const char *amd;
        QString message;
    } cases[] = {
        {"dd-MM-yyyy", "-", "12052009", "12-05-2009", "2009-05-12", {}},
        {"dd-MM-yyyy", "-", "12-5", "12-05-2026", "2026-05-12", {}},
        {"dd-MM-yyyy", "-", "5", "05-12-2026", "2026-12-05", {}},
        {"dd-MM-yyyy", "-", "--", "07-12-2026", "2026-12-07", {}},
        {"dd-MM-aaaa", "-", "2902", "", "", "Data Invalida\r-"}, // 2026 is no leap year
        {"dd-MM-aaaa", "-", "29022024", "29-02-2024", "2024-02-29", {}},
        {"yyyy-MM-dd", "-", "20090512", "2009-05-12", "2009-05-12", {}},
        {"yyyy.MM.dd", ".", "2009.5.1", "2009.05.01", "2009-05-01", {}},
        {"MM/dd/yyyy", "/", "05122009", "05/12/2009", "2009-05-12", {}},
        {"MM/dd/yyyy", "/", "5/12", "05/12/2026", "2026-05-12", {}},
        {"dd-yyyy-MM", "-", "12200905", "12-2009-05", "2009-05-12", {}},
        {"dd-MM-yyyy", "-", "12-05-09", "", "", "Data Invalida\r0009-05-12"},
        {"dd-MM-yyyy", "-", "31-02-2009", "", "", "Data Invalida\r-"},
        {"dd-MM-yyyy", "-", "32-01-2009", "", "", kFormatMessage + "dd-MM-yyyy)"},
        {"dd-MM-yyyy", "-", "00-01-2009", "", "", kFormatMessage + "dd-MM-yyyy)"},
        {"dd-MM-yyyy", "-", "12--2009", "", "", kFormatMessage + "dd-MM-yyyy)"},
        {"MM/dd/yyyy", "/", "13/01/2009", "", "", kFormatMessage + "MM/dd/yyyy)"},
        {"yyyy-MM-dd", "-", "0999-1-1", "", "", "Data Invalida\r0999-01-01"},
        // A part longer than its place: leading zeros go, anything more is refused.
        {"dd-MM-yyyy", "-", "009-12", "09-12-2026", "2026-12-09", {}},
        {"dd-MM-yyyy", "-", "5-012-2009", "05-12-2009", "2009-12-05", {}},
        {"dd-MM-yyyy", "-", "1-1-02009", "01-01-2009", "2009-01-01", {}},
        {"dd-MM-yyyy", "-", "123-12", "", "", kFormatMessage + "dd-MM-yyyy)"},
        {"dd-MM-yyyy", "-", "1-1-20091", "", "", "Data Invalida\r-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        format(c.format, c.separator);
        box->setConteudoAMD(QStringLiteral("2001-01-31"));
        const QString before = box->Conteudo();
        notifier.boxes.clear();
        typeAndEnter(QString::fromLatin1(c.keys));
        const bool refused = !c.message.isEmpty();
        EXPECT_EQ(boxes(), refused ? QStringList({c.message}) : QStringList());
        EXPECT_EQ(box->txtData->text(), refused ? QString() : QString::fromLatin1(c.shown));
        EXPECT_EQ(box->Conteudo(), refused ? before : QString::fromLatin1(c.shown));
        EXPECT_EQ(box->ConteudoAMD(),
                  refused ? QStringLiteral("2001-01-31") : QString::fromLatin1(c.amd));
        EXPECT_TRUE(box->txtData->hasFocus());
    }
    for (const auto &b : notifier.boxes)
        EXPECT_EQ(b.style, rt::mb::OkOnly | rt::mb::Critical);
}

// Leaving checks the date, also towards a control that does not validate; after a refusal
// the focus comes back to the emptied box and the last good date stays.
TEST_F(EdatasTest, LeavingChecksTheDate)
{
    for (QLineEdit *const next : {other, noValidation}) {
        box->setConteudo(QStringLiteral("01-02-2003"));
        focus(box->txtData);
        box->txtData->selectAll();
        type(box->txtData, QStringLiteral("1505"));
        focus(next);
        EXPECT_EQ(box->Conteudo(), QStringLiteral("15-05-2026"));
        EXPECT_EQ(box->txtData->text(), QStringLiteral("15-05-2026"));

        notifier.boxes.clear();
        focus(box->txtData);
        box->txtData->selectAll();
        type(box->txtData, QStringLiteral("3102"));
        focus(next);
        EXPECT_EQ(boxes(), QStringList({QStringLiteral("Data Invalida\r-")}));
        EXPECT_TRUE(box->txtData->hasFocus());
        EXPECT_EQ(box->txtData->text(), QString());
        EXPECT_EQ(box->Conteudo(), QStringLiteral("15-05-2026"));
        EXPECT_EQ(box->ConteudoAMD(), QStringLiteral("2026-05-15"));
    }
    // An emptied box left empty empties the date.
    focus(other);
    EXPECT_EQ(box->Conteudo(), QString());
    EXPECT_EQ(box->ConteudoAMD(), QString());
}

// Digits pass; at most two separators unless a selection is replaced; a space types the
// separator where the region's separator is a blank; more than 10 characters take only
// backspace and separators. Backspace and separators raise no KeyPress, refused keys raise
// it with 0.
TEST_F(EdatasTest, KeyFilter)
{
    focus(box->txtData);
    type(box->txtData, QStringLiteral("1a-2 -3-4"));
    EXPECT_EQ(box->txtData->text(), QStringLiteral("1-2-34"));
    EXPECT_EQ(pressed, QList<int>({'1', 0, '2', 0, '3', '4'}));

    pressed.clear();
    box->txtData->setText(QStringLiteral("12345678901"));
    box->txtData->end(false);
    type(box->txtData, QStringLiteral("5-"));
    QTest::keyClick(box->txtData, Qt::Key_Return);
    EXPECT_EQ(box->txtData->text(), QStringLiteral("12345678901-"));
    EXPECT_EQ(pressed, QList<int>({0, 0}));
    EXPECT_TRUE(notifier.boxes.isEmpty()); // Enter refused: nothing checked
    EXPECT_EQ(box->txtData->selectedText(), box->txtData->text()); // selected on release
    box->txtData->end(false);
    QTest::keyClick(box->txtData, Qt::Key_Backspace);
    EXPECT_EQ(box->txtData->text(), QStringLiteral("12345678901"));
    box->txtData->selectAll();
    type(box->txtData, QStringLiteral("7"));
    EXPECT_EQ(box->txtData->text(), QStringLiteral("7"));

    // The region's separator was a blank, kept as "-".
    globals().RegionalSepDataCopia = QStringLiteral(" ");
    pressed.clear();
    type(box->txtData, QStringLiteral(" 8 9 "));
    EXPECT_EQ(box->txtData->text(), QStringLiteral("7-8-9"));
    EXPECT_EQ(pressed, QList<int>({'8', '9'}));
}

// The spinner and the arrow keys move the date by a day across month and year ends; an
// empty box starts from today; typed text is checked before it is moved.
TEST_F(EdatasTest, StepsByOneDay)
{
    const struct
    {
        const char *start;
        bool up;
        const char *shown;
    } cases[] = {
        {"", true, "08-12-2026"},
        {"", false, "06-12-2026"},
        {"28-02-2009", true, "01-03-2009"},
        {"01-03-2009", false, "28-02-2009"},
        {"28-02-2008", true, "29-02-2008"},
        {"31-12-2009", true, "01-01-2010"},
        {"01-01-2010", false, "31-12-2009"},
        {"30-04-2009", true, "01-05-2009"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        box->setConteudo(QString::fromLatin1(c.start));
        ups = downs = 0;
        (c.up ? box->UpDown1->upButton() : box->UpDown1->downButton())->click();
        EXPECT_EQ(box->Conteudo(), QString::fromLatin1(c.shown));
        EXPECT_EQ(box->txtData->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(ups, c.up ? 1 : 0);
        EXPECT_EQ(downs, c.up ? 0 : 1);

        box->setConteudo(QString::fromLatin1(c.start));
        focus(box->txtData);
        QTest::keyClick(box->txtData, c.up ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(box->Conteudo(), QString::fromLatin1(c.shown));
        EXPECT_EQ(box->txtData->selectedText(), box->txtData->text());
        focus(other);
    }

    // Typed and not yet checked: taken first, then moved.
    focus(box->txtData);
    type(box->txtData, QStringLiteral("28022009"));
    box->UpDown1->upButton()->click();
    EXPECT_EQ(box->Conteudo(), QStringLiteral("01-03-2009"));
    EXPECT_EQ(box->ConteudoAMD(), QStringLiteral("2009-03-01"));

    // A refused typed date is not moved.
    box->txtData->setText(QStringLiteral("31022009"));
    ups = 0;
    QTest::keyClick(box->txtData, Qt::Key_Up);
    EXPECT_EQ(boxes(), QStringList({QStringLiteral("Data Invalida\r-")}));
    EXPECT_EQ(box->Conteudo(), QStringLiteral("01-03-2009"));
    EXPECT_EQ(ups, 0);

    // In year-month-day order.
    format("yyyy/MM/dd", "/");
    box->setConteudoAMD(QStringLiteral("2009-12-31"));
    box->UpDown1->upButton()->click();
    EXPECT_EQ(box->Conteudo(), QStringLiteral("2010/01/01"));
}

// ConteudoAMD puts the date into the box in the regional order and checks it; a refused
// one leaves both texts as they were.
TEST_F(EdatasTest, ConteudoAMD)
{
    const struct
    {
        const char *format;
        const char *separator;
        const char *amd;
        const char *shown; // empty: refused
        QString message;
    } cases[] = {
        {"dd-MM-yyyy", "-", "2009-05-12", "12-05-2009", {}},
        {"dd-MM-yyyy", "-", "20090512", "12-05-2009", {}},
        {"MM/dd/yyyy", "/", "2009-05-12", "05/12/2009", {}},
        {"yyyy/MM/dd", "/", "2009/05/12", "2009/05/12", {}},
        // The digits are taken by place: "2009512" holds month 51.
        {"yyyy/MM/dd", "/", "2009/5/12", "", kFormatMessage + "yyyy/MM/dd)"},
        {"dd-MM-yyyy", "-", "0009-05-12", "", "Data Invalida\r0009-05-12"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.amd);
        format(c.format, c.separator);
        box->setConteudoAMD(QStringLiteral("2001-01-31"));
        const QString before = box->Conteudo();
        notifier.boxes.clear();
        box->setProperty("ConteudoAMD", QString::fromLatin1(c.amd));
        const bool refused = !c.message.isEmpty();
        EXPECT_EQ(boxes(), refused ? QStringList({c.message}) : QStringList());
        EXPECT_EQ(box->Conteudo(), refused ? before : QString::fromLatin1(c.shown));
        EXPECT_EQ(box->property("ConteudoAMD").toString(),
                  refused ? QStringLiteral("2001-01-31") : QStringLiteral("2009-05-12"));
    }

    box->setConteudoAMD(QStringLiteral("  "));
    EXPECT_EQ(box->Conteudo(), QString());
    EXPECT_EQ(box->ConteudoAMD(), QString());
    EXPECT_EQ(box->txtData->text(), QString());
}

// Enabled greys the box and the spinner; Locked keeps the date readable and fixed, its
// spinner off; Locked False turns the spinner on again, the box staying disabled.
TEST_F(EdatasTest, EnabledAndLocked)
{
    box->setConteudo(QStringLiteral("12-05-2009"));
    box->setLocked(true);
    EXPECT_FALSE(box->UpDown1->isEnabled());
    focus(box->txtData);
    box->txtData->end(false);
    QTest::keyClick(box->txtData, '1');
    QTest::keyClick(box->txtData, Qt::Key_Up);
    EXPECT_EQ(box->Conteudo(), QStringLiteral("12-05-2009"));
    EXPECT_EQ(box->txtData->text(), QStringLiteral("12-05-2009"));

    box->setProperty("Enabled", false);
    EXPECT_FALSE(box->txtData->isEnabled());
    EXPECT_FALSE(box->UpDown1->isEnabled());
    box->setLocked(false);
    EXPECT_TRUE(box->UpDown1->isEnabled());
    EXPECT_FALSE(box->txtData->isEnabled());
}

// Conteudo and Enabled survive a save and load; the date is checked as it loads.
TEST_F(EdatasTest, SettingsSurviveSaveAndLoad)
{
    PropertyBag empty;
    box->WriteProperties(empty);
    EXPECT_TRUE(empty.keys().isEmpty());

    box->setConteudo(QStringLiteral("12-05-2009"));
    box->setControlEnabled(false);
    PropertyBag bag;
    box->WriteProperties(bag);
    EXPECT_EQ(bag.keys(), QStringList({QStringLiteral("Conteudo"), QStringLiteral("Enabled")}));
    Edatas loaded;
    loaded.ReadProperties(bag);
    EXPECT_EQ(loaded.Conteudo(), QStringLiteral("12-05-2009"));
    EXPECT_EQ(loaded.ConteudoAMD(), QStringLiteral("2009-05-12"));
    EXPECT_EQ(loaded.txtData->text(), QStringLiteral("12-05-2009"));
    EXPECT_FALSE(loaded.Enabled());
}
