#include "SystemTrayIcon.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace widgets {

namespace {

// Where the notification area has no notification service, Qt draws the icon in a window of its
// own, which the area embeds, and the balloon beside it itself.
QList<QWidget *> iconWindows()
{
    QList<QWidget *> windows;
    for (QWidget *const top : QApplication::topLevelWidgets()) {
        if (QLatin1String(top->metaObject()->className()) == "QSystemTrayIconSys")
            windows.append(top);
    }
    return windows;
}

} // namespace

SystemTrayIcon::SystemTrayIcon(QObject *parent)
    : TrayIcon(parent)
    , m_icon(new QSystemTrayIcon(this))
    , m_iconWatch(new QTimer(this))
{
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick)
                    emit doubleClicked();
            });
    m_iconWatch->setInterval(50);
    connect(m_iconWatch, &QTimer::timeout, this, [this] {
        if (iconInPlace() || m_iconWaitEnds.hasExpired())
            showWaitingBalloon();
    });
}

SystemTrayIcon::~SystemTrayIcon()
{
    m_icon->hide();
}

bool SystemTrayIcon::available() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayIcon::add(const QIcon &icon, const QString &tip)
{
    if (!m_icon->isVisible()) {
        // The icon's window is the one that comes after these, now or once a notification area
        // does.
        m_iconWindow.clear();
        m_otherIconWindows.clear();
        for (QWidget *const window : iconWindows())
            m_otherIconWindows.append(window);
        m_areaWhenAdded = available();
    }
    m_icon->setIcon(icon);
    m_icon->setToolTip(tip);
    m_icon->show();
}

void SystemTrayIcon::remove()
{
    // A balloon beside an icon that is gone would speak for nothing.
    hideMessage();
    m_icon->hide();
}

bool SystemTrayIcon::shown() const
{
    return m_icon->isVisible();
}

bool SystemTrayIcon::iconInPlace()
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

void SystemTrayIcon::showMessage(const QString &title, const QString &text)
{
    m_waitingBalloon = {title, text};
    if (iconInPlace()) {
        showWaitingBalloon();
        return;
    }
    m_iconWaitEnds.setRemainingTime(kIconWait);
    m_iconWatch->start();
}

void SystemTrayIcon::showWaitingBalloon()
{
    m_iconWatch->stop();
    if (!m_waitingBalloon)
        return;
    const auto [title, text] = *m_waitingBalloon;
    m_waitingBalloon.reset();
    m_icon->showMessage(title, text, QSystemTrayIcon::Warning);
}

void SystemTrayIcon::hideMessage()
{
    m_iconWatch->stop();
    m_waitingBalloon.reset();
    // Qt draws the balloon itself where the notification area has no notification service, and
    // a message with no text takes it down. A notification service's balloons go at their own
    // time: an empty message would only post an empty one.
    for (const QWidget *const top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && QLatin1String(top->metaObject()->className()) == "QBalloonTip") {
            m_icon->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon);
            return;
        }
    }
}

void SystemTrayIcon::setMenu(QMenu *menu)
{
    m_icon->setContextMenu(menu);
}

} // namespace widgets
