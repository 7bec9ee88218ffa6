#pragma once

#include <QScrollArea>

namespace widgets {

// A window's controls in an area that scrolls when the window is made smaller than they need
// (a small screen, a large font), while what lies outside it (the window's buttons) stays in
// view. It asks for the whole size of its controls, so a window that fits shows them without
// scroll bars; the control that takes the focus is scrolled into view.
class ScrollingContent : public QScrollArea
{
    Q_OBJECT

public:
    // Takes the content, which gets this as its parent.
    explicit ScrollingContent(QWidget *content, QWidget *parent = nullptr);

    QSize sizeHint() const override;

private:
    void showFocused(QWidget *now);
};

} // namespace widgets
