// The pick-list dialog, driven as a user would: buttons, double click, keys, close box.
#include "widgets/WAlert1.h"
#include "support/layout/LayoutCheck.h"
#include "support/program/ProgramState.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"
#include "widgets/DialogPickList.h"
#include "widgets/FormIcon.h"
#include "widgets/ListViewWidget.h"
#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace util;
using namespace widgets;

namespace {

// Fixture whose DialogPickList, installed through ScopedPickList for each test's life, gives Alert
// a window to open. The seen fields hold what the poll read from that window. Each alert call
// overwrites them, so checks after a loop see only the last pass.
class AlertTest : public testing_support::ProgramStateTest
{
protected:
    // Runs `act` on the open window once the modal loop has started, then asks.
    int alert(const QList<rt::Variant> &options, std::function<void(WAlert1 &)> act,
              const QString &question = QStringLiteral("Pretende Terminar o Processo?"))
    {
        // The window opens inside Alert: look for it on each turn of the event loop.
        seenWindow = false;
        // A zero-interval timer fires on each pass of the event loop, including the nested loop
        // Alert runs while its window is modal, so the lambda gets its turn while the test is
        // blocked inside Alert.
        QTimer poll;
        poll.setInterval(0);
        // The timer is captured by reference; that holds because Alert returns, and the timer's
        // connection is no longer needed, before this function's frame ends.
        QObject::connect(&poll, &QTimer::timeout, [this, act, &poll] {
            // Only a visible WAlert1 that is the active modal widget counts; until one is up, each
            // tick returns and waits for the next.
            auto *const w = qobject_cast<WAlert1 *>(QApplication::activeModalWidget());
            if (!w || !w->isVisible())
                return;
            // The timer stops first, so the snapshot and act run once even though act's clicks and
            // keys spin nested event loops.
            poll.stop();
            seenWindow = true;
            seenTitle = w->windowTitle();
            seenRows.clear();
            // Rows are read from 1 to count, so item() is 1-based here; seenRows was cleared first
            // and so holds only this window's rows.
            for (int r = 1; r <= w->List1()->count(); ++r)
                seenRows << w->List1()->item(r)->text(0);
            seenListHeight = w->List1()->height();
            seenListTop = w->List1()->y();
            seenQuestion = w->Question()->isVisible() ? w->Question()->text() : QString();
            // Whole means tall enough for its wrapped text at its current width, ending above the
            // list, and lying inside the window.
            seenQuestionWhole =
                w->Question()->height() >= w->Question()->heightForWidth(w->Question()->width())
                && w->Question()->geometry().bottom() < seenListTop
                && w->rect().contains(w->Question()->geometry());
            seenButtonsWhole = true;
            for (const QPushButton *const b : {w->GravarG(), w->CancelarG()}) {
                // Each button must be at least its size hint in both directions and lie inside the
                // window; one failure leaves the flag false.
                seenButtonsWhole = seenButtonsWhole && b->width() >= b->sizeHint().width()
                    && b->height() >= b->sizeHint().height() && w->rect().contains(b->geometry());
            }
            seenRowsWhole = true;
            // Each row's rectangle must lie inside the viewport, so no row is clipped or needs
            // scrolling to be seen.
            for (int r = 1; r <= w->List1()->count(); ++r) {
                seenRowsWhole = seenRowsWhole
                    && w->List1()->viewport()->rect().contains(
                        w->List1()->visualItemRect(w->List1()->item(r)));
            }
            seenButtonsTop = w->GravarG()->y();
            seenCancelTop = w->CancelarG()->y();
            seenWidth = w->width();
            seenHeadersHidden = w->List1()->hideColumnHeaders();
            // act runs after the snapshot, so the fields show the window as it first opened, not
            // as act left it.
            act(*w);
            // A failing action must not leave the test waiting on the window.
            if (w->isVisible())
                w->done(0);
        });
        poll.start();
        // Alert blocks here in its own modal loop until the window closes; its return is the
        // answer the tests check.
        const int answer = globals().GlobalEDiv->Alert(question, options);
        // Without the window the actions and their checks never ran.
        EXPECT_TRUE(seenWindow) << "the alert window never opened";
        return answer;
    }

