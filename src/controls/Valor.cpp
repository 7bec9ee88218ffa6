/*
 * Implements the value box as an InnerEdit inside an InputControl, holding a fixed-point amount
 * that globalEDiv() rounds and formats. The box's text switches between two forms. format() writes
 * the formatted text, records its separators and sets m_holdsFormatted. GotFocus puts the plain
 * edit text in its place and clears that flag. The key and paste filters check the flag, through
 * pointOfText and editFormOfPasted, to choose the decimal point. Key-up and paste then read the
 * text back into m_value through readTyped, which leaves an unchanged formatted text alone. Each
 * call into the EDiv services runs inside tryStep.
 */
#include "Valor.h"

#include "ControlValues.h"
#include "InnerEdit.h"
#include "PropertyBag.h"

#include "runtime/CodePage1252.h"
#include "runtime/Format.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"
#include "widgets/EDivWidgets.h"
#include "widgets/VirtualKeys.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <exception>

using namespace util;
using namespace widgets;

namespace controls {

namespace {

constexpr int kBoxWidth = 1215 / kTwipsPerPixel;
// The system colours of a text box: window background and window text.
constexpr std::int32_t kWindowBackground = std::int32_t(0x80000005u);
constexpr std::int32_t kWindowText = std::int32_t(0x80000008u);
// The largest whole amount the box takes from the keyboard.
constexpr double kLimit = 922337203685477.0;

// Only ASCII digits count, so both the key filter and the paste filter drop other Unicode digits.
bool isDigit(int k)
{
    return k >= '0' && k <= '9';
}

// An amount written with the given separators, as an edit text.
QString withoutSeparators(QString text, const QString &thousands, const QString &decimal)
{
    // A thousands separator equal to the decimal one is kept, since removing it would also remove
    // the decimal separator the next step turns into "."; with thousands "." and decimal ",",
    // "1.234,50" becomes "1234.50".
    if (!thousands.isEmpty() && thousands != decimal)
        text.remove(thousands);
    if (!decimal.isEmpty())
        text.replace(decimal, QStringLiteral("."));
    return text;
}

} // namespace

// The box starts with text "0" and a typing limit of 10, the same as the comprimento default in
// ReadProperties; m_holdsFormatted stays false until the first format().
Valor::Valor(QWidget *parent)
    : InputControl(parent)
    , Text1(new InnerEdit(*this, this))
{
    ControlValues::registerCurrencyConversions();
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Text1->setText(QStringLiteral("0"));
    Text1->setTypingLimit(10);
    setFace(Text1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setBackCor(kWindowBackground);
    setForeCor(kWindowText);
    resize(sizeHint());
}

Valor::~Valor() = default;

QSize Valor::sizeHint() const
{
    return editBoxSize(*Text1, QStringLiteral("-9.999.999,99"), {kBoxWidth, kMinimumHeight});
}

QSize Valor::minimumSizeHint() const
{
    return sizeHint();
}

QVariant Valor::Comprimento() const
{
    return std::int32_t(Text1->typingLimit());
}

void Valor::setComprimento(const QVariant &value)
{
    // A value that is no number raises a type mismatch and a negative one an invalid call, both
    // inside tryStep, so the typing limit stays as it was.
    tryStep([&] {
        const std::optional<double> n = ControlValues::numeric(value);
        if (!n)
            throw rt::Error(rt::ErrTypeMismatch);
        const std::int32_t length = rt::clng(*n);
        if (length < 0)
            throw rt::Error(rt::ErrInvalidCall);
        Text1->setTypingLimit(length);
    });
}

QVariant Valor::Decimais() const
{
    return QVariant::fromValue(m_decimais);
}

void Valor::setDecimais(const QVariant &value)
{
    // A value that is no number gives 0 decimals. format() runs even when the step fails. Because
    // format() rounds m_value itself, lowering the decimals loses the dropped digits for good, and
    // raising them again only adds zeros.
    tryStep([&] { m_decimais = rt::cint(ControlValues::numeric(value).value_or(0.0)); });
    format();
}

std::int16_t Valor::effectiveDecimals() const
{
    // Fewer than no decimals would round every amount to nothing.
    return std::max<std::int16_t>(m_decimais, 0);
}

rt::Currency Valor::getValor() const
{
    // Starts from the unrounded amount, so a failed rounding step returns the held amount as it
    // is.
    rt::Currency rounded = m_value;
    tryStep([&] { rounded = globalEDiv().ArredondaVal(m_value, effectiveDecimals(), 1); });
    return rounded;
}

void Valor::setValor(rt::Currency value)
{
    m_value = value;
    format();
}

QString Valor::Texto() const
{
    QString text;
    // FDNum gets m_decimais as stored, not effectiveDecimals, while the amount it formats was
    // rounded with effectiveDecimals.
    tryStep([&] { text = globalEDiv().FDNum(getValor(), m_decimais); });
    return text;
}

void Valor::setSeparador(const QVariant &value)
{
    m_separador = value.toString();
    format();
}

bool Valor::Locked() const
{
    return Text1->isReadOnly();
}

void Valor::setLocked(bool value)
{
    Text1->setReadOnly(value);
}

void Valor::SelCtrl()
{
    tryStep([this] { globalEDivWidgets().Sel(Text1); });
}

QWidget *Valor::hWnd() const
{
    return Text1;
}

void Valor::format()
{
    // The amount is rounded in place first, so the formatted text and the amount held agree. If
    // FDNum fails, the recorded text, the separators and m_holdsFormatted all keep their earlier
    // values.
    tryStep([this] { m_value = globalEDiv().ArredondaVal(m_value, effectiveDecimals(), 1); });
    tryStep([this] {
        QString thousands, decimal;
        m_formatted = globalEDiv().FDNum(m_value, m_decimais, 0, 0, thousands, decimal);
        m_formattedThousands = thousands;
        m_formattedDecimal = decimal;
        Text1->setText(m_formatted);
        m_holdsFormatted = true;
    });
}

QString Valor::pointOfText() const
{
    // An empty recorded decimal separator falls back to ".".
    return m_holdsFormatted && !m_formattedDecimal.isEmpty() ? m_formattedDecimal
                                                             : QStringLiteral(".");
}

QString Valor::editFormOfText() const
{
    if (!m_holdsFormatted)
        return Text1->text();
    return withoutSeparators(Text1->text(), m_formattedThousands, m_formattedDecimal);
}

QString Valor::editFormOfPasted(const QString &pasted) const
{
    QString thousands, decimal;
    // Formats a zero amount only to learn the regional separators; the text it returns is not
    // used. When no decimal separator comes back, the paste goes through as it is.
    tryStep([&] { globalEDiv().FDNum(rt::Currency(), 0, 0, 0, thousands, decimal); });
    if (decimal.isEmpty())
        return pasted;
    // Blanks around an amount are no part of it. A longer text is no amount: its characters
    // go through the filter as typed ones would, and no pattern runs on it.
    const QString amount = pasted.trimmed();
    if (amount.size() > rt::kLongestNumberText)
        return pasted;
    // A regional decimal separator other than the point marks a formatted amount; so does a
    // number grouped in threes by the regional thousands separator, unless it could be the
    // box's own edit text: where the point groups thousands, "0.102" is what the box shows
    // for editing an amount with decimals, whose formatted text always has a decimal
    // separator.
    bool formatted = decimal != QLatin1String(".") && amount.contains(decimal);
    // The plain edit form: an optional minus, digits, a point, digits.
    static const QRegularExpression editForm(QStringLiteral("^-?\\d+\\.\\d+$"));
    if (!formatted && effectiveDecimals() > 0 && editForm.match(amount).hasMatch())
        return pasted;
    if (!formatted && !thousands.isEmpty() && thousands != decimal) {
        const QRegularExpression grouped(
            QStringLiteral("^-?\\d{1,3}(%1\\d{3})+(%2\\d*)?$")
                .arg(QRegularExpression::escape(thousands), QRegularExpression::escape(decimal)));
        // With thousands "." and decimal ",", "1.234.567" matches and becomes "1234567"; "1234.5"
        // does not match, because no group of three digits follows a point, so it goes through the
        // filter as typed.
        formatted = grouped.match(amount).hasMatch();
    }
    return formatted ? withoutSeparators(pasted, thousands, decimal) : pasted;
}

QString Valor::editText() const
{
    // Example with 2 decimals: a plain text "1234" has no point, so the fraction is two zeros and
    // the result is "1234.00". Any fraction the plain text has is kept as it stands, without
    // padding.
    const QString plain = m_value.toPlainString();
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? plain : plain.left(point);
    if (m_decimais <= 0)
        return whole;
    const QString fraction =
        point < 0 ? QString(m_decimais, QLatin1Char('0')) : plain.mid(point + 1);
    return whole + QLatin1Char('.') + fraction;
}

bool Valor::wholeTextSelected() const
{
    // Uses >= so that an empty box, with nothing selected, counts as wholly selected.
    return Text1->selectedText().size() >= Text1->text().size();
}

void Valor::KeyPressFilter(std::int16_t &KeyAscii)
{
    if (KeyAscii == '\\') {
        KeyAscii = 0;
        emit ShowCalculadora();
        return;
    }
    // Only the first character of the regional decimal separator is compared with the key's text.
    // An empty separator leaves "." as the only point key.
    const QString decimalKey = globals().RegionalSepDecimal.left(1);
    if (KeyAscii == '.' || (!decimalKey.isEmpty() && VirtualKeys::text(KeyAscii) == decimalKey)) {
        // One decimal point, whatever key the region uses for it: the point of the text in
        // the box, so that a formatted text goes on reading as the amount it shows.
        const QString point = pointOfText();
        const bool hasPoint = Text1->text().contains(point);
        // A second point is dropped unless the whole text is selected, because typing then
        // replaces it. Otherwise the key becomes the current point as a cp1252 byte, or 0, which
        // drops it, when cp1252Byte gives a negative value.
        KeyAscii = hasPoint && !wholeTextSelected()
            ? 0
            : std::int16_t(std::max(0, rt::cp1252Byte(point.at(0))));
    } else if (KeyAscii == '-') {
        if (Text1->text().contains(QLatin1Char('-')) && !wholeTextSelected())
            KeyAscii = 0;
    } else if (KeyAscii == VirtualKeys::Enter || KeyAscii == VirtualKeys::Escape) {
        // Enter and Esc show m_value as the last key-up read it, so the digits typed so far are
        // kept; the key itself still goes on to KeyPress.
        format();
    } else if (!isDigit(KeyAscii) && KeyAscii != VirtualKeys::Backspace) {
        // Whatever refuseKey leaves in KeyAscii decides whether KeyPress is emitted below.
        refuseKey(KeyAscii);
    }
    if (KeyAscii != 0)
        emit KeyPress(KeyAscii);
}

void Valor::onKeyDown(int keyCode)
{
    if (keyCode == VirtualKeys::Up || keyCode == VirtualKeys::Down) {
        tryStep([this] {
            // Pending events other than user input are processed before the whole text is selected
            // again.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            globalEDivWidgets().Sel(Text1);
        });
    }
    std::int16_t code = std::int16_t(keyCode);
    std::int16_t shift = keyShift();
    emit KeyDown(code, shift);
}

bool Valor::readTyped(int keyCode)
{
    const QString text = Text1->text();
    // The formatted text shows the amount held, which reading it back could only round.
    if (m_holdsFormatted && text == m_formatted)
        return true;
    // Reads the edit form, so a formatted text that was edited after Enter or Esc still reads
    // without its regional separators; with "." and ",", "1.234,5" reads as 1234.5.
    const double n = rt::val(editFormOfText());
    // The range check runs before the key test, so Enter, Esc and Shift also warn, reset the box
    // to a plain "0" and zero the amount; the false return keeps onKeyUp from emitting KeyUp.
    if (n > kLimit || n < -kLimit) {
        rt::messageBox(
            n > 0
                ? QStringLiteral("Número demasiado Grande !\ro Máximo é 922,337,203,685,477.00")
                : QStringLiteral("Número demasiado Pequeno !\ro Mínimo é -922,337,203,685,477.00"),
            rt::mb::OkOnly);
        Text1->setText(QStringLiteral("0"));
        m_holdsFormatted = false;
        m_value = rt::Currency();
        bounceFocus();
        return false;
    }
    // Enter, Esc and Shift store no new amount. Any other key-up, and a paste, which passes 0,
    // stores the typed number.
    if (keyCode != VirtualKeys::Escape && keyCode != VirtualKeys::Shift
        && keyCode != VirtualKeys::Enter) {
        tryStep([&] {
            m_value = rt::Currency::fromDouble(n);
            m_formatted.clear(); // the amount now follows the typed text
        });
    }
    return true;
}

void Valor::onKeyUp(int keyCode)
{
    if (!readTyped(keyCode))
        return;
    std::int16_t code = std::int16_t(keyCode);
    std::int16_t shift = keyShift();
    emit KeyUp(code, shift);
}

void Valor::GotFocus()
{
    tryStep([this] {
        // Shows the edit text and clears m_holdsFormatted, so the point key and pastes use "."
        // while the box has the focus.
        Text1->setText(editText());
        m_holdsFormatted = false;
    });
    tryStep([this] { globalEDivWidgets().Sel(Text1); });
}

void Valor::Validate()
{
    format();
}

void Valor::LostFocus()
{
    format();
    emit evalLostFocus();
}

QString Valor::filterPastedText(const QString &pasted)
{
    // Pasted text passes the same filter as typed keys.
    const QString decimalKey = globals().RegionalSepDecimal.left(1);
    // Each pasted character is kept only if it is an ASCII digit, the first point (typed as "." or
    // the regional key and written as the point of the box's text), or the first minus. A point or
    // minus is also dropped when the box already holds one and its text is not wholly selected.
    // With a plain edit text wholly selected, "-1-2.3.4" becomes "-12.34".
    const QString point = pointOfText();
    bool pointAllowed = wholeTextSelected() || !Text1->text().contains(point);
    bool minusAllowed = wholeTextSelected() || !Text1->text().contains(QLatin1Char('-'));
    QString accepted;
    for (const QChar c : editFormOfPasted(pasted)) {
        if (isDigit(c.unicode())) {
            accepted += c;
        } else if (c == QLatin1Char('.') || QString(c) == decimalKey) {
            if (pointAllowed)
                accepted += point;
            pointAllowed = false;
        } else if (c == QLatin1Char('-')) {
            if (minusAllowed)
                accepted += c;
            minusAllowed = false;
        }
    }
    return accepted;
}

void Valor::TextPasted()
{
    // Reads the pasted text back at once with key code 0, which counts as an ordinary key, so the
    // amount follows the paste.
    readTyped(0);
}

void Valor::resizeEvent(QResizeEvent *event)
{
    resizeBoxAndSpinner(event, *Text1);
}

void Valor::ReadProperties(const PropertyBag &bag)
{
    const auto read = [&bag](const char *key, const QVariant &defaultValue) {
        return bag.ReadProperty(QString::fromLatin1(key), defaultValue);
    };
    // Each property loads in its own tryStep, so a failing one leaves the rest to load. Decimais
    // is set before valor, so the amount is rounded to the stored decimals when setValor formats
    // it.
    tryStep([&] { setComprimento(read("comprimento", 10)); });
    tryStep([&] { setDecimais(read("decimais", 2)); });
    tryStep([&] { setAcesso(read("Acesso", true).toBool()); });
    tryStep([&] { setControlEnabled(read("Enabled", true).toBool()); });
    tryStep([&] { setValor(ControlValues::currency(read("valor", 0))); });
    tryStep([&] { setSeparador(read("separador", QStringLiteral("."))); });
    tryStep([&] { setBackCor(read("backcor", kWindowBackground).toInt()); });
    tryStep([&] { setForeCor(read("forecor", kWindowText).toInt()); });
    tryStep([&] { setLocked(read("locked", false).toBool()); });
    tryStep([&] { setFonte(read("Fontes", Fonte()).value<QFont>()); });
    tryStep([&] { setSepMilhares(read("SepMilhares", QStringLiteral(",")).toString()); });
}

void Valor::WriteProperties(PropertyBag &bag) const
{
    bag.WriteProperty(QStringLiteral("Comprimento"), Comprimento(), 10);
    bag.WriteProperty(QStringLiteral("Decimais"), Decimais(), 2);
    bag.WriteProperty(QStringLiteral("Acesso"), Acesso(), true);
    bag.WriteProperty(QStringLiteral("Enabled"), Enabled(), true);
    // The rounded amount is stored, so what is read back already has the stored decimals.
    bag.WriteProperty(QStringLiteral("valor"), QVariant::fromValue(getValor()), 0);
    // texto goes into the bag only for its readers; ReadProperties rebuilds the amount from valor.
    bag.WriteProperty(QStringLiteral("texto"), Texto(), QStringLiteral("0"));
    // Written with the default it is read with, so that every separator comes back.
    bag.WriteProperty(QStringLiteral("separador"), Separador(), QStringLiteral("."));
    bag.WriteProperty(QStringLiteral("backcor"), BackCor(), kWindowBackground);
    bag.WriteProperty(QStringLiteral("forecor"), ForeCor(), kWindowText);
    bag.WriteProperty(QStringLiteral("Fontes"), Fonte());
    bag.WriteProperty(QStringLiteral("Locked"), Locked(), false);
    bag.WriteProperty(QStringLiteral("sepmilhares"), SepMilhares(), QStringLiteral(","));
}

} // namespace controls
