#pragma once

#include "TrayIcon.h"

#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <chrono>
#include <optional>
#include <utility>

class QSystemTrayIcon;
class QTimer;
class QWidget;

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
    // A balloon asked for before the notification area has taken the icon in (or before there
    // is one, as at the start of a session) waits for it, at most kIconWait: shown at once, it
    // would stand where the icon was not yet, at the screen's corner, or not at all.
    void showMessage(const QString &title, const QString &text) override;
    void hideMessage() override;
    void setMenu(QMenu *menu) override;

    static constexpr std::chrono::seconds kIconWait {30};

    // The icon itself, for tests that drive it on a real notification area.
    QSystemTrayIcon *systemIcon() const { return m_icon; }

private:
    // Whether the icon stands where a balloon can point at it.
    bool iconInPlace();
    void showWaitingBalloon();

    QSystemTrayIcon *m_icon;
    // The icon's own window, which the notification area takes in (where Qt makes one), and the
    // windows of other icons that were there before it.
    QPointer<QWidget> m_iconWindow;
    QList<QPointer<QWidget>> m_otherIconWindows;
    bool m_areaWhenAdded = false;
    QTimer *m_iconWatch;
    QDeadlineTimer m_iconWaitEnds;
    std::optional<std::pair<QString, QString>> m_waitingBalloon; // title and text
};

} // namespace widgets
