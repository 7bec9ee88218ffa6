#include "SystemTrayIcon.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QWidget>

namespace widgets {

SystemTrayIcon::SystemTrayIcon(QObject *parent)
    : TrayIcon(parent)
    , m_icon(new QSystemTrayIcon(this))
{
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick)
                    emit doubleClicked();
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

void SystemTrayIcon::showMessage(const QString &title, const QString &text)
{
    m_icon->showMessage(title, text, QSystemTrayIcon::Warning);
}

void SystemTrayIcon::hideMessage()
{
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
