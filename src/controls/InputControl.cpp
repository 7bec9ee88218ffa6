/*
 * Base of the composite input controls. A control has a face widget, which is its focus proxy and
 * takes its colours and font, plus inner widgets whose events it filters. The faces call
 * faceKeyPress, faceKeyRelease, faceFocusIn, faceFocusOut, facePaste and facePasted. Those lead to
 * the virtual hooks onKeyDown, KeyPressFilter, onKeyUp, GotFocus, Validate, LostFocus,
 * filterPastedText and TextPasted. m_ownEnabled blocks input through eventFilter and the face's
 * focus policy. Colours and the face's font take effect only once setFace has run.
 */
#include "InputControl.h"

#include "OleColor.h"

#include "util/EDiv.h"
#include "util/ProgramGlobals.h"
#include "widgets/EDivWidgets.h"
#include "widgets/VirtualKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <algorithm>

using namespace util;
using namespace widgets;

namespace controls {

namespace {

// Whether moving the focus to the widget validates the control being left: every widget
// does unless it, or a widget around it, says "CausesValidation" false.
bool causesValidation(const QWidget *next)
{
    // The nearest widget from the next one up to its window that sets the property decides. A null
    // widget, when the focus leaves the application, validates.
    for (const QWidget *w = next; w; w = w->parentWidget()) {
        const QVariant v = w->property("CausesValidation");
        if (v.isValid())
            return v.toBool();
        if (w->isWindow())
            break;
    }
    return true;
}

bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// The shift state the key events carry: Shift 1, Ctrl 2, Alt 4.
std::int16_t shiftState(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers m = event.modifiers();
    // E.g. Ctrl+Shift gives 1 | 2 = 3.
    return std::int16_t((m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0)
                        | (m & Qt::AltModifier ? 4 : 0));
}

} // namespace

InputControl::InputControl(QWidget *parent)
    : QWidget(parent)
{
}

InputControl::~InputControl() = default;

void InputControl::setFace(QWidget *face)
{
    m_face = face;
    // The face's own focus policy is kept so applyInputBlock can restore it after disabling.
    m_faceFocusPolicy = face->focusPolicy();
    setFocusProxy(face);
    addInner(face);
    applyColours();
}

QSize InputControl::editBoxSize(const QLineEdit &edit, const QString &sample, QSize designed)
{
    // The box's least size holds its frame, margins and one widest character.
    const QFontMetrics metrics = edit.fontMetrics();
    // The least size holds one widest character; it is swapped for the sample: e.g. 30 - 10 + 60 =
    // 80 pixels, then widened to the designed size.
    const int width =
        edit.minimumSizeHint().width() - metrics.maxWidth() + metrics.horizontalAdvance(sample);
    return designed.expandedTo({width, edit.sizeHint().height()});
}

void InputControl::resizeBoxAndSpinner(QResizeEvent *event, QWidget &box, QWidget *spinner)
{
    if (height() < kMinimumHeight) {
        // Too short: the control is made taller, and the resize event that follows lays out the
        // box and spinner.
        resize(width(), kMinimumHeight);
        return;
    }
    const int spinnerWidth = spinner ? kSpinnerWidth : 0;
    // The box gets what the spinner leaves, never a negative width.
    const int boxWidth = std::max(0, width() - spinnerWidth);
    box.setGeometry(0, 0, boxWidth, height());
    if (spinner)
        spinner->setGeometry(boxWidth, 0, spinnerWidth, height());
    QWidget::resizeEvent(event);
}

void InputControl::addInner(QWidget *inner)
{
    // Adding a widget twice changes nothing. Only children the widget has now get the filter;
    // later children do not.
    if (!m_inner.contains(inner)) {
        m_inner.append(inner);
        inner->installEventFilter(this);
        for (QWidget *const child : inner->findChildren<QWidget *>())
            child->installEventFilter(this);
    }
}

void InputControl::setAcesso(bool value)
{
    // Only blocks input; unlike setControlEnabled, the inner widgets keep their enabled look.
    m_ownEnabled = value;
    applyInputBlock();
}

void InputControl::setControlEnabled(bool value)
{
    m_ownEnabled = value;
    for (QWidget *const w : std::as_const(m_inner))
        w->setEnabled(value);
    applyInputBlock();
}

void InputControl::applyInputBlock()
{
    if (!m_face)
        return;
    // A control that takes no input is not reached with Tab either.
    m_face->setFocusPolicy(m_ownEnabled ? m_faceFocusPolicy : Qt::NoFocus);
}

void InputControl::setBackCor(std::int32_t value)
{
    m_backCor = value;
    applyColours();
}

void InputControl::setForeCor(std::int32_t value)
{
    m_foreCor = value;
    applyColours();
}

void InputControl::applyColours()
{
    if (!m_face)
        return;
    QPalette p = m_face->palette();
    const QColor back = OleColor::toColor(m_backCor, *m_face);
    const QColor fore = OleColor::toColor(m_foreCor, *m_face);
    // Base and Button both get the colour, so an edit face and a list face alike show it.
    p.setColor(QPalette::Base, back);
    p.setColor(QPalette::Button, back);
    p.setColor(QPalette::Text, fore);
    p.setColor(QPalette::ButtonText, fore);
    m_face->setPalette(p);
}

QFont InputControl::Fonte() const
{
    // Before setFace the control's own font is read, and setFonte does nothing.
    return m_face ? m_face->font() : font();
}

void InputControl::setFonte(const QFont &value)
{
    if (m_face)
        m_face->setFont(value);
}

bool InputControl::eventFilter(QObject *watched, QEvent *event)
{
    // Without its own enabled state the control keeps its look but takes no input.
    if (!m_ownEnabled && isInputEvent(event->type()))
        return true;
    return QWidget::eventFilter(watched, event);
}

void InputControl::mousePressEvent(QMouseEvent *event)
{
    Refresh();
    QWidget::mousePressEvent(event);
}

int InputControl::faceKeyPress(QKeyEvent &event)
{
    // The shift state is kept for the hooks that run after this call.
    m_keyShift = shiftState(event);
    const int code = VirtualKeys::keyCode(event);
    if (code != 0)
        onKeyDown(code);
    std::int16_t keyAscii = VirtualKeys::keyAscii(event);
    // -1 tells the face the key carries no character; otherwise it gets the filtered value, 0 if
    // refused.
    if (keyAscii == 0)
        return -1;
    KeyPressFilter(keyAscii);
    return keyAscii;
}

void InputControl::refuseKey(std::int16_t &KeyAscii)
{
    KeyAscii = 0;
    // The key is already refused when the step runs, so a failure of the focus change or of
    // sending End leaves it refused.
    tryStep([this] {
        if (m_face)
            m_face->setFocus(Qt::OtherFocusReason);
        globalEDivWidgets().MandaTeclas(VirtualKeys::End);
    });
}

void InputControl::faceKeyRelease(QKeyEvent &event)
{
    m_keyShift = shiftState(event);
    onKeyUp(VirtualKeys::keyCode(event));
}

void InputControl::faceFocusIn(Qt::FocusReason reason)
{
    // Focus coming back during a bounce or a leave, or from the box's own popup, is no arrival;
    // bounceFocus calls GotFocus itself.
    if (m_inBounce || m_leaving || reason == Qt::PopupFocusReason)
        return;
    GotFocus();
}

void InputControl::faceFocusOut(Qt::FocusReason reason)
{
    if (m_inBounce || m_leaving)
        return;
    // Another window becoming active, or a menu of the box itself, is no leaving.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    QWidget *const next = QApplication::focusWidget();
    // The focus moving inside the same control, e.g. from the box to its spinner, is no leaving.
    if (next && isAncestorOf(next))
        return;
    leave(causesValidation(next));
}

void InputControl::leave(bool validate)
{
    if (m_leaving)
        return;
    // The rollback resets m_leaving even if Validate throws. A leave that starts while this one
    // runs, e.g. from focus moved by a message box, returns at once.
    const QScopedValueRollback guard(m_leaving, true);
    if (validate)
        Validate();
    LostFocus();
}

void InputControl::bounceFocus()
{
    if (m_inBounce)
        return;
    const QScopedValueRollback guard(m_inBounce, true);
    // Validates and leaves, then arrives again and puts the focus back on the face; focus events
    // caused in between are ignored while m_inBounce holds.
    leave(true);
    GotFocus();
    if (m_face && m_face->isVisible())
        m_face->setFocus(Qt::OtherFocusReason);
}

QString InputControl::facePaste(const QString &pasted)
{
    return filterPastedText(pasted);
}

void InputControl::facePasted()
{
    TextPasted();
}

} // namespace controls
