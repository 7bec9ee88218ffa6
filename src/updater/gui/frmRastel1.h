#pragma once

#include <QIcon>
#include <QList>
#include <QPoint>
#include <QWidget>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace rastel {

class UpdaterRun;

// The updater's window: a small borderless window with rounded corners at the top right of
// the screen, hidden until the notification icon is clicked. It shows what the run says, as
// high as its text needs, and passes its buttons on; dragging it with the left button moves it.
class frmRastel1 : public QWidget
{
    Q_OBJECT

public:
    explicit frmRastel1(UpdaterRun &run, QWidget *parent = nullptr);

    // The three images of the icon animation.
    static QList<QIcon> animationFrames();

    QLabel *lblInfo;
    QLabel *Image1;
    QProgressBar *pgBar;
    QFrame *fraVerifica;
    QFrame *fraDownload;
    QFrame *fraInstalar;
    QPushButton *cmdVerificar;
    QPushButton *cmdDownload;
    QPushButton *cmdCancelar;
    QPushButton *cmdInstalar;
    QPushButton *cmdFechar;

protected:
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
    void refresh();
    // The window's height for its information text.
    void arrange();
    QRect availableArea() const;
    // Where the window goes to lie inside the available area, as near topLeft as can be.
    QPoint keptInside(QPoint topLeft) const;

    UpdaterRun &m_run;
    QList<QIcon> m_frames;
    int m_width = 0;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

} // namespace rastel
