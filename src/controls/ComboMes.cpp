/*
 * Builds a month picker: an inner combo box lists the twelve month names, each carrying its number
 * 1 to 12 as item data. Mes and DMes read the chosen number and name, and both are invalid while
 * nothing is chosen. setMes chooses a month by number and raises MesClick, as does picking an item
 * by hand. The control's height follows the combo's own, and its month, colours and font are saved
 * to and loaded from a property bag.
 */
#include "ComboMes.h"

#include "ControlValues.h"
#include "InnerCombo.h"
#include "PropertyBag.h"

#include "runtime/Services.h"
#include "runtime/Strings.h"

#include <QResizeEvent>
#include <exception>

using namespace widgets;

namespace controls {

namespace {

constexpr int kComboWidth = 1935 / kTwipsPerPixel;

} // namespace

ComboMes::ComboMes(QWidget *parent)
    : InputControl(parent)
    , Combo1(new InnerCombo(*this, this))
{
    Combo1->setObjectName(QStringLiteral("Combo1"));
    const char *const names[] = {"Janeiro",  "Fevereiro", "Março",    "Abril",
                                 "Maio",     "Junho",     "Julho",    "Agosto",
                                 "Setembro", "Outubro",   "Novembro", "Dezembro"};
    for (int month = 1; month <= 12; ++month)
        Combo1->addItem(QString::fromUtf8(names[month - 1]), month);
    // Starts with no month chosen, so Mes and DMes return an invalid value until a month is picked
    // or set.
    Combo1->setCurrentIndex(-1);
    QFont bold = Combo1->font();
    bold.setBold(true);
    Combo1->setFont(bold);
    setFace(Combo1);
    connect(Combo1, &QComboBox::activated, this, [this] { emit MesClick(); });
    resize(sizeHint());
}

ComboMes::~ComboMes() = default;

QSize ComboMes::sizeHint() const
{
    return {kComboWidth, Combo1->sizeHint().height()};
}

QVariant ComboMes::Mes() const
{
    const int i = Combo1->currentIndex();
    return i < 0 ? QVariant() : QVariant(std::int32_t(Combo1->itemData(i).toInt()));
}

void ComboMes::setMes(const QVariant &value)
{
    // Anything not numeric, or outside 0 to 12, counts as 0, and a value below 1 picks January, so
    // a call always leaves a month chosen. For example, 2.5 gives index round-half-even(1.5) = 2,
    // which is March, and 0.6 gives index 0.
    double v = ControlValues::numeric(value).value_or(0.0);
    if (v < 0 || v > 12)
        v = 0;
    const double index = rt::roundHalfEven(v - 1);
    const int chosen = v - 1 < 0 ? 0 : int(index);
    if (chosen != Combo1->currentIndex()) {
        Combo1->setCurrentIndex(chosen);
        emit MesClick();
    }
    // MesClick is raised on every call, whether or not the month changed.
    emit MesClick();
}

QVariant ComboMes::DMes() const
{
    return Combo1->currentIndex() < 0 ? QVariant() : QVariant(Combo1->currentText());
}

void ComboMes::KeyPressFilter(std::int16_t &KeyAscii)
{
    emit KeyPress(KeyAscii);
}

void ComboMes::resizeEvent(QResizeEvent *event)
{
    const int comboHeight = Combo1->sizeHint().height();
    Combo1->setGeometry(0, 0, width(), comboHeight);
    // Pins the height to the combo's: the resize here sends a new resize event, whose height then
    // matches and so reaches the base class.
    if (height() != comboHeight) {
        resize(width(), comboHeight);
        return;
    }
    InputControl::resizeEvent(event);
}

void ComboMes::ReadProperties(const PropertyBag &bag)
{
    const auto read = [&bag](const char *key, const QVariant &defaultValue) {
        return bag.ReadProperty(QString::fromLatin1(key), defaultValue);
    };
    // A bag without Mes opens on the current month.
    setMes(read("Mes", rt::clock().now().date().month()));
    setForeCor(read("ForeCor", 0).toInt());
    setBackCor(read("BackCor", 16777215).toInt());
    setAcesso(read("Acesso", true).toBool());
    setControlEnabled(read("Enabled", true).toBool());
    setFonte(read("Fonte", Fonte()).value<QFont>());
}

void ComboMes::WriteProperties(PropertyBag &bag) const
{
    // The month current at saving is the default: left out, the box opens on whatever month
    // is current when it is loaded again. No month chosen is left out the same way.
    const QVariant month = Mes();
    if (month.isValid())
        bag.WriteProperty(QStringLiteral("Mes"), month, rt::clock().now().date().month());
    bag.WriteProperty(QStringLiteral("ForeCor"), ForeCor(), 0);
    bag.WriteProperty(QStringLiteral("BackCor"), BackCor(), 16777215);
    bag.WriteProperty(QStringLiteral("Acesso"), Acesso(), true);
    bag.WriteProperty(QStringLiteral("Enabled"), Enabled(), true);
    bag.WriteProperty(QStringLiteral("fonte"), Fonte());
}

} // namespace controls
