/*
 * Shows a window's controls in a frameless, resizable scroll area that asks for the content's
 * whole size. It follows the application's focus changes to scroll the focused control into view.
 */
#include "ScrollingContent.h"

#include <QApplication>

namespace widgets {

ScrollingContent::ScrollingContent(QWidget *content, QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("scrollingContent"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setWidget(content);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { showFocused(now); });
}

QSize ScrollingContent::sizeHint() const
{
    const QWidget *const content = widget();
    if (!content)
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    // The content's preferred size is grown to its minimum size wherever that is larger, plus the
    // frame on both sides.
    return content->sizeHint().expandedTo(content->minimumSizeHint()) + QSize(frame, frame);
}

void ScrollingContent::showFocused(QWidget *now)
{
    // Focus moving to nothing, or to a widget outside the content, is ignored.
    if (now && widget() && widget()->isAncestorOf(now))
        ensureWidgetVisible(now);
}

} // namespace widgets
