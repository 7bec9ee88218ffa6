#pragma once

#include "InputControl.h"

#include "runtime/Currency.h"

#include <QVariant>
#include <cstdint>

namespace controls {

class InnerEdit;

// The value box: an amount or any decimal number, held as the fixed-point currency type.
// Idle, it shows the number with the regional separators and Decimais decimals; with the
// focus it shows a plain edit text ("1234.5") fully selected. It lets through digits, one
// decimal point (the regional decimal key types "."), one minus sign and backspace, warns
// at once when the typed number leaves the fixed-point range, and formats the number again
// on Enter, Esc and leaving. A backslash asks the host for a calculator.
class Valor : public InputControl
{
    Q_OBJECT
    Q_PROPERTY(QVariant Comprimento READ Comprimento WRITE setComprimento)
    Q_PROPERTY(QVariant Decimais READ Decimais WRITE setDecimais)
    Q_PROPERTY(rt::Currency Valor READ getValor WRITE setValor)
    Q_PROPERTY(QString Texto READ Texto)
    Q_PROPERTY(QVariant Separador READ Separador WRITE setSeparador)
    Q_PROPERTY(bool Locked READ Locked WRITE setLocked)
    Q_PROPERTY(QString SepMilhares READ SepMilhares WRITE setSepMilhares)

public:
    explicit Valor(QWidget *parent = nullptr);
    ~Valor() override;

    // The most characters the user may type, as a whole number (0: no limit).
    QVariant Comprimento() const;
    void setComprimento(const QVariant &value);
    // Decimals shown and kept (0 to 4 take effect); a value that is no number counts as 0.
    QVariant Decimais() const;
    void setDecimais(const QVariant &value);
    // The amount rounded to the decimals (C++ allows no member named after its class,
    // hence getValor for the property Valor). Writing keeps it and shows it formatted.
    rt::Currency getValor() const;
    void setValor(rt::Currency value);
    // The amount as the box shows it when idle.
    QString Texto() const;
    // Kept and stored only: what is shown always uses the regional separators.
    QVariant Separador() const { return m_separador; }
    void setSeparador(const QVariant &value);
    QString SepMilhares() const { return m_sepMilhares; }
    void setSepMilhares(const QString &value) { m_sepMilhares = value; }
    bool Locked() const;
    void setLocked(bool value);
    // Gives the box the focus with its whole text selected.
    void SelCtrl();
    QWidget *hWnd() const;

    void ReadProperties(const PropertyBag &bag) override;
    void WriteProperties(PropertyBag &bag) const override;

    // Room for an amount in millions, at least as designed.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    InnerEdit *Text1;

signals:
    // The box lost the focus (after it was formatted).
    void evalLostFocus();
    // Part of the control's interface; never raised.
    void Enter();
    // The user typed "\" (the key itself goes nowhere).
    void ShowCalculadora();
    void KeyUp(std::int16_t &KeyCode, std::int16_t &Shift);
    void KeyDown(std::int16_t &KeyCode, std::int16_t &Shift);
    // A character the key filter let through, before the box takes it; 0 drops it.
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
    std::int16_t effectiveDecimals() const;
    // Rounds the amount to the decimals and shows it with the regional separators.
    void format();
    // The plain text the user edits: "1234.5", "-0.5", "1234.00".
    QString editText() const;
    // Reads the amount back from what the user typed; false (and the box reset) when the
    // number leaves the fixed-point range.
    bool readTyped(int keyCode);
    bool wholeTextSelected() const;
    // The decimal point of the text the box holds: "." in the edit text, the regional one in
    // the formatted text that Enter and Esc leave while the box keeps the focus.
    QString pointOfText() const;
    // The box's text as an edit text: a formatted one without its thousands separators and
    // with "." for its decimal separator, so that it reads back as the amount it shows.
    QString editFormOfText() const;
    // A pasted amount as an edit text; one written with the regional separators (the box's
    // own formatted text) keeps its value.
    QString editFormOfPasted(const QString &pasted) const;

    rt::Currency m_value;
    std::int16_t m_decimais = 2;
    QVariant m_separador = QStringLiteral(".");
    QString m_sepMilhares = QStringLiteral(",");
    // The text format() last put in the box and the separators it was written with; whether
    // the box still holds such a text rather than the edit text.
    QString m_formatted;
    QString m_formattedThousands;
    QString m_formattedDecimal;
    bool m_holdsFormatted = false;
};

} // namespace controls
