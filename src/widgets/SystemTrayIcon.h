#pragma once

#include "TrayIcon.h"

class QSystemTrayIcon;

namespace tray {
class IconBalloons;
}

namespace widgets {

// The notification-area icon of the desktop, through QSystemTrayIcon.
class SystemTrayIcon final : public TrayIcon
{
    Q_OBJECT

public:
    explicit SystemTrayIcon(QObject *parent = nullptr);
    ~SystemTrayIcon() override;

    bool available() const override;
    void add(const QIcon &icon, const QString &tip) override;
    void remove() override;
    bool shown() const override;
    // A balloon asked for before the notification area has taken the icon in waits for it
    // (tray::IconBalloons says how long).
    void showMessage(const QString &title, const QString &text) override;
    void hideMessage() override;
    void setMenu(QMenu *menu) override;

    // The icon itself, for tests that drive it on a real notification area.
    QSystemTrayIcon *systemIcon() const { return m_icon; }

private:
    QSystemTrayIcon *m_icon;
    tray::IconBalloons *m_balloons; // a child of the icon
};

} // namespace widgets
