#include "support/TestChild.h"
#include "support/tray/TrayHost.h"
#include "util/EDiv.h"
#include "widgets/EDivWidgets.h"
#include "widgets/WindowPlacement.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace util;
using namespace widgets;

// CenterForm: on the screen's available area without a parent; over a parent, or aligned with
// the parent's top or left edge where the window is the larger of the two. (Frameless windows:
// their size is all there is to centre.)
TEST(EDivWidgetsCenterForm, CentresOnTheScreenOrOverTheParent)
{
    const EDiv utility;
    const EDivWidgets helpers(utility);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget parent;
    parent.setGeometry(100, 50, 400, 300);

    const struct
    {
        QSize size;
        bool withParent;
        QPoint expected;
    } cases[] = {
        {{200, 100},
         false,
         {screen.left() + screen.width() / 2 - 100, screen.top() + screen.height() / 2 - 50}},
        {{200, 100}, true, {100 + 200 - 100, 50 + 150 - 50}},
        {{400, 300}, true, {100, 50}}, // the same size: centred is the parent's corner
        {{600, 100}, true, {100, 50 + 150 - 50}}, // wider: left edges aligned
        {{200, 500}, true, {100 + 200 - 100, 50}}, // taller: top edges aligned
        {{201, 101}, true, {100 + 200 - 100, 50 + 150 - 50}}, // halves rounded
    };
    for (const auto &c : cases) {
        QWidget w(nullptr, Qt::FramelessWindowHint);
        w.resize(c.size);
        const rt::Variant result = helpers.CenterForm(w, c.withParent ? &parent : nullptr);
        EXPECT_TRUE(result.isEmpty());
        EXPECT_EQ(w.pos(), c.expected) << c.size.width() << "x" << c.size.height();
    }
}

// A window is centred with its frame, title bar included, and never leaves the available
// area: over a parent at the edge of the screen it moves back inside.
TEST(EDivWidgetsCenterForm, CentresTheFrameAndStaysInsideTheAvailableArea)
{
    const EDiv utility;
    const EDivWidgets helpers(utility);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget w;
    w.resize(200, 100);
    const QMargins frame = WindowPlacement::frameMargins(w);
    EXPECT_GT(frame.top(), 0) << "a title bar is allowed for before the window is shown";
    helpers.CenterForm(w);
    const QRect outer(w.pos(), w.size().grownBy(frame));
    EXPECT_LE(std::abs(outer.center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(outer.center().y() - area.center().y()), 1);

    QWidget parent(nullptr, Qt::FramelessWindowHint);
    parent.setGeometry(area.right() - 50, area.bottom() - 50, 100, 100);
    helpers.CenterForm(w, &parent);
    EXPECT_TRUE(area.contains(QRect(w.pos(), w.size().grownBy(frame))));
}

// A window made and centred before its layout has sized it is centred again when it is
// shown, with the size it has then; the first size it had does not pin it off the middle.
TEST(EDivWidgetsCenterForm, AWindowNotShownYetIsCentredOnceItsSizeIsFinal)
{
    const EDiv utility;
    const EDivWidgets helpers(utility);
    QDialog w;
    auto *layout = new QVBoxLayout(&w);
    auto *text = new QLabel(QStringLiteral("Uma linha\n").repeated(20), &w);
    layout->addWidget(text);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    helpers.CenterForm(w);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect area = w.screen()->availableGeometry();
    const QRect outer = w.frameGeometry();
    EXPECT_EQ(w.size(), w.sizeHint());
    // The frame is known once shown; until then a title bar's room is guessed.
    EXPECT_LE(std::abs(outer.center().x() - area.center().x()), 6);
    EXPECT_LE(std::abs(outer.center().y() - area.center().y()), 20);
}

// A window kept on the screen is no larger than the available area less its frame when it
// is shown; a fixed one stays fixed at that size.
TEST(WindowPlacement, AWindowKeptOnTheScreenFitsItsAvailableArea)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed);
        QWidget w;
        const QSize tooLarge = area.size() + QSize(300, 400);
        if (fixed)
            w.setFixedSize(tooLarge);
        else
            w.resize(tooLarge);
        WindowPlacement::keepOnScreen(w);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_TRUE(area.contains(w.frameGeometry()))
            << w.frameGeometry().width() << "x" << w.frameGeometry().height();
        EXPECT_EQ(w.minimumSize() == w.maximumSize(), fixed);
    }
}

// Under a real X server, where the window manager frames a window only once it has appeared
// (here none does): while the window is being shown, its frame is not read as none (a window
// sized then to the whole available area would reach past the screen once framed), but taken as
// another window's or guessed. The test runs itself again under xvfb-run.
TEST(WindowPlacement, AWindowBeingShownHasAFrameStillToCome)
{
    const testing_support::TrayChildRun run = testing_support::runUnderXvfb(
        "FrameChild.WhileShown", testing_support::NotificationArea::None);
    if (run.skipped)
        GTEST_SKIP() << run.reason.toStdString();
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}

TEST_CHILD(FrameChild, WhileShown)
{
    QWidget w;
    QMargins duringShow;
    WindowPlacement::whenNextShown(
        w, [&](QWidget &shown) { duringShow = WindowPlacement::frameMargins(shown); });
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_GT(duringShow.top(), 0);
}