    // Rows are 1-based here too, so row 2 of kTwoOptions is "Sim".
    static void selectRow(WAlert1 &w, int row) { w.List1()->setSelectedItem(w.List1()->item(row)); }

    // dialog is declared before scope because members are built in declaration order and scope
    // takes its address; they are destroyed in reverse, so scope goes first.
    DialogPickList dialog;
    ScopedPickList scope {&dialog};
    bool seenWindow = false;
    QString seenTitle;
    QStringList seenRows;
    int seenListHeight = 0;
    int seenListTop = 0;
    QString seenQuestion;
    bool seenQuestionWhole = false;
    bool seenButtonsWhole = false;
    bool seenRowsWhole = false;
    int seenButtonsTop = 0;
    int seenCancelTop = 0;
    int seenWidth = 0;
    bool seenHeadersHidden = false;
};

// With two options, choosing row 1 answers 1 and row 2 answers 2.
const QList<rt::Variant> kTwoOptions {"Não", "Sim"};

// Each of three user paths to the second row must both return 2 and leave 2 in AlertResultado.
TEST_F(AlertTest, SecondRowChosenByButtonDoubleClickOrEnterGivesTwo)
{
    const std::vector<std::pair<const char *, std::function<void(WAlert1 &)>>> ways {
        {"button",
         [](WAlert1 &w) {
             selectRow(w, 2);
             QTest::mouseClick(w.GravarG(), Qt::LeftButton);
         }},
        {"double click",
         [](WAlert1 &w) {
             QTreeWidgetItem *const row = w.List1()->item(2);
             QWidget *const surface = w.List1()->viewport();
             const QPoint at = w.List1()->visualItemRect(row).center();
             // One real click selects the row, then a double-click event at the same viewport
             // point is sent directly to the viewport.
             QTest::mouseClick(surface, Qt::LeftButton, {}, at);
             QMouseEvent second(QEvent::MouseButtonDblClick, at, surface->mapToGlobal(at),
                                Qt::LeftButton, Qt::LeftButton, {});
             QApplication::sendEvent(surface, &second);
         }},
        {"arrow and Enter",
         [](WAlert1 &w) {
             // The first row starts selected (see SelecionarAtOnceGivesTheFirstRow), so one Down
             // reaches row 2 before Return accepts.
             QTest::keyClick(w.List1(), Qt::Key_Down);
             QTest::keyClick(w.List1(), Qt::Key_Return);
         }},
    };
    for (const auto &[name, act] : ways) {
        // 7 is a value no choice here gives, so finding 2 afterwards shows Alert wrote the result.
        globals().AlertResultado = 7;
        EXPECT_EQ(alert(kTwoOptions, act), 2) << name;
        EXPECT_EQ(globals().AlertResultado, 2) << name;
    }
    // These checks see only the last pass, the Enter one, since each alert call overwrites the
    // fields.
    EXPECT_TRUE(seenWindow);
    EXPECT_EQ(seenTitle, QStringLiteral("Pretende Terminar o Processo?"));
    EXPECT_EQ(seenRows, (QStringList {QStringLiteral("Não"), QStringLiteral("Sim")}));
}

// After an earlier answer of 2, each way of cancelling must answer 0 rather than reuse the old
// result.
TEST_F(AlertTest, CancelEscapeAndCloseBoxGiveZeroAfterAnEarlierTwo)
{
    const std::vector<std::pair<const char *, std::function<void(WAlert1 &)>>> ways {
        {"Cancelar",
         [](WAlert1 &w) {
             QTest::mouseClick(w.CancelarG(), Qt::LeftButton);
         }},
        {"Escape",
         [](WAlert1 &w) {
             QTest::keyClick(w.List1(), Qt::Key_Escape);
         }},
        {"close box",
         [](WAlert1 &w) {
             w.close();
         }},
    };
    for (const auto &[name, act] : ways) {
        globals().AlertResultado = 2; // "Terminar o Programa" last time
        // Clang captures a structured binding only under a name of its own.
        EXPECT_EQ(alert(kTwoOptions,
                        [act = act](WAlert1 &w) {
                            // Row 2 is selected first, so cancelling must ignore a live selection
                            // and still give 0.
                            selectRow(w, 2);
                            act(w);
                        }),
                  0)
            << name;
    }
}

// With no selection made, the first row is already selected, so the select button answers 1.
TEST_F(AlertTest, SelecionarAtOnceGivesTheFirstRow)
{
    EXPECT_EQ(
        alert(kTwoOptions, [](WAlert1 &w) { QTest::mouseClick(w.GravarG(), Qt::LeftButton); }), 1);
}

// Questions that its designed width holds whole leave the window that width.
TEST_F(AlertTest, WindowGrowsWithTheOptionsAndKeepsItsWidth)
{
    // reject closes the window without a choice; only the layout snapshot matters here.
    alert(
        kTwoOptions, [](WAlert1 &w) { w.reject(); }, QStringLiteral("Sair?"));
    // The list is 300 twips per option: 2 options give 600 twips, 3 give 900, each divided by
    // kTwipsPerPixel; both buttons sit 100 twips below the list's bottom.
    EXPECT_EQ(seenListHeight, 600 / kTwipsPerPixel);
    EXPECT_EQ(seenButtonsTop, seenListTop + 100 / kTwipsPerPixel + seenListHeight);
    EXPECT_EQ(seenCancelTop, seenButtonsTop);
    EXPECT_TRUE(seenHeadersHidden);
    const int width = seenWidth;

    // A second question shows only its own options.
    alert(
        {"Continuar a tentar", "Terminar o Programa", "Outra"}, [](WAlert1 &w) { w.reject(); },
        QStringLiteral("Ocorreu"));
    EXPECT_EQ(seenRows.size(), 3);
    EXPECT_EQ(seenRows.first(), QStringLiteral("Continuar a tentar"));
    EXPECT_EQ(seenTitle, QStringLiteral("Ocorreu"));
    EXPECT_EQ(seenListHeight, 900 / kTwipsPerPixel);
    // Both questions are short, so the width must not change with the question or the option
    // count.
    EXPECT_EQ(seenWidth, width);
}

// The question stands whole above the list, not only in the title, which a window narrower
// than the screen would cut short.
TEST_F(AlertTest, TheQuestionShowsWholeAboveTheList)
{
    const QString longQuestion =
        QStringLiteral("Pretende Terminar o Processo? A transferência em curso acaba primeiro.");
    for (const QString &question :
         {QStringLiteral("Pretende Terminar o Processo?"), longQuestion}) {
        SCOPED_TRACE(question.toStdString());
        alert(
            kTwoOptions, [](WAlert1 &w) { w.reject(); }, question);
        EXPECT_EQ(seenTitle, question);
        EXPECT_EQ(seenQuestion, question);
        EXPECT_TRUE(seenQuestionWhole);
    }
}

// The question is the title: the window is wide enough for a title bar to show it whole (the
// text in a bold font, and room for the icon, the close box and the bar's margins), as far as
// the screen allows; the question above the list is whole in any case.
TEST_F(AlertTest, TheTitleBarHoldsTheWholeQuestionWithinTheScreen)
{
    // Width a title bar needs: the bold question's advance plus three line heights for icon, close
    // box and margins; e.g. a 200-pixel title at a 16-pixel line height needs 248.
    const auto needs = [](const QString &title) {
        QFont bold = QApplication::font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        return metrics.horizontalAdvance(title) + 3 * metrics.height();
    };
    // Twenty repeats make a question wider than any screen, for which only the screen limit and
    // the whole question above the list are checked.
    const QString screenWide = QStringLiteral("Pretende Terminar o Processo? ").repeated(20);
    for (const double factor : {1.0, 1.6}) {
        // The scaled font is held for one pass of the factor loop, so all three questions at a
        // factor are laid out with it.
        const testing_support::LargerApplicationFont font(factor);
        for (const QString &question :
             {QStringLiteral("Pretende Terminar o Processo?"),
              QStringLiteral("Ocorreu um erro ao tentar abrir uma conecção (Config)"),
              screenWide}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(factor).arg(question.left(40)).toStdString());
            int available = 0;
            int frame = 0;
            alert(
                kTwoOptions,
                [&](WAlert1 &w) {
                    available = WindowPlacement::availableArea(w).width();
                    // frame is what the window's decorations add to its width; window plus frame
                    // must fit the usable screen width.
                    frame = w.frameGeometry().width() - w.width();
                    w.reject();
                },
                question);
            if (question != screenWide) {
                EXPECT_GE(seenWidth, needs(question));
            }
            EXPECT_LE(seenWidth + frame, available);
            EXPECT_TRUE(seenQuestionWhole);
        }
    }
}

