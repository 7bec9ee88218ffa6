#pragma once

#include <QWidget>
#include <cstdint>

class QToolButton;

namespace controls {

// The spinner of the input controls: an up and a down arrow button that hold a value
// between two bounds. The buttons take no focus and repeat while held. A click asks the
// owner for a step (stepRequested); the owner decides what a step does, so a box can bring
// the value in line with its text first, and a box without a value (dates) just moves.
class SpinButtons : public QWidget
{
    Q_OBJECT

public:
    explicit SpinButtons(QWidget *parent = nullptr);

    std::int32_t value() const { return m_value; }
    std::int32_t minimum() const { return m_minimum; }
    std::int32_t maximum() const { return m_maximum; }
    // False, with the value kept, for a value outside the bounds. Emits changed when the
    // value is a new one.
    bool setValue(std::int32_t value);
    void setMinimum(std::int32_t minimum) { m_minimum = minimum; }
    void setMaximum(std::int32_t maximum) { m_maximum = maximum; }
    // One step towards the upper (up) or lower bound; at the bound nothing happens. True
    // when the value moved.
    bool step(bool up);

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

signals:
    void changed(std::int32_t value);
    void stepRequested(bool up);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QToolButton *m_up;
    QToolButton *m_down;
    std::int32_t m_value = 0;
    std::int32_t m_minimum = 0;
    std::int32_t m_maximum = 10;
};

} // namespace controls
