#include "StatusLine.h"

#include <QPainter>
#include <QStyle>

namespace dravik {

StatusLine::StatusLine(QWidget *parent)
    : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void StatusLine::setStatus(const QString &text)
{
    setText(text);
    setToolTip(text);
}

QSize StatusLine::minimumSizeHint() const
{
    // A few characters and the ellipsis: whatever the text, the line asks for no more.
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(QStringLiteral("Em Espera…")) + margins.left()
                + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

QSize StatusLine::sizeHint() const
{
    return minimumSizeHint();
}

void StatusLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString line = QString(text()).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString shown = fontMetrics().elidedText(line, Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

} // namespace dravik
