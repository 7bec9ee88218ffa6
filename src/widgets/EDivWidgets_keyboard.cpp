/*
 * Keyboard helpers for the focused control: filtering typed character codes, turning Enter and
 * Escape into Tab and Shift+Tab, focusing with select-all, and synthesizing key presses. sendTab
 * and MandaTeclas both target whatever widget has the focus when they run. sendTab delivers its
 * events later from the event loop, and MandaTeclas queues its events with postEvent.
 */
#include "VirtualKeys.h"

#include "EDivWidgets.h"

#include "runtime/RtError.h"
#include "runtime/Strings.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

using namespace util;

namespace widgets {

namespace {

// Tab (or Shift+Tab) for whichever control has the focus once the current key handler
// has returned, as a key typed by the user would arrive.
void sendTab(bool backwards)
{
    // A zero-delay timer runs the lambda after the current handler returns, so the Tab reaches the
    // widget focused at that moment.
    QTimer::singleShot(0, qApp, [backwards] {
        QWidget *const target = QApplication::focusWidget();
        if (!target)
            return;
        const int key = backwards ? Qt::Key_Backtab : Qt::Key_Tab;
        const Qt::KeyboardModifiers shift = backwards ? Qt::ShiftModifier : Qt::NoModifier;
        QKeyEvent press(QEvent::KeyPress, key, shift, QStringLiteral("\t"));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, shift, QStringLiteral("\t"));
        // The release goes to the widget focused after the press, since the Tab has usually moved
        // the focus by then; with no focused widget, no release is sent.
        if (QWidget *const now = QApplication::focusWidget())
            QApplication::sendEvent(now, &release);
    });
}

// Moves the caret of a text control to its start or end; false for other widgets.
bool moveCaret(QWidget &w, bool toEnd)
{
    if (auto *const line = qobject_cast<QLineEdit *>(&w)) {
        toEnd ? line->end(false) : line->home(false);
        return true;
    }
    const QTextCursor::MoveOperation to = toEnd ? QTextCursor::End : QTextCursor::Start;
    if (auto *const plain = qobject_cast<QPlainTextEdit *>(&w)) {
        plain->moveCursor(to);
        return true;
    }
    if (auto *const rich = qobject_cast<QTextEdit *>(&w)) {
        rich->moveCursor(to);
        return true;
    }
    return false;
}

} // namespace

void EDivWidgets::ControlEnter(std::int16_t &KeyAscii, const QString &Tag) const
{
    // Code 39 is replaced by 96 and kept because the switch is skipped; a typed 96 is swallowed,
    // but one made from 39 passes.
    if (KeyAscii == 39) {
        KeyAscii = 96;
        return;
    }
    switch (KeyAscii) {
    case 126:
    case 180:
    case 96:
    case 94:
    case 168:
        KeyAscii = 0;
        return;
    default:
        break;
    }
    // Only Enter and Escape go further, and only when Tag is numeric. Escape moves backwards, and
    // the key is then swallowed.
    if (KeyAscii != VirtualKeys::Enter && KeyAscii != VirtualKeys::Escape)
        return;
    if (!rt::isNumeric(Tag))
        return;
    sendTab(KeyAscii == VirtualKeys::Escape);
    KeyAscii = 0;
}

void EDivWidgets::Sel(QWidget *hWnd) const
{
    if (!hWnd)
        return;
    // Pending window events run first, as a focus change of the system would let them;
    // the user's own input waits for its turn.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    hWnd->setFocus(Qt::OtherFocusReason);
    // The events caused by the focus change run before the text is selected.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (auto *const line = qobject_cast<QLineEdit *>(hWnd))
        line->selectAll();
    else if (auto *const plain = qobject_cast<QPlainTextEdit *>(hWnd))
        plain->selectAll();
    else if (auto *const rich = qobject_cast<QTextEdit *>(hWnd))
        rich->selectAll();
    else if (auto *const spin = qobject_cast<QAbstractSpinBox *>(hWnd))
        spin->selectAll();
    else if (auto *const combo = qobject_cast<QComboBox *>(hWnd); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
}

void EDivWidgets::MandaTeclas(std::int32_t Key) const
{
    // Keys outside 0 to 255 raise an overflow error before anything is sent.
    if (Key < 0 || Key > 255)
        throw rt::Error(rt::ErrOverflow);
    QWidget *const target = QApplication::focusWidget();
    if (!target)
        return;
    // Home and End move the caret directly in text controls; other widgets get the key event
    // instead.
    if ((Key == VirtualKeys::End || Key == VirtualKeys::Home)
        && moveCaret(*target, Key == VirtualKeys::End))
        return;
    const int key = VirtualKeys::qtKey(Key);
    if (key == 0)
        return;
    // postEvent queues the events and takes ownership of them, so they arrive after this call
    // returns.
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

} // namespace widgets
