#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <chrono>
#include <optional>

class QTimer;
class QWidget;

namespace tray {

// Puts one notification-area icon on the desktop and shows its balloons beside it. A balloon
// asked for before the notification area has taken the icon in (or before there is one, as at
// the start of a session) waits for it, at most kIconWait: shown at once, it would stand where
// the icon was not yet, at the screen's corner, or not at all. A later balloon takes the place
// of one that waits.
class IconBalloons final : public QObject
{
    Q_OBJECT

public:
    // A child of the icon, so that it goes with it.
    explicit IconBalloons(QSystemTrayIcon &icon);

    // Puts the icon into the notification area, or leaves it there when it is.
    void showIcon();
    // Takes it out, with its balloon.
    void hideIcon();
    // As QSystemTrayIcon::showMessage, whose default stay this takes.
    void showMessage(const QString &title, const QString &text, QSystemTrayIcon::MessageIcon kind,
                     int timeoutMs = 10000);
    // Drops a balloon that waits, and takes down one still shown.
    void hideMessage();

    static constexpr std::chrono::seconds kIconWait {30};

private:
    // Whether the icon stands where a balloon can point at it.
    bool iconInPlace();
    void showWaitingBalloon();

    struct Balloon
    {
        QString title;
        QString text;
        QSystemTrayIcon::MessageIcon kind;
        int timeoutMs;
    };

    QSystemTrayIcon &m_icon;
    // The icon's own window, which the notification area takes in (where Qt makes one), and the
    // windows of other icons that were there before it.
    QPointer<QWidget> m_iconWindow;
    QList<QPointer<QWidget>> m_otherIconWindows;
    bool m_areaWhenAdded = false;
    QTimer *m_iconWatch;
    QDeadlineTimer m_iconWaitEnds;
    std::optional<Balloon> m_waitingBalloon;
};

} // namespace tray
