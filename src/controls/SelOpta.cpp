#include "SelOpta.h"

#include "InnerCombo.h"
#include "PropertyBag.h"

#include <QResizeEvent>
#include <algorithm>
#include <exception>

using namespace widgets;

namespace controls {

namespace {

constexpr int kComboWidth = 2175 / kTwipsPerPixel;
// The system colour of a list's background.
constexpr std::int32_t kWindowBackground = std::int32_t(0x80000005u);
// The longest list: its length and item count are 16-bit numbers.
constexpr qsizetype kLongestList = 32767;

} // namespace

SelOpta::SelOpta(QWidget *parent)
    : InputControl(parent)
    , Combo1(new InnerCombo(*this, this))
{
    Combo1->setObjectName(QStringLiteral("Combo1"));
    setFace(Combo1);
    setBackCor(kWindowBackground);
    connect(Combo1, &QComboBox::activated, this, [this] { emit SelClick(); });
    resize(sizeHint());
}

SelOpta::~SelOpta() = default;

QSize SelOpta::sizeHint() const
{
    return {kComboWidth, std::max(kMinimumHeight, Combo1->sizeHint().height())};
}

void SelOpta::select(int index)
{
    const int before = Combo1->currentIndex();
    Combo1->setCurrentIndex(index);
    if (Combo1->currentIndex() != before)
        emit SelClick();
}

bool SelOpta::setLista(const QString &value)
{
    m_lista = value;
    return CarregaLista(value);
}

bool SelOpta::CarregaLista(const QString &list)
{
    if (list.isEmpty()) {
        // No list, no keys: a key of the old list must not be found in an empty box.
        Combo1->clear();
        m_keys = QStringList {QString()};
        m_texts = QStringList {QString()};
        m_found = false;
        return true;
    }
    if (list.size() > kLongestList)
        return false;

    const qsizetype n = list.count(QLatin1Char(';'));
    m_keys = QStringList(n + 1);
    m_texts = QStringList(n + 1);
    Combo1->clear();
    qsizetype start = 0;
    for (qsizetype k = 1; k <= n; ++k) {
        const qsizetype end = list.indexOf(QLatin1Char(';'), start);
        const QString item = list.mid(start, end - start);
        start = end + 1;
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            // An item without a key: what came before it stays, nothing is chosen.
            m_keys.resize(k);
            m_texts.resize(k);
            Combo1->setCurrentIndex(-1);
            return false;
        }
        m_keys[k] = item.left(colon);
        m_texts[k] = item.mid(colon + 1);
        Combo1->addItem(m_texts.at(k));
    }
    if (n == 0)
        return false;
    Combo1->setCurrentIndex(0);
    emit SelClick();
    return true;
}

QString SelOpta::Chave() const
{
    const qsizetype i = Combo1->currentIndex() + 1;
    return i < m_keys.size() ? m_keys.at(i) : QString();
}

void SelOpta::setChave(const QString &value)
{
    m_found = false;
    int chosen = 0;
    const QString wanted = value.toUpper();
    for (qsizetype i = 1; i < m_keys.size(); ++i) {
        if (m_keys.at(i).toUpper() == wanted) {
            m_found = true;
            chosen = int(i - 1);
            break;
        }
    }
    if (chosen < Combo1->count())
        select(chosen);
}

QVariant SelOpta::Texto() const
{
    return Combo1->currentText();
}

bool SelOpta::Locked() const
{
    return Combo1->isLocked();
}

void SelOpta::setLocked(bool value)
{
    Combo1->setLocked(value);
}

void SelOpta::KeyPressFilter(std::int16_t &KeyAscii)
{
    emit KeyPress(KeyAscii);
}

void SelOpta::resizeEvent(QResizeEvent *event)
{
    // The list's own height, and never under the least height a box has; the two rules
    // settle on the larger so the control stops resizing.
    const int comboHeight = Combo1->sizeHint().height();
    const int wanted = std::max(kMinimumHeight, comboHeight);
    Combo1->setGeometry(0, 0, width(), comboHeight);
    if (height() != wanted) {
        resize(width(), wanted);
        return;
    }
    InputControl::resizeEvent(event);
}

void SelOpta::ReadProperties(const PropertyBag &bag)
{
    const auto read = [&bag](const char *key, const QVariant &defaultValue) {
        return bag.ReadProperty(QString::fromLatin1(key), defaultValue);
    };
    // A bad stored list leaves the box as the list left it; the other settings still apply.
    setLista(read("Lista", QString()).toString());
    setControlEnabled(read("Enabled", true).toBool());
    setFonte(read("Fonte", Fonte()).value<QFont>());
    setBackCor(read("BackCor", BackCor()).toInt());
    setLocked(read("Locked", Locked()).toBool());
}

void SelOpta::WriteProperties(PropertyBag &bag) const
{
    bag.WriteProperty(QStringLiteral("Lista"), Lista(), QString());
    bag.WriteProperty(QStringLiteral("Fonte"), Fonte());
    bag.WriteProperty(QStringLiteral("Enabled"), Enabled(), true);
    bag.WriteProperty(QStringLiteral("BackCor"), BackCor(), kWindowBackground);
    bag.WriteProperty(QStringLiteral("Locked"), Locked(), false);
}

} // namespace controls
