/*
 * A QLineEdit that hands its keys, releases and focus changes to its InputControl. Every way of
 * pasting (keyboard shortcut, context menu, middle button) goes through pasteFiltered.
 * pasteFiltered asks the owner's facePaste what to accept, cuts it to room() and then reports it
 * with facePasted. Typed characters are held to the same typing limit through room().
 */
#include "InnerEdit.h"

#include "InputControl.h"

#include "widgets/VirtualKeys.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <limits>

using namespace widgets;

namespace controls {

InnerEdit::InnerEdit(InputControl &owner, QWidget *parent)
    : QLineEdit(parent)
    , m_owner(owner)
{
    setAcceptDrops(false);
}

void InnerEdit::pasteFiltered(bool fromSelection)
{
    if (isReadOnly())
        return;
    const QClipboard *const clipboard = QGuiApplication::clipboard();
    const QString text =
        clipboard->text(fromSelection ? QClipboard::Selection : QClipboard::Clipboard);
    // The accepted text is cut to the room left: e.g. a limit of 10, 8 characters typed and 3
    // selected leave room for 5.
    const QString accepted = m_owner.facePaste(text).left(room());
    // Nothing accepted means no insert and no TextPasted.
    if (accepted.isEmpty())
        return;
    insert(accepted);
    m_owner.facePasted();
}

void InnerEdit::keyPressEvent(QKeyEvent *event)
{
    // The paste shortcut is handled before the owner sees the key, so faceKeyPress never runs for
    // it.
    if (event->matches(QKeySequence::Paste)) {
        pasteFiltered();
        event->accept();
        return;
    }
    const int typed = VirtualKeys::keyAscii(*event);
    const int keyAscii = m_owner.faceKeyPress(*event);
    // A printable character is dropped when the box is full; control keys such as Backspace still
    // go on.
    if (keyAscii >= 32 && room() < 1) {
        event->accept(); // the box is full: the character goes nowhere
        return;
    }
    if (keyAscii < 0 || keyAscii == typed) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The owner changed the character, so it is inserted here by hand; QLineEdit would insert the
    // original event text. Control codes other than Backspace are dropped.
    event->accept();
    if (keyAscii == 0 || isReadOnly())
        return;
    if (keyAscii == VirtualKeys::Backspace)
        backspace();
    else if (keyAscii >= 32)
        insert(VirtualKeys::text(keyAscii));
}

qsizetype InnerEdit::room() const
{
    // A limit of 0 or below means no limit.
    if (m_typingLimit <= 0)
        return std::numeric_limits<qsizetype>::max();
    return qMax<qsizetype>(0, m_typingLimit - (text().size() - selectedText().size()));
}

void InnerEdit::keyReleaseEvent(QKeyEvent *event)
{
    QLineEdit::keyReleaseEvent(event);
    m_owner.faceKeyRelease(*event);
}

void InnerEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    m_owner.faceFocusIn(event->reason());
}

void InnerEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    m_owner.faceFocusOut(event->reason());
}

bool InnerEdit::isPasteAction(const QAction &action)
{
    // Qt names the action in newer releases; older ones are known by their shortcut.
    if (action.objectName() == QLatin1String("edit-paste"))
        return true;
    // The shortcut is the text after a tab, e.g. "&Paste\tCtrl+V" gives "Ctrl+V", compared with
    // the platform's native paste shortcut.
    const QString shortcut = action.text().section(QLatin1Char('\t'), 1);
    return !shortcut.isEmpty()
        && shortcut == QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
}

std::unique_ptr<QMenu> InnerEdit::contextMenu()
{
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    // The menu's own paste would take any text: it goes through the filter instead.
    for (QAction *const action : menu->actions()) {
        if (!isPasteAction(*action))
            continue;
        // Drops every connection of the action's triggered signal, the box's own paste included,
        // before wiring it to pasteFiltered.
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, [this] { pasteFiltered(); });
    }
    return menu;
}

void InnerEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu is deleted when exec returns and the temporary unique_ptr ends.
    contextMenu()->exec(event->globalPos());
}

void InnerEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // The middle-button release is accepted whether or not the platform has a selection, so
    // QLineEdit never pastes it unfiltered.
    if (event->button() == Qt::MiddleButton) {
        if (QGuiApplication::clipboard()->supportsSelection())
            pasteFiltered(true);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

} // namespace controls
