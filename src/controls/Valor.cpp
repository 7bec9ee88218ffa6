#include "Valor.h"

#include "ControlValues.h"
#include "InnerEdit.h"
#include "PropertyBag.h"

#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"
#include "util/gui/VirtualKeys.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <exception>

namespace {

constexpr int kMinimumHeight = 315 / kTwipsPerPixel;
constexpr int kBoxWidth = 1215 / kTwipsPerPixel;
// The system colours of a text box: window background and window text.
constexpr std::int32_t kWindowBackground = std::int32_t(0x80000005u);
constexpr std::int32_t kWindowText = std::int32_t(0x80000008u);
// The largest whole amount the box takes from the keyboard.
constexpr double kLimit = 922337203685477.0;

bool isDigit(int k)
{
    return k >= '0' && k <= '9';
}

} // namespace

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
    setBackCor(kWindowBackground);
    setForeCor(kWindowText);
    resize(sizeHint());
}

Valor::~Valor() = default;

QSize Valor::sizeHint() const
{
    return {kBoxWidth, kMinimumHeight};
}

QVariant Valor::Comprimento() const
{
    return std::int32_t(Text1->typingLimit());
}

void Valor::setComprimento(const QVariant &value)
{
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
    tryStep([this] { globalEDiv().Sel(Text1); });
}

QWidget *Valor::hWnd() const
{
    return Text1;
}

void Valor::format()
{
    tryStep([this] { m_value = globalEDiv().ArredondaVal(m_value, effectiveDecimals(), 1); });
    tryStep([this] {
        m_formatted = globalEDiv().FDNum(m_value, m_decimais);
        Text1->setText(m_formatted);
    });
}

QString Valor::editText() const
{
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
    return Text1->selectedText().size() >= Text1->text().size();
}

void Valor::KeyPressFilter(std::int16_t &KeyAscii)
{
    if (KeyAscii == '\\') {
        KeyAscii = 0;
        emit ShowCalculadora();
        return;
    }
    const QString decimalKey = globals().RegionalSepDecimal.left(1);
    if (KeyAscii == '.' || (!decimalKey.isEmpty() && VirtualKeys::text(KeyAscii) == decimalKey)) {
        // One decimal point, whatever key the region uses for it.
        const bool hasPoint = Text1->text().contains(QLatin1Char('.'));
        KeyAscii = hasPoint && !wholeTextSelected() ? 0 : '.';
    } else if (KeyAscii == '-') {
        if (Text1->text().contains(QLatin1Char('-')) && !wholeTextSelected())
            KeyAscii = 0;
    } else if (KeyAscii == VirtualKeys::Enter || KeyAscii == VirtualKeys::Escape) {
        format();
    } else if (!isDigit(KeyAscii) && KeyAscii != VirtualKeys::Backspace) {
        refuseKey(KeyAscii);
    }
    if (KeyAscii != 0)
        emit KeyPress(KeyAscii);
}

void Valor::onKeyDown(int keyCode)
{
    if (keyCode == VirtualKeys::Up || keyCode == VirtualKeys::Down) {
        tryStep([this] {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            globalEDiv().Sel(Text1);
        });
    }
    std::int16_t code = std::int16_t(keyCode);
    std::int16_t shift = keyShift();
    emit KeyDown(code, shift);
}

bool Valor::readTyped(int keyCode)
{
    const QString text = Text1->text();
    // The formatted text shows the amount held; read back, its separators would cut it.
    if (text == m_formatted)
        return true;
    const double n = rt::val(text);
    if (n > kLimit || n < -kLimit) {
        rt::messageBox(
            n > 0
                ? QStringLiteral("Número demasiado Grande !\ro Máximo é 922,337,203,685,477.00")
                : QStringLiteral("Número demasiado Pequeno !\ro Mínimo é -922,337,203,685,477.00"),
            rt::mb::OkOnly);
        Text1->setText(QStringLiteral("0"));
        m_value = rt::Currency();
        bounceFocus();
        return false;
    }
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
    tryStep([this] { Text1->setText(editText()); });
    tryStep([this] { globalEDiv().Sel(Text1); });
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
    bool pointAllowed = wholeTextSelected() || !Text1->text().contains(QLatin1Char('.'));
    bool minusAllowed = wholeTextSelected() || !Text1->text().contains(QLatin1Char('-'));
    QString accepted;
    for (const QChar c : pasted) {
        if (isDigit(c.unicode())) {
            accepted += c;
        } else if (c == QLatin1Char('.') || QString(c) == decimalKey) {
            if (pointAllowed)
                accepted += QLatin1Char('.');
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
    readTyped(0);
}

void Valor::resizeEvent(QResizeEvent *event)
{
    if (height() < kMinimumHeight) {
        resize(width(), kMinimumHeight);
        return;
    }
    Text1->setGeometry(0, 0, width(), height());
    InputControl::resizeEvent(event);
}

void Valor::ReadProperties(const PropertyBag &bag)
{
    const auto read = [&bag](const char *key, const QVariant &defaultValue) {
        return bag.ReadProperty(QString::fromLatin1(key), defaultValue);
    };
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
    bag.WriteProperty(QStringLiteral("valor"), QVariant::fromValue(getValor()), 0);
    bag.WriteProperty(QStringLiteral("texto"), Texto(), QStringLiteral("0"));
    // Written with the default it is read with, so that every separator comes back.
    bag.WriteProperty(QStringLiteral("separador"), Separador(), QStringLiteral("."));
    bag.WriteProperty(QStringLiteral("backcor"), BackCor(), kWindowBackground);
    bag.WriteProperty(QStringLiteral("forecor"), ForeCor(), kWindowText);
    bag.WriteProperty(QStringLiteral("Fontes"), Fonte());
    bag.WriteProperty(QStringLiteral("Locked"), Locked(), false);
    bag.WriteProperty(QStringLiteral("sepmilhares"), SepMilhares(), QStringLiteral(","));
}
