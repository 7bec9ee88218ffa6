#pragma once

#include <QLabel>
#include <QStringList>

namespace dravik {

// The status line of the main window: a text of any length, shown on up to two lines, wrapped
// at a word (inside one only when it is wider than the line), so that a status such as a
// polled code's listing is read whole at any font. Only a text longer than two lines is cut
// with "…" (the whole text in its tooltip); a long status never widens the window, and the
// line keeps its height whatever the status, so the log above it does not jump.
class StatusLine : public QLabel
{
    Q_OBJECT

public:
    static constexpr int kLines = 2;

    explicit StatusLine(QWidget *parent = nullptr);

    void setStatus(const QString &text);
    // The lines as drawn at the line's present width.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace dravik