// At a larger font the window grows: every option's row, the question and both buttons
// whole.
TEST_F(AlertTest, EverythingShowsWholeAtALargerFont)
{
    for (const double factor : {1.0, 1.6}) {
        SCOPED_TRACE(factor);
        // At 1.6 the rows, question and buttons all grow, so the window must grow with them rather
        // than clip.
        const testing_support::LargerApplicationFont font(factor);
        alert({"Continuar a tentar", "Terminar o Programa", "Outra"},
              [](WAlert1 &w) { w.reject(); });
        EXPECT_TRUE(seenButtonsWhole);
        EXPECT_TRUE(seenRowsWhole);
        EXPECT_TRUE(seenQuestionWhole);
    }
}

TEST_F(AlertTest, OptionsThatCannotBeReadAddNoRow)
{
    // The null option makes no row, so the rows stay contiguous as "A" and "B".
    alert({"A", rt::Variant::null(), "B"}, [](WAlert1 &w) { w.reject(); });
    EXPECT_EQ(seenRows, (QStringList {"A", "B"}));
}

// Neither button is default or auto-default, so Return reaches the list, which the Enter path in
// the first test relies on.
TEST_F(AlertTest, ButtonsCarryTheirAcceleratorsAndNeitherTakesEnter)
{
    alert(kTwoOptions, [](WAlert1 &w) {
        EXPECT_EQ(w.GravarG()->shortcut(), QKeySequence(QStringLiteral("Alt+S")));
        EXPECT_EQ(w.CancelarG()->shortcut(), QKeySequence(QStringLiteral("Alt+C")));
        EXPECT_FALSE(w.GravarG()->autoDefault() || w.GravarG()->isDefault());
        EXPECT_FALSE(w.CancelarG()->autoDefault() || w.CancelarG()->isDefault());
        w.reject();
    });
}

TEST(AlertWithoutWindow, NoPromptInstalledAnswersCancel)
{
    // Without the fixture no pick list is installed, so Alert answers 0 even though AlertResultado
    // still holds 2.
    testing_support::ProgramState program;
    globals().AlertResultado = 2;
    EDiv e;
    EXPECT_EQ(e.Alert(QStringLiteral("?"), {"a", "b"}), 0);
}

TEST(SetFormIconTest, TakesTheMainWindowIcon)
{
    QWidget main;
    // SetFormIcon is never given this widget; it is found by its object name. The icons are
    // compared as 16-pixel images.
    main.setObjectName(QStringLiteral("frmMain"));
    QPixmap red(16, 16);
    red.fill(Qt::red);
    main.setWindowIcon(QIcon(red));
    QWidget other;
    SetFormIcon(other);
    EXPECT_EQ(other.windowIcon().pixmap(16, 16).toImage(),
              main.windowIcon().pixmap(16, 16).toImage());
}

} // namespace
