#include "util/EDiv.h"
#include "widgets/EDivWidgets.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

using namespace util;
using namespace widgets;

// CenterForm: on the screen without a parent; over a parent, or aligned with the parent's
// top or left edge where the window is the larger of the two.
TEST(EDivWidgetsCenterForm, CentresOnTheScreenOrOverTheParent)
{
    const EDiv utility;
    const EDivWidgets helpers(utility);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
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
        QWidget w;
        w.resize(c.size);
        const rt::Variant result = helpers.CenterForm(w, c.withParent ? &parent : nullptr);
        EXPECT_TRUE(result.isEmpty());
        EXPECT_EQ(w.pos(), c.expected) << c.size.width() << "x" << c.size.height();
    }
}
