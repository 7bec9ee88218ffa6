#pragma once

#include "InputControl.h"

#include <cstdint>

namespace controls {

class InnerEdit;
class SpinButtons;

// The integer box: an edit box with a spinner at its right for a whole number between
// Minimo and Maximo (16-bit). It lets through digits, backspace and one minus sign, steps
// with the Up and Down keys and the spinner, warns as soon as the typed number passes
// Maximo, and, when the user leaves it for a control that validates, if it stays under
// Minimo.
class Inteiro : public InputControl
{
    Q_OBJECT
    Q_PROPERTY(qint16 Valor READ Valor WRITE setValor)
    Q_PROPERTY(qint16 Maximo READ Maximo WRITE setMaximo)
    Q_PROPERTY(qint16 Minimo READ Minimo WRITE setMinimo)
    Q_PROPERTY(bool Locked READ Locked WRITE setLocked)

public:
    explicit Inteiro(QWidget *parent = nullptr);
    ~Inteiro() override;

    // The number the box shows (its leading number, rounded half to even; 0 when it is
    // not a 16-bit number). Writing clamps to Maximo, then to Minimo, and shows it.
    std::int16_t Valor() const;
    void setValor(std::int16_t value);
    // A bound below (above) the number shown replaces it.
    std::int16_t Maximo() const;
    void setMaximo(std::int16_t value);
    std::int16_t Minimo() const;
    void setMinimo(std::int16_t value);
    // Text readable and selectable but not editable, spinner off.
    bool Locked() const;
    void setLocked(bool value);

    void ReadProperties(const PropertyBag &bag) override;
    void WriteProperties(PropertyBag &bag) const override;

    // Room for the widest number and the spinner, at least as designed.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    InnerEdit *Text1;
    SpinButtons *UpDown1;

signals:
    // The spinner's value changed (Valor, arrow keys, spinner buttons, validation).
    void Change();
    // A character the box lets through, before the box takes it; 0 drops it.
    void KeyPress(std::int16_t &KeyAscii);

protected:
    void onKeyDown(int keyCode) override;
    void onKeyUp(int keyCode) override;
    void KeyPressFilter(std::int16_t &KeyAscii) override;
    void GotFocus() override;
    void Validate() override;
    void LostFocus() override;
    QString filterPastedText(const QString &pasted) override;
    void TextPasted() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double number() const;
    void setText(std::int32_t value);
    // Brings the spinner in line with the number typed, when the spinner takes it.
    void syncSpinner();
    void stepBy(bool up);
    void checkUpperBound();
};

} // namespace controls
