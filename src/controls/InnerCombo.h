#pragma once

#include <QComboBox>

namespace controls {

class InputControl;

// The list box inside an input control: the user only picks an entry (every choice of the
// user, also of the entry already chosen, is QComboBox::activated). It hands its keys and
// focus changes to the control and, when locked, shows its entries but lets nobody change
// the choice.
class InnerCombo : public QComboBox
{
    Q_OBJECT

public:
    InnerCombo(InputControl &owner, QWidget *parent);

    bool isLocked() const { return m_locked; }
    void setLocked(bool locked) { m_locked = locked; }

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    InputControl &m_owner;
    bool m_locked = false;
};

} // namespace controls
