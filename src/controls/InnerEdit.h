#pragma once

#include <QLineEdit>
#include <QMenu>
#include <memory>

namespace controls {

class InputControl;

// The edit box inside an input control: it hands its keys, focus changes and pasted text
// to the control, and pastes only what the control's filter lets through (keyboard,
// context menu and middle button alike; nothing can be dropped onto it).
class InnerEdit : public QLineEdit
{
    Q_OBJECT

public:
    InnerEdit(InputControl &owner, QWidget *parent);

    // Pastes the clipboard (or the X selection) through the control's filter.
    void pasteFiltered(bool fromSelection = false);
    // The most characters the user may type or paste (0: no limit). Unlike the box's own
    // maximum length it never cuts a text the control sets.
    int typingLimit() const { return m_typingLimit; }
    void setTypingLimit(int limit) { m_typingLimit = limit; }
    // The box's context menu, its paste going through the filter.
    std::unique_ptr<QMenu> contextMenu();
    static bool isPasteAction(const QAction &action);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // How many characters may still go in over the current selection.
    qsizetype room() const;

    InputControl &m_owner;
    int m_typingLimit = 0;
};

} // namespace controls
