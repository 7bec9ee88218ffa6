/*
 * Puts the notify base class's icon and balloons on the desktop through one QSystemTrayIcon, a
 * child of this object. Showing, hiding and balloon messages go through a tray::IconBalloons built
 * on that icon, while clicks on the icon and its balloon come back as the base class's signals.
 */
#include "SystemBalloon.h"

#include "tray/IconBalloons.h"

#include <QSystemTrayIcon>

using namespace tray;

namespace rastel {

namespace {

// The updater's texts break lines with carriage returns; the desktop wants line feeds.
QString lines(const QString &text)
{
    // "\r\n" is replaced before a lone '\r', so "a\r\nb" gives "a\nb", not "a\n\nb".
    return QString(text)
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(u'\r', u'\n');
}

} // namespace

SystemBalloon::SystemBalloon(QObject *parent)
    : CBalloonToolTipNotify(parent)
    , m_icon(new QSystemTrayIcon(this))
    , m_balloons(new IconBalloons(*m_icon))
{
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A double click emits DoubleClick; a left, right or middle click emits Click;
                // other reasons emit nothing.
                if (reason == QSystemTrayIcon::DoubleClick)
                    emit DoubleClick();
                else if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context
                         || reason == QSystemTrayIcon::MiddleClick)
                    emit Click();
            });
    connect(m_icon, &QSystemTrayIcon::messageClicked, this, &SystemBalloon::BalloonClick);
}

QMenu *SystemBalloon::ContextMenu() const
{
    return m_icon->contextMenu();
}

void SystemBalloon::setContextMenu(QMenu *menu)
{
    m_icon->setContextMenu(menu);
}

SystemBalloon::~SystemBalloon()
{
    m_icon->hide();
}

void SystemBalloon::addIcon()
{
    // Icon and tooltip are set before the icon is shown.
    modifyIcon();
    m_balloons->showIcon();
}

void SystemBalloon::removeIcon()
{
    m_balloons->hideIcon();
}

void SystemBalloon::modifyIcon()
{
    m_icon->setIcon(TrayIcon());
    m_icon->setToolTip(lines(Text()));
}

void SystemBalloon::showBalloon(const QString &text, const QString &title, std::int32_t iconType,
                                int timeoutMs)
{
    QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
    // Any iconType other than these three shows the balloon with no icon.
    switch (iconType) {
    case Information:
        icon = QSystemTrayIcon::Information;
        break;
    case Warning:
        icon = QSystemTrayIcon::Warning;
        break;
    case Error:
        icon = QSystemTrayIcon::Critical;
        break;
    default:
        break;
    }
    m_balloons->showMessage(title, lines(text), icon, timeoutMs);
}

} // namespace rastel
