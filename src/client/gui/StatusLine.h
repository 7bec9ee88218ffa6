#pragma once

#include <QLabel>

namespace dravik {

// The status line of the main window: one line of text of any length. What does not fit
// the width the window gives it is cut with "…" (the whole text in its tooltip), so a long
// status never widens the window.
class StatusLine : public QLabel
{
    Q_OBJECT

public:
    explicit StatusLine(QWidget *parent = nullptr);

    void setStatus(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace dravik
