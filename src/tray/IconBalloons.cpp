#include "IconBalloons.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace tray {

namespace {

// Where the notification area has no notification service, Qt draws the icon in a window of its
// own, which the area embeds, and the balloon beside it itself.
QList<QWidget *> windowsOfClass(QLatin1String className)
{
    QList<QWidget *> windows;
    for (QWidget *const top : QApplication::topLevelWidgets()) {
        if (QLatin1String(top->metaObject()->className()) == className)
            windows.append(top);
    }
    return windows;
}

QList<QWidget *> iconWindows()
{
    return windowsOfClass(QLatin1String("QSystemTrayIconSys"));
}

} // namespace

IconBalloons::IconBalloons(QSystemTrayIcon &icon)
    : QObject(&icon)
    , m_icon(icon)
    , m_iconWatch(new QTimer(this))
{
    m_iconWatch->setInterval(50);
    connect(m_iconWatch, &QTimer::timeout, this, [this] {
        if (iconInPlace() || m_iconWaitEnds.hasExpired())
            showWaitingBalloon();
    });
}

void IconBalloons::showIcon()
{
    if (!m_icon.isVisible()) {
        // The icon's window is the one that comes after these, now or once a notification area
        // does.
        m_iconWindow.clear();
        m_otherIconWindows.clear();
        for (QWidget *const window : iconWindows())
            m_otherIconWindows.append(window);
        m_areaWhenAdded = QSystemTrayIcon::isSystemTrayAvailable();
    }
    m_icon.show();
}

void IconBalloons::hideIcon()
{
    // A balloon beside an icon that is gone would speak for nothing.
    hideMessage();
    m_icon.hide();
}

bool IconBalloons::iconInPlace()
{
    if (!m_iconWindow) {
        for (QWidget *const window : iconWindows()) {
            if (!m_otherIconWindows.contains(window))
                m_iconWindow = window;
        }
    }
    // No window of its own where a notification service shows the icon; none yet where the
    // desktop had no notification area when the icon was added, which Qt makes once one comes.
    if (!m_iconWindow)
        return m_areaWhenAdded;
    // The icon's window is mapped, and so exposed, only once the notification area embedded it.
    const QWindow *const window = m_iconWindow->windowHandle();
    return !window || window->isExposed();
}

void IconBalloons::showMessage(const QString &title, const QString &text,
                               QSystemTrayIcon::MessageIcon kind, int timeoutMs)
{
    m_waitingBalloon = Balloon {title, text, kind, timeoutMs};
    if (iconInPlace()) {
        showWaitingBalloon();
        return;
    }
    m_iconWaitEnds.setRemainingTime(kIconWait);
    m_iconWatch->start();
}

void IconBalloons::showWaitingBalloon()
{
    m_iconWatch->stop();
    if (!m_waitingBalloon)
        return;
    const Balloon balloon = *m_waitingBalloon;
    m_waitingBalloon.reset();
    m_icon.showMessage(balloon.title, balloon.text, balloon.kind, balloon.timeoutMs);
}

void IconBalloons::hideMessage()
{
    m_iconWatch->stop();
    m_waitingBalloon.reset();
    // Qt draws the balloon itself where the notification area has no notification service, and
    // a message with no text takes it down. A notification service's balloons go at their own
    // time: an empty message would only post an empty one.
    for (const QWidget *const tip : windowsOfClass(QLatin1String("QBalloonTip"))) {
        if (tip->isVisible()) {
            m_icon.showMessage(QString(), QString(), QSystemTrayIcon::NoIcon);
            return;
        }
    }
}

} // namespace tray
