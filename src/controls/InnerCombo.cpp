/*
 * A QComboBox that hands every key, release and focus change to its InputControl, and when locked
 * ignores popups, clicks, the wheel and keys. Each key press goes through the owner's faceKeyPress
 * first; the result decides whether the key is dropped, passed on or replaced by another
 * character.
 */
#include "InnerCombo.h"

#include "InputControl.h"

#include "widgets/VirtualKeys.h"

#include <QKeyEvent>
#include <QWheelEvent>

using namespace widgets;

namespace controls {

InnerCombo::InnerCombo(InputControl &owner, QWidget *parent)
    : QComboBox(parent)
    , m_owner(owner)
{
    // Not editable, so typed characters search the entries instead of entering text.
    setEditable(false);
}

void InnerCombo::showPopup()
{
    if (!m_locked)
        QComboBox::showPopup();
}

void InnerCombo::keyPressEvent(QKeyEvent *event)
{
    const int typed = VirtualKeys::keyAscii(*event);
    // The owner sees the key even when the box is locked, so its key hooks still run.
    const int keyAscii = m_owner.faceKeyPress(*event);
    // 0 means the owner's filter refused the key.
    if (m_locked || keyAscii == 0) {
        event->accept();
        return;
    }
    // -1 means the key carries no character (e.g. arrows), so the list handles it as usual.
    if (keyAscii < 0 || keyAscii == typed) {
        QComboBox::keyPressEvent(event);
        return;
    }
    // The host gave another character: the list searches for that one instead.
    QKeyEvent changed(QEvent::KeyPress, Qt::Key_unknown, event->modifiers(),
                      VirtualKeys::text(keyAscii));
    QComboBox::keyPressEvent(&changed);
    event->setAccepted(changed.isAccepted());
}

void InnerCombo::keyReleaseEvent(QKeyEvent *event)
{
    QComboBox::keyReleaseEvent(event);
    m_owner.faceKeyRelease(*event);
}

void InnerCombo::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    m_owner.faceFocusIn(event->reason());
}

void InnerCombo::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    m_owner.faceFocusOut(event->reason());
}

void InnerCombo::mousePressEvent(QMouseEvent *event)
{
    // A locked box still takes the focus on a click, so the owner's focus hooks run, but no entry
    // is chosen.
    if (m_locked) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QComboBox::mousePressEvent(event);
}

void InnerCombo::wheelEvent(QWheelEvent *event)
{
    if (m_locked) {
        event->accept();
        return;
    }
    QComboBox::wheelEvent(event);
}

} // namespace controls
