#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;

namespace widgets {

// The program's icon in the desktop's notification area. The windows talk to this
// interface; the program uses SystemTrayIcon, tests a recording fake.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~TrayIcon() override = default;

    // True when the desktop has a notification area to put the icon in.
    virtual bool available() const = 0;
    // Puts the icon into the notification area with its tip (replacing one shown).
    virtual void add(const QIcon &icon, const QString &tip) = 0;
    virtual void remove() = 0;
    virtual bool shown() const = 0;
    // A warning in a balloon beside the icon, which must be shown.
    virtual void showMessage(const QString &title, const QString &text) = 0;
    // Takes down a balloon still shown, once what it said is over.
    virtual void hideMessage() = 0;
    // The menu that the right button pops up (not owned).
    virtual void setMenu(QMenu *menu) = 0;

signals:
    // A left double click on the icon.
    void doubleClicked();
};

} // namespace widgets
