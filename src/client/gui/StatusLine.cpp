/*
 * Lays out the status text at the widget's present width and draws at most kLines lines of it,
 * with the last line cut by an ellipsis when the text runs longer. setStatus keeps the full text
 * in the tooltip. paintEvent asks shownLines for the lines afresh on every paint. Both size hints
 * ask for a short sample width and a fixed kLines-line height.
 */
#include "StatusLine.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace dravik {

StatusLine::StatusLine(QWidget *parent)
    : QLabel(parent)
{
    // An ignored horizontal policy lets the layout give the line less width than its text needs;
    // the fixed vertical policy holds the height from the size hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void StatusLine::setStatus(const QString &text)
{
    setText(text);
    setToolTip(text);
}

QStringList StatusLine::shownLines() const
{
    // Newlines become spaces, so breaks come only from wrapping at the width.
    const QString text = QString(this->text()).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int width = contentsRect().width();
    QStringList lines;
    // An empty text, or a widget not yet given a width, yields no lines, and nothing is drawn.
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font(), const_cast<StatusLine *>(this));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With kLines at 2, the first line is kept as the layout broke it. At the second, the rest
        // of the text is elided to the width, so a three-line text ends its second line with an
        // ellipsis.
        if (lines.size() == kLines - 1) {
            // The last line takes the rest: cut where it does not fit.
            lines << fontMetrics().elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight,
                                              width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QSize StatusLine::minimumSizeHint() const
{
    // A few characters and the ellipsis: whatever the text, the line asks for no more width.
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(QStringLiteral("Em Espera…")) + margins.left()
                + margins.right(),
            metrics.lineSpacing() * kLines + margins.top() + margins.bottom()};
}

QSize StatusLine::sizeHint() const
{
    // The preferred size equals the minimum, so a long status never asks for more width.
    return minimumSizeHint();
}

void StatusLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const int spacing = fontMetrics().lineSpacing();
    int top = area.top();
    for (const QString &line : shownLines()) {
        // Each line gets a rectangle one line spacing high, keeping the label's horizontal
        // alignment but always aligned to the top.
        style()->drawItemText(&painter, QRect(area.left(), top, area.width(), spacing),
                              int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop, palette(),
                              isEnabled(), line, foregroundRole());
        top += spacing;
    }
}

} // namespace dravik
