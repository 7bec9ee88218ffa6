/*
 * Implements TrayIcon with a QSystemTrayIcon it owns as a child object; an IconBalloons helper
 * built on that icon shows it, hides it and shows its messages. Of the icon's activations, only a
 * double-click is passed on, as doubleClicked.
 */
#include "SystemTrayIcon.h"

#include "tray/IconBalloons.h"

#include <QSystemTrayIcon>

using namespace tray;

namespace widgets {

SystemTrayIcon::SystemTrayIcon(QObject *parent)
    : TrayIcon(parent)
    , m_icon(new QSystemTrayIcon(this))
    , m_balloons(new IconBalloons(*m_icon))
{
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick)
                    emit doubleClicked();
            });
}

SystemTrayIcon::~SystemTrayIcon()
{
    // Hides the icon before the child QSystemTrayIcon is destroyed together with this object.
    m_icon->hide();
}

bool SystemTrayIcon::available() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayIcon::add(const QIcon &icon, const QString &tip)
{
    m_icon->setIcon(icon);
    m_icon->setToolTip(tip);
    // The icon and tip are set before the helper shows the icon, so it appears with them.
    m_balloons->showIcon();
}

void SystemTrayIcon::remove()
{
    m_balloons->hideIcon();
}

bool SystemTrayIcon::shown() const
{
    return m_icon->isVisible();
}

void SystemTrayIcon::showMessage(const QString &title, const QString &text)
{
    // Every message is shown with the warning icon.
    m_balloons->showMessage(title, text, QSystemTrayIcon::Warning);
}

void SystemTrayIcon::hideMessage()
{
    m_balloons->hideMessage();
}

void SystemTrayIcon::setMenu(QMenu *menu)
{
    // QSystemTrayIcon does not take ownership of the menu, so the caller keeps it alive.
    m_icon->setContextMenu(menu);
}

} // namespace widgets
