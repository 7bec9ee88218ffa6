/*
 * Keeps the tray icon's properties and turns a balloon request into the values showBalloon
 * receives, leaving the desktop's side to a subclass's addIcon, removeIcon, modifyIcon and
 * showBalloon. A change of icon or tooltip is passed on through modifyIcon only while the icon is
 * visible.
 */
#include "CBalloonToolTipNotify.h"

namespace rastel {

namespace {

// The room the notification record gives each text, its terminating NUL taken off.
constexpr qsizetype kTipLength = 127;
constexpr qsizetype kBalloonTextLength = 255;
constexpr qsizetype kBalloonTitleLength = 63;

} // namespace

void CBalloonToolTipNotify::setTrayIcon(const QIcon &icon)
{
    m_icon = icon;
    if (m_visible)
        modifyIcon();
}

void CBalloonToolTipNotify::setTrayIconPic(const QPixmap &picture)
{
    setTrayIcon(QIcon(picture));
    m_picture = picture;
}

void CBalloonToolTipNotify::setText(const QString &text)
{
    m_text = text.left(kTipLength);
    if (m_visible)
        modifyIcon();
}

void CBalloonToolTipNotify::setVisible(bool visible)
{
    m_visible = visible;
    if (visible)
        addIcon();
    else
        removeIcon();
}

void CBalloonToolTipNotify::ShowNotifyBalloonTip(const QString &sText, const QString &sTitle,
                                                 std::int16_t nIconType, std::int16_t nTimeOut)
{
    // A -1 falls back to the BalloonTimeOut property; for example, -1 with the property still at 0
    // gives 0, which the next line turns into kDefaultTimeoutMs.
    int timeout = nTimeOut == -1 ? m_timeout : nTimeOut;
    if (timeout <= 0)
        timeout = kDefaultTimeoutMs;
    const QString text = (sText.isEmpty() ? m_balloonText : sText).left(kBalloonTextLength);
    const QString title = (sTitle.isEmpty() ? m_title : sTitle).left(kBalloonTitleLength);
    const std::int32_t iconType = nIconType == -1 ? m_iconType : nIconType;
    // The icon is added before the balloon, so the balloon has an icon to stand beside.
    if (!m_visible)
        setVisible(true);
    showBalloon(text, title, iconType, timeout);
}

} // namespace rastel
