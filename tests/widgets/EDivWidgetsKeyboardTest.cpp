#include "support/ErrorOf.h"
#include "support/program/ProgramState.h"
#include "util/EDiv.h"

#include "runtime/RtError.h"
#include "widgets/EDivWidgets.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace util;
using namespace widgets;

namespace {

// A window of three text boxes, the first two tagged for Enter and Escape, that previews
// its keys through ControlEnter as the program's windows do.
class KeyPreviewWindow : public QWidget
{
public:
    KeyPreviewWindow()
    {
        auto *layout = new QVBoxLayout(this);
        for (int i = 0; i < 3; ++i) {
            boxes[i] = new QLineEdit(this);
            boxes[i]->setObjectName(QStringLiteral("txt%1").arg(i));
            boxes[i]->installEventFilter(this);
            layout->addWidget(boxes[i]);
        }
        boxes[0]->setProperty("Tag", QStringLiteral("1"));
        boxes[1]->setProperty("Tag", QStringLiteral("3"));
        boxes[2]->setProperty("Tag", QStringLiteral("a"));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *const key = static_cast<QKeyEvent *>(event);
        const bool enterOrEscape = key->key() == Qt::Key_Return || key->key() == Qt::Key_Escape;
        if (!enterOrEscape)
            return false;
        std::int16_t code = key->key() == Qt::Key_Return ? 13 : 27;
        helpers.ControlEnter(code, watched->property("Tag").toString());
        if (code == 0)
            return true;
        delivered.append(code);
        return false;
    }

    EDiv utility;
    EDivWidgets helpers {utility};
    QLineEdit *boxes[3] = {};
    QList<int> delivered;
};

} // namespace

// The character filter: the apostrophe becomes a backtick, the accent keys are dropped,
// Enter and Escape are swallowed only under a numeric tag.
TEST(EDivWidgetsControlEnter, FiltersCharacters)
{
    const EDiv utility;
    const EDivWidgets helpers(utility);
    const struct
    {
        std::int16_t in;
        const char *tag;
        std::int16_t out;
    } cases[] = {
        {39, "", 96},  {96, "", 0},  {126, "1", 0}, {180, "", 0},    {94, "", 0},   {168, "", 0},
        {65, "1", 65}, {13, "", 13}, {27, "x", 27}, {13, "abc", 13}, {32, "1", 32},
    };
    for (const auto &c : cases) {
        std::int16_t k = c.in;
        helpers.ControlEnter(k, QString::fromLatin1(c.tag));
        EXPECT_EQ(k, c.out) << c.in << " tag " << c.tag;
    }
}

// Enter in a field with a numeric tag moves the focus to the next field once the key
// handler returned, Escape to the previous one; neither reaches the field. Under a
// non-numeric tag Enter is delivered to the field.
TEST(EDivWidgetsControlEnter, EnterAndEscapeMoveTheFocus)
{
    KeyPreviewWindow w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.boxes[0]->setFocus();
    QTest::keyClick(w.boxes[0], Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.boxes[1]->hasFocus());
    QTest::keyClick(w.boxes[1], Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.boxes[0]->hasFocus());
    EXPECT_TRUE(w.delivered.isEmpty());

    w.boxes[2]->setFocus();
    QTest::keyClick(w.boxes[2], Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.boxes[2]->hasFocus());
    EXPECT_EQ(w.delivered, QList<int>({13}));
}

// Sel selects the whole text with the caret after it; MandaTeclas End puts the caret at
// the end, and a code outside a byte overflows before anything happens.
TEST(EDivWidgetsKeyboard, SelAndMandaTeclas)
{
    testing_support::ProgramState program;
    const EDiv utility;
    const EDivWidgets helpers(utility);
    QWidget w;
    auto *box = new QLineEdit(QStringLiteral("abc"), &w);
    auto *other = new QLineEdit(&w);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    other->setFocus();
    helpers.Sel(box);
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(box->selectedText(), QStringLiteral("abc"));
    EXPECT_EQ(box->cursorPosition(), 3);
    helpers.Sel(nullptr); // nothing happens

    box->setCursorPosition(1);
    helpers.MandaTeclas(35);
    EXPECT_EQ(box->cursorPosition(), 3);
    EXPECT_FALSE(box->hasSelectedText());
    for (const int key : {256, -1}) {
        const rt::Error e = testing_support::errorOf([&] { helpers.MandaTeclas(key); });
        EXPECT_EQ(e.number(), rt::ErrOverflow);
    }
}
