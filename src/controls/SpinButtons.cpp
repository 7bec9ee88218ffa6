/*
 * Provides two arrow buttons that hold a 32-bit value between a minimum and a maximum. A click
 * only asks for a step through stepRequested, and the owner decides whether step runs. Both
 * setValue and step raise changed when the value moves.
 */
#include "SpinButtons.h"

#include <QToolButton>
#include <algorithm>

namespace controls {

SpinButtons::SpinButtons(QWidget *parent)
    : QWidget(parent)
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this))
{
    m_up->setObjectName(QStringLiteral("qt_spin_up"));
    m_down->setObjectName(QStringLiteral("qt_spin_down"));
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton *const b : {m_up, m_down}) {
        b->setFocusPolicy(Qt::NoFocus);
        // A button held down repeats its clicks.
        b->setAutoRepeat(true);
    }
    setFocusPolicy(Qt::NoFocus);
    connect(m_up, &QToolButton::clicked, this, [this] { emit stepRequested(true); });
    connect(m_down, &QToolButton::clicked, this, [this] { emit stepRequested(false); });
}

bool SpinButtons::setValue(std::int32_t value)
{
    // Bounds given the wrong way round still hold the values between them.
    const std::int32_t low = std::min(m_minimum, m_maximum);
    const std::int32_t high = std::max(m_minimum, m_maximum);
    if (value < low || value > high)
        return false;
    // An equal value still returns true, without raising changed.
    if (value != m_value) {
        m_value = value;
        emit changed(value);
    }
    return true;
}

bool SpinButtons::step(bool up)
{
    // A step at or past its bound does nothing and returns false.
    if (up ? m_value >= m_maximum : m_value <= m_minimum)
        return false;
    m_value += up ? 1 : -1;
    emit changed(m_value);
    return true;
}

void SpinButtons::resizeEvent(QResizeEvent *)
{
    const int upper = height() / 2;
    m_up->setGeometry(0, 0, width(), upper);
    // The lower button takes any odd pixel: a height of 21 gives 10 and 11.
    m_down->setGeometry(0, upper, width(), height() - upper);
}

} // namespace controls
