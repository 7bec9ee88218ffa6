#pragma once

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <cstdint>

namespace rastel {

// The updater's icon in the notification area, with its tooltip and balloon messages, and the
// clicks on both. This class keeps the properties and decides what a balloon shows; the
// program's subclass puts it on the desktop (with its context menu), a test's records it.
//
// Qt's tray icon reports a click of a button, a double click and a click on the balloon, and
// nothing else: the events MouseDown, MouseUp, MouseMove, BalloonShow, BalloonHide,
// BalloonTimeOut and Reload are not here, and DoubleClick carries no button or position.
class CBalloonToolTipNotify : public QObject
{
    Q_OBJECT

public:
    // Balloon icon types.
    enum IconType : std::int32_t { NoIcon = 0, Information = 1, Warning = 2, Error = 3 };
    // What a balloon timeout of -1 or 0 means: notification servers read 0 as "never expires".
    static constexpr int kDefaultTimeoutMs = 10000;

    using QObject::QObject;
    ~CBalloonToolTipNotify() override = default;

    QIcon TrayIcon() const { return m_icon; }
    void setTrayIcon(const QIcon &icon);
    // Sets the icon from a picture, which is kept.
    void setTrayIconPic(const QPixmap &picture);
    QPixmap TrayIconPic() const { return m_picture; }
    // The tooltip, cut to 127 characters.
    QString Text() const { return m_text; }
    void setText(const QString &text);
    std::int16_t BalloonTimeOut() const { return m_timeout; }
    void setBalloonTimeOut(std::int16_t timeout) { m_timeout = timeout; }
    std::int32_t BalloonIconType() const { return m_iconType; }
    void setBalloonIconType(std::int32_t type) { m_iconType = type; }
    QString BalloonTitle() const { return m_title; }
    void setBalloonTitle(const QString &title) { m_title = title; }
    QString BalloonText() const { return m_balloonText; }
    void setBalloonText(const QString &text) { m_balloonText = text; }
    bool Visible() const { return m_visible; }
    // Adds the icon to the notification area or removes it.
    void setVisible(bool visible);

    // Shows a balloon: an empty text or title, or an icon type or timeout of -1, take the
    // property's value; a timeout that comes out 0 or less lasts kDefaultTimeoutMs. The icon
    // is added first when hidden. The properties keep their values.
    void ShowNotifyBalloonTip(const QString &sText, const QString &sTitle, std::int16_t nIconType,
                              std::int16_t nTimeOut);

signals:
    // A click with any button on the icon.
    void Click();
    void DoubleClick();
    // A click on the balloon.
    void BalloonClick();

protected:
    // The desktop's side: put the icon (with TrayIcon() and Text()) into the notification area,
    // take it out, refresh it while shown, and show one balloon.
    virtual void addIcon() = 0;
    virtual void removeIcon() = 0;
    virtual void modifyIcon() = 0;
    virtual void showBalloon(const QString &text, const QString &title, std::int32_t iconType,
                             int timeoutMs) = 0;

private:
    QIcon m_icon;
    QPixmap m_picture;
    QString m_text;
    QString m_title;
    QString m_balloonText;
    std::int16_t m_timeout = 0;
    std::int32_t m_iconType = 0;
    bool m_visible = false;
};

} // namespace rastel
