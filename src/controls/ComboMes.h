#pragma once

#include "InputControl.h"

#include <QVariant>
#include <cstdint>

namespace controls {

class InnerCombo;

// The month combo: the twelve month names, chosen and read as a month number (Mes) or
// read as a name (DMes).
class ComboMes : public InputControl
{
    Q_OBJECT
    Q_PROPERTY(QVariant Mes READ Mes WRITE setMes)
    Q_PROPERTY(QVariant DMes READ DMes WRITE setDMes)

public:
    explicit ComboMes(QWidget *parent = nullptr);
    ~ComboMes() override;

    // The month chosen, 1 to 12; empty when none is. Writing chooses the month; anything
    // that is no month number from 1 to 12 chooses January.
    QVariant Mes() const;
    void setMes(const QVariant &value);
    // The name of the month chosen; empty when none is. Writing changes nothing.
    QVariant DMes() const;
    void setDMes(const QVariant &value) { Q_UNUSED(value) }

    void ReadProperties(const PropertyBag &bag) override;
    void WriteProperties(PropertyBag &bag) const override;

    QSize sizeHint() const override;

    InnerCombo *Combo1;

signals:
    // Every character typed into the list, unfiltered; 0 drops it.
    void KeyPress(std::int16_t &KeyAscii);
    // A month was chosen, by the user or by the program, and at the end of every write
    // of Mes.
    void MesClick();

protected:
    void KeyPressFilter(std::int16_t &KeyAscii) override;
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace controls
