#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace dravik {

// The information window: the program's name and version, and two links. It closes on
// OK, Enter, Escape, the close box, or as soon as another window becomes active.
class frmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit frmAbout(QWidget *parent = nullptr);
    ~frmAbout() override;

    // The web pages the two links open.
    static QString assistAddress();
    static QString homePageAddress();

    QLabel *lblTitle;
    QLabel *lblVersion;
    QFrame *Line1[2];
    QPushButton *cmdOK;
    QLabel *lblAssist;
    QLabel *lblHomePage;

    // Client area in twips.
    static constexpr int kWidthTwips = 5730;
    static constexpr int kHeightTwips = 3450;

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void Form_Load();
    void openLink(const QString &address);
    void hover(QLabel *link);

    bool m_wasActive = false;
};

} // namespace dravik
