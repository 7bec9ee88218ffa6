/*
 * Holds a 16-bit whole number typed into Text1, using the bounds of the UpDown1 spinner as Minimo
 * and Maximo. The text is the value: number() reads it each time. The spinner is brought in line
 * with the text only before it steps (syncSpinner) and in Validate, and its changed signal writes
 * the text back and raises Change. Typed keys and pasted text are filtered to digits and one minus
 * sign. The upper bound is checked after each key up and paste, the lower bound on validation, and
 * LostFocus clamps both without a message.
 */
#include "Inteiro.h"

#include "InnerEdit.h"
#include "PropertyBag.h"
#include "SpinButtons.h"

#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"
#include "widgets/EDivWidgets.h"
#include "widgets/VirtualKeys.h"

#include <cmath>
#include <exception>
#include <limits>

using namespace util;
using namespace widgets;

namespace controls {

namespace {

constexpr int kBoxWidth = 615 / kTwipsPerPixel;

} // namespace

Inteiro::Inteiro(QWidget *parent)
    : InputControl(parent)
    , Text1(new InnerEdit(*this, this))
    , UpDown1(new SpinButtons(this))
{
    Text1->setObjectName(QStringLiteral("Text1"));
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    Text1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Text1->setText(QStringLiteral("0"));
    setFace(Text1);
    addInner(UpDown1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // Each value the spinner takes is written to the box and reported, so Change follows setValor,
    // stepping and validation alike.
    connect(UpDown1, &SpinButtons::changed, this, [this](std::int32_t value) {
        setText(value);
        emit Change();
    });
    // A button steps from the number typed, not from the spinner's last value: with typed 7 and
    // the spinner at 3 (both within bounds) it goes to 8. Unlike stepBy, the bounce runs even when
    // the step did nothing.
    connect(UpDown1, &SpinButtons::stepRequested, this, [this](bool up) {
        syncSpinner();
        UpDown1->step(up);
        bounceFocus();
    });
    // Starts at the font-based hint, so a larger font gives a larger control.
    resize(sizeHint());
}

Inteiro::~Inteiro() = default;

QSize Inteiro::sizeHint() const
{
    // "-32000" is the widest text the default bounds allow; the spinner's width is added beside
    // the box.
    const QSize box = editBoxSize(*Text1, QStringLiteral("-32000"), {kBoxWidth, kMinimumHeight});
    return {box.width() + kSpinnerWidth, box.height()};
}

QSize Inteiro::minimumSizeHint() const
{
    return sizeHint();
}

double Inteiro::number() const
{
    return rt::val(Text1->text());
}

void Inteiro::setText(std::int32_t value)
{
    Text1->setText(QString::number(value));
}

std::int16_t Inteiro::Valor() const
{
    // Example: "12.5" rounds to 12 and "13.5" to 14; "40000" is outside 16 bits and gives 0.
    const double rounded = rt::roundHalfEven(number());
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<std::int16_t>::min()
        || rounded > std::numeric_limits<std::int16_t>::max())
        return 0;
    return std::int16_t(rounded);
}

void Inteiro::setValor(std::int16_t value)
{
    // Widened to 32 bits to match the spinner's bounds, then clamped to Maximo first and Minimo
    // second: with Maximo 10, setValor(20) shows 10.
    std::int32_t v = value;
    if (v > UpDown1->maximum())
        v = UpDown1->maximum();
    if (v < UpDown1->minimum())
        v = UpDown1->minimum();
    if (UpDown1->setValue(v))
        setText(v); // shown also when the spinner held it already
}

std::int16_t Inteiro::Maximo() const
{
    return std::int16_t(UpDown1->maximum());
}

void Inteiro::setMaximo(std::int16_t value)
{
    // Only the text is replaced here: text 50 with setMaximo(20) shows 20.
    if (number() > value)
        setText(value);
    UpDown1->setMaximum(value);
}

std::int16_t Inteiro::Minimo() const
{
    return std::int16_t(UpDown1->minimum());
}

void Inteiro::setMinimo(std::int16_t value)
{
    if (number() < value)
        setText(value);
    UpDown1->setMinimum(value);
}

bool Inteiro::Locked() const
{
    return Text1->isReadOnly();
}

void Inteiro::setLocked(bool value)
{
    Text1->setReadOnly(value);
    // The spinner is disabled, and onKeyDown checks Locked, so neither the buttons nor the arrow
    // keys step a locked box.
    UpDown1->setEnabled(!value);
}

void Inteiro::syncSpinner()
{
    const double typed = rt::roundHalfEven(number());
    // Only a number that fits in a 32-bit int is passed on, and setValue refuses one outside the
    // bounds, which leaves the spinner's old value in place.
    if (std::isfinite(typed) && std::fabs(typed) < 2147483648.0) {
        // Signals are blocked so the sync neither rewrites the text nor raises Change.
        const QSignalBlocker quiet(UpDown1);
        UpDown1->setValue(std::int32_t(typed));
    }
}

void Inteiro::stepBy(bool up)
{
    syncSpinner();
    // Bounces only when a step happened; at a bound, Up or Down does nothing.
    if (UpDown1->step(up))
        bounceFocus();
}

void Inteiro::onKeyDown(int keyCode)
{
    // A locked box keeps its value: its spinner is off, and so are the keys that step.
    if (Locked())
        return;
    if (keyCode == VirtualKeys::Down)
        stepBy(false);
    else if (keyCode == VirtualKeys::Up)
        stepBy(true);
}

void Inteiro::KeyPressFilter(std::int16_t &KeyAscii)
{
    if (KeyAscii == '-') {
        // A minus is refused when the text already has one, unless all the text is selected and
        // about to be replaced: "-5" with the caret at its end refuses it, while "-5" wholly
        // selected takes it. An empty text counts as wholly selected.
        const bool wholeTextSelected = Text1->selectedText().size() == Text1->text().size();
        if (!wholeTextSelected && Text1->text().contains(QLatin1Char('-')))
            KeyAscii = 0;
    } else if ((KeyAscii < '0' || KeyAscii > '9') && KeyAscii != VirtualKeys::Backspace) {
        refuseKey(KeyAscii);
    }
    // The host sees only characters the box lets through, and may still drop one by setting it to
    // 0.
    if (KeyAscii != 0)
        emit KeyPress(KeyAscii);
    if (KeyAscii == 0) {
        bounceFocus();
        // The End key lands after the bounce: the caret stands after the number, so the
        // next digit adds to it instead of replacing the selection the bounce made.
        Text1->end(false);
    }
}

void Inteiro::checkUpperBound()
{
    // Example: with Maximo 100 and 1, 5, 0 typed, the key up after "0" finds 150, warns, and the
    // box shows 100.
    if (number() <= Maximo())
        return;
    // The warning appears before the text is replaced, so the box still holds the number typed
    // while the message is up.
    rt::messageBox(QStringLiteral("Número demasiado Grande !\ro Máximo é ")
                       + QString::number(Maximo()),
                   rt::mb::OkOnly);
    setText(Maximo());
    bounceFocus();
}

void Inteiro::onKeyUp(int)
{
    // Any key up rechecks the bound, including a refused key or an arrow key.
    checkUpperBound();
}

void Inteiro::GotFocus()
{
    // A failure in Sel is caught, so focus handling goes on.
    tryStep([this] { globalEDivWidgets().Sel(Text1); });
}

void Inteiro::Validate()
{
    // Unlike syncSpinner, signals are not blocked here: a value the spinner accepts and did not
    // already hold is written back to the box in its plain form (e.g. "007" becomes "7") and
    // raises Change.
    const double typed = rt::roundHalfEven(number());
    if (std::isfinite(typed) && std::fabs(typed) < 2147483648.0)
        UpDown1->setValue(std::int32_t(typed));
    // Only the lower bound warns here, since the upper bound was checked as keys were released.
    // With Minimo 10 and 3 typed, the user is warned and the box shows 10.
    if (number() < Minimo()) {
        rt::messageBox(QStringLiteral("Número demasiado Pequeno !\ro Mínimo é ")
                           + QString::number(Minimo()),
                       rt::mb::OkOnly);
        setText(Minimo());
        bounceFocus();
    }
}

void Inteiro::LostFocus()
{
    // Clamps without a message: with Minimo 0 and Maximo 99, "-4" becomes 0 and "120" becomes 99.
    if (number() < Minimo())
        setText(Minimo());
    if (number() > Maximo())
        setText(Maximo());
}

QString Inteiro::filterPastedText(const QString &pasted)
{
    // Pasted text passes the same filter as typed keys: digits, and one minus sign where
    // a typed one would be taken.
    const bool wholeTextSelected = Text1->selectedText().size() == Text1->text().size();
    // Pasting "a-3-4" into "12" lets "-34" in: the letter is dropped and only the first minus is
    // kept.
    bool minusAllowed = wholeTextSelected || !Text1->text().contains(QLatin1Char('-'));
    QString accepted;
    for (const QChar c : pasted) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            accepted += c;
        } else if (c == QLatin1Char('-') && minusAllowed) {
            accepted += c;
            minusAllowed = false;
        }
    }
    return accepted;
}

