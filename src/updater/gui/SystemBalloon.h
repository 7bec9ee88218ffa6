#pragma once

#include "updater/core/CBalloonToolTipNotify.h"

class QMenu;
class QSystemTrayIcon;

namespace tray {
class IconBalloons;
}

namespace rastel {

// The balloon icon on the desktop's notification area, through QSystemTrayIcon. A balloon asked
// for before the notification area has taken the icon in waits for it (tray::IconBalloons says
// how long).
class SystemBalloon final : public CBalloonToolTipNotify
{
    Q_OBJECT

public:
    explicit SystemBalloon(QObject *parent = nullptr);
    ~SystemBalloon() override;

    // The icon itself, for tests on a real notification area.
    QSystemTrayIcon *systemIcon() const { return m_icon; }

    // The menu that a right click on the icon pops up at the cursor (not owned); none by
    // default.
    QMenu *ContextMenu() const;
    void setContextMenu(QMenu *menu);

protected:
    void addIcon() override;
    void removeIcon() override;
    void modifyIcon() override;
    void showBalloon(const QString &text, const QString &title, std::int32_t iconType,
                     int timeoutMs) override;

private:
    QSystemTrayIcon *m_icon;
    tray::IconBalloons *m_balloons; // a child of the icon
};

} // namespace rastel
