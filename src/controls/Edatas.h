#pragma once

#include "InputControl.h"

#include <QString>
#include <cstdint>

namespace controls {

class InnerEdit;
class SpinButtons;

// The date box: an edit box with a spinner at its right. The user types a date in the
// order of the regional short-date format, with or without separators; what is missing is
// taken from today. The date is checked, shown again in the regional order with the
// regional date separator (Conteudo) and kept as year-month-day text (ConteudoAMD). The
// spinner and the Up and Down keys move it by one day.
class Edatas : public InputControl
{
    Q_OBJECT
    Q_PROPERTY(QString Conteudo READ Conteudo WRITE setConteudo)
    Q_PROPERTY(QString ConteudoAMD READ ConteudoAMD WRITE setConteudoAMD)
    Q_PROPERTY(bool Locked READ Locked WRITE setLocked)

public:
    explicit Edatas(QWidget *parent = nullptr);
    ~Edatas() override;

    // The date as shown, e.g. 12-05-2009; writing checks the text as if typed.
    QString Conteudo() const { return m_display; }
    void setConteudo(const QString &value);
    // The date as year-month-day text, e.g. 2009-05-12; empty for an empty box.
    QString ConteudoAMD() const { return m_amd; }
    void setConteudoAMD(const QString &value);
    // Text readable but not editable; the spinner works exactly when not locked.
    bool Locked() const;
    void setLocked(bool value);

    void ReadProperties(const PropertyBag &bag) override;
    void WriteProperties(PropertyBag &bag) const override;

    // Room for a whole date and the spinner, at least as designed.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    InnerEdit *txtData;
    SpinButtons *UpDown1;

signals:
    // The date moved one day forward (spinner up or Up key); DownClick likewise back.
    void UpClick();
    void DownClick();
    // A key the filter handled (0 when refused); not raised for backspace and separators.
    void KeyPress(std::int16_t &KeyAscii);

protected:
    void onKeyDown(int keyCode) override;
    void onKeyUp(int keyCode) override;
    void KeyPressFilter(std::int16_t &KeyAscii) override;
    void GotFocus() override;
    void Validate() override;
    void LostFocus() override;
    QString filterPastedText(const QString &pasted) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Checks the text, completes it from today and shows it; on a refusal tells the user,
    // empties the box and keeps the focus in it. False when refused.
    bool ValidaData(const QString &text);
    void LimpaData();
    void moveDay(bool forward);
    bool textIsShownDate() const;

    QString m_display;
    QString m_amd;
    // Whether the box was checked on its way out, so losing the focus does not check the
    // emptied box of a refused date again.
    bool m_checkedOnLeaving = false;
};

} // namespace controls
