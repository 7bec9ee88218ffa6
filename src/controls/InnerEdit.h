#pragma once

#include <QLineEdit>
#include <QMenu>
#include <memory>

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
    InputControl &m_owner;
};
