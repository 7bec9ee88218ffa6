// Text-box line helpers: positions count a line break as the two characters CR LF.
#include "support/ErrorOf.h"
#include "support/program/ProgramState.h"
#include "widgets/EDivWidgets.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <memory>

using namespace util;
using namespace widgets;

namespace {

class EDivWidgetsTextBox : public testing_support::ProgramStateTest
{
protected:
    EDivWidgets e() { return globalEDivWidgets(); }
};

// The multi-line boxes, each holding `text` with the caret at a widget position and an
// optional selection back to `anchor`.
std::unique_ptr<QWidget> box(bool rich, const QString &text, int caret, int anchor = -1)
{
    auto setCursor = [&](auto *w) {
        w->setPlainText(text);
        QTextCursor c = w->textCursor();
        c.setPosition(anchor < 0 ? caret : anchor);
        c.setPosition(caret, QTextCursor::KeepAnchor);
        w->setTextCursor(c);
    };
    if (rich) {
        auto w = std::make_unique<QTextEdit>();
        setCursor(w.get());
        return w;
    }
    auto w = std::make_unique<QPlainTextEdit>();
    setCursor(w.get());
    return w;
}

QString selectedIn(QWidget &w)
{
    QTextCursor c = qobject_cast<QPlainTextEdit *>(&w)
        ? qobject_cast<QPlainTextEdit *>(&w)->textCursor()
        : qobject_cast<QTextEdit *>(&w)->textCursor();
    return c.selectedText().replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
}

} // namespace

TEST_F(EDivWidgetsTextBox, LineMeasuresOfTwoLines)
{
    for (const bool rich : {false, true}) {
        // "ab", "cde"; the caret between d and e (widget position 5, edit position 6).
        const auto w = box(rich, QStringLiteral("ab\r\ncde"), 5);
        const std::pair<int, int> infos[] = {{0, 2}, {1, 7}, {2, 2},  {3, 5}, {4, 8},
                                             {5, 3}, {6, 3}, {10, 0}, {-1, 0}};
        for (const auto &[info, expected] : infos)
            EXPECT_EQ(e().txtgetLineInfo(*w, info), expected) << rich << " info " << info;
        EXPECT_EQ(e().txtgetLineInfo(*w, 7, 2), 5) << rich;
        EXPECT_EQ(e().txtgetLineInfo(*w, 8, 2), 8) << rich;
        EXPECT_EQ(e().txtgetLineInfo(*w, 7, 1), 1) << rich;
        EXPECT_EQ(e().txtgetLineInfo(*w, 8, 1), 3) << rich;
        EXPECT_EQ(e().txtgetLineInfo(*w, 9, 1), 2) << rich;
    }
}

TEST_F(EDivWidgetsTextBox, LineTextsCarryTheirBreak)
{
    for (const bool rich : {false, true}) {
        const auto w = box(rich, QStringLiteral("ab\ncde\r\nf"), 4);
        std::int32_t line = 1;
        EXPECT_EQ(e().txtGetLineText(*w, line), QStringLiteral("ab\r\n")) << rich;
        EXPECT_EQ(selectedIn(*w), QStringLiteral("ab\r\n")) << "the selection stays";
        line = 3;
        EXPECT_EQ(e().txtGetLineText(*w, line), QStringLiteral("f"));
        line = 2;
        EXPECT_EQ(e().txtGetLineText(*w, line), QStringLiteral("cde\r\n"));
        line = 0; // the line of the caret, now at the end of the selection
        EXPECT_EQ(e().txtGetLineText(*w, line), QStringLiteral("cde\r\n"));
        EXPECT_EQ(line, 2);
        line = 9;
        EXPECT_EQ(e().txtGetLineText(*w, line), QString());
        EXPECT_EQ(selectedIn(*w), QString());
    }
}

TEST_F(EDivWidgetsTextBox, ASelectionCountsFromItsEnds)
{
    // "b", the break and "c" selected backwards: the caret is before b.
    const auto w = box(false, QStringLiteral("ab\ncde"), 1, 4);
    EXPECT_EQ(e().txtgetLineInfo(*w, 1), 6); // the end of the selection, after c
    EXPECT_EQ(e().txtgetLineInfo(*w, 2), 1); // where the selection starts
    EXPECT_EQ(e().txtgetLineInfo(*w, 3), 1); // the caret's line
    EXPECT_EQ(e().txtgetLineInfo(*w, 5), 3); // "a" and "de" are not selected
}

TEST_F(EDivWidgetsTextBox, ASingleLineBox)
{
    QLineEdit w(QStringLiteral("hello"));
    w.setCursorPosition(2);
    EXPECT_EQ(e().txtgetLineInfo(w, 0), 1);
    EXPECT_EQ(e().txtgetLineInfo(w, 1), 3);
    EXPECT_EQ(e().txtgetLineInfo(w, 8, 1), 6);
    std::int32_t line = 0;
    EXPECT_EQ(e().txtGetLineText(w, line), QStringLiteral("hello"));
    EXPECT_EQ(line, 1);
    EXPECT_EQ(w.selectedText(), QStringLiteral("hello"));
}

TEST_F(EDivWidgetsTextBox, InsertingThroughTheClipboard)
{
    QPlainTextEdit w(QStringLiteral("abc"));
    QTextCursor c = w.textCursor();
    c.setPosition(1);
    c.setPosition(2, QTextCursor::KeepAnchor);
    w.setTextCursor(c);
    e().InsertTexto(QStringLiteral("X\r\nY"), w);
    EXPECT_EQ(w.toPlainText(), QStringLiteral("aX\nYc"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("X\r\nY"));

    e().InsertTexto(QStringLiteral("   "), w);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("   "));
    EXPECT_EQ(w.toPlainText(), QStringLiteral("aX\nYc"));

    QLabel label;
    EXPECT_EQ(
        testing_support::errorOf([&] { e().InsertTexto(QStringLiteral("Z"), label); }).number(),
        438);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Z"));
    EXPECT_EQ(testing_support::errorOf([&] { e().txtgetLineInfo(label, 0); }).number(), 438);
}
