#include "EDivWidgets.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

using namespace util;

namespace widgets {

namespace {

// Where a span of `size` goes over a span of `parentSize` starting at `parentStart`.
double centred(double parentStart, double parentSize, double size)
{
    return parentSize >= size ? parentSize / 2 - size / 2 + parentStart : parentStart;
}

} // namespace

rt::Variant EDivWidgets::CenterForm(QWidget &W, QWidget *P) const
{
    const QRect own = W.frameGeometry();
    double top = 0;
    double left = 0;
    if (!P) {
        const QScreen *screen = W.screen() ? W.screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->geometry() : QRect();
        top = area.top() + area.height() / 2.0 - own.height() / 2.0;
        left = area.left() + area.width() / 2.0 - own.width() / 2.0;
    } else {
        const QRect parent = P->frameGeometry();
        top = centred(parent.top(), parent.height(), own.height());
        left = centred(parent.left(), parent.width(), own.width());
    }
    W.move(qRound(left), qRound(top));
    return rt::Variant();
}

} // namespace widgets