void Inteiro::TextPasted()
{
    // Pasted text can pass Maximo without any key up, so the bound is checked here.
    checkUpperBound();
}

void Inteiro::resizeEvent(QResizeEvent *event)
{
    resizeBoxAndSpinner(event, *Text1, UpDown1);
}

void Inteiro::ReadProperties(const PropertyBag &bag)
{
    // The stored bounds come before the stored value, so the value is kept within them
    // and not within the range a new box starts with.
    const auto read = [&bag](const char *key, const QVariant &defaultValue) {
        return bag.ReadProperty(QString::fromLatin1(key), defaultValue);
    };
    // The read defaults equal the defaults WriteProperties uses, so a key left out for holding its
    // default reads back the same; Maximo and Minimo are always written.
    tryStep([&] { setMaximo(std::int16_t(read("Maximo", 32000).toInt())); });
    tryStep([&] { setMinimo(std::int16_t(read("Minimo", -32000).toInt())); });
    tryStep([&] { setValor(std::int16_t(read("valor", 0).toInt())); });
    tryStep([&] { setAcesso(read("Acesso", true).toBool()); });
    tryStep([&] { setControlEnabled(read("Enabled", true).toBool()); });
    tryStep([&] { setBackCor(read("backcor", 16777215).toInt()); });
    tryStep([&] { setForeCor(read("forecor", 0).toInt()); });
    // The current font is the default, so a bag without a font leaves the font as it is.
    tryStep([&] { setFonte(read("fonte", Fonte()).value<QFont>()); });
}

void Inteiro::WriteProperties(PropertyBag &bag) const
{
    bag.WriteProperty(QStringLiteral("valor"), Valor(), 0);
    bag.WriteProperty(QStringLiteral("Acesso"), Acesso(), true);
    bag.WriteProperty(QStringLiteral("Enabled"), Enabled(), true);
    bag.WriteProperty(QStringLiteral("backcor"), BackCor(), 16777215);
    bag.WriteProperty(QStringLiteral("forecor"), ForeCor(), 0);
    bag.WriteProperty(QStringLiteral("fonte"), Fonte());
    bag.WriteProperty(QStringLiteral("Maximo"), Maximo());
    bag.WriteProperty(QStringLiteral("Minimo"), Minimo());
}

} // namespace controls
