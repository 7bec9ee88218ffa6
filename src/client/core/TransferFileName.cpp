/*
 * Builds and reads transfer file names of the form "E" sender "R" receiver "T" type "N" number
 * ".plw", and derives listing masks and an SQL expression from that same layout. Build puts the
 * name together and lets MakeNumber choose the number. A request can reuse its earlier name only
 * when that name matches the prefix, the padded taxpayer number, three digits and the extension
 * exactly. The readers take fixed 1-based positions, so they are right only when every field has
 * its usual width. Numero, ReceiveMask, NumberPart and NumberInSql all use kNumberStart and
 * kNumberWidth.
 */
#include "TransferFileName.h"

#include "TransferTipo.h"
#include "runtime/Services.h"
#include "runtime/Variant.h"
#include "util/EDiv.h"

#include <algorithm>

using namespace util;

namespace dravik {

namespace {

constexpr int kTaxpayerWidth = 9;
constexpr int kRandomDigitCount = 3;

// Characters start..start+length-1 (1-based); what lies past the end is simply missing.
QString part(const QString &name, qsizetype start, qsizetype length)
{
    // Converts the start to QString's 0-based index; a start past the end gives an empty string.
    return name.mid(start - 1, length);
}

} // namespace

TransferFileName::TransferFileName(const QString &name)
    : m_name(name)
{
}

TransferFileName TransferFileName::Build(const QString &Emissor, const QString &Receptor,
                                         const QString &Tipo, const QString &NumRegisto,
                                         const QString &Contribuinte, const QString &earlierName)
{
    const QString prefix = u'E' + Emissor + u'R' + Receptor + u'T' + Tipo + u'N';
    if (Tipo == TransferTipo::Pedido) {
        // With 4-character sender, receiver and type, the prefix is 16 characters, so kept is 25.
        const QString kept = prefix + EDiv::Zerar(Contribuinte, kTaxpayerWidth);
        // A name too short to hold three characters here gives fewer digits and fails the check
        // below.
        const QString digits = earlierName.mid(kept.size(), kRandomDigitCount);
        // The 4 is the length of ".plw": with a 25-character kept part the earlier name must be
        // exactly 32 characters long.
        if (earlierName.startsWith(kept)
            && earlierName.size() == kept.size() + kRandomDigitCount + 4
            && earlierName.endsWith(kExtension) && digits.size() == kRandomDigitCount
            && std::all_of(digits.cbegin(), digits.cend(),
                           [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return TransferFileName(earlierName);
    }
    // Any other case, including a request whose earlier name did not match, gets a new number; for
    // a request that means new random digits.
    return TransferFileName(prefix + MakeNumber(Tipo, NumRegisto, Contribuinte) + kExtension);
}

QString TransferFileName::MakeNumber(const QString &Tipo, const QString &NumRegisto,
                                     const QString &Contribuinte)
{
    if (Tipo == TransferTipo::Pedido)
        return EDiv::Zerar(Contribuinte, kTaxpayerWidth) + RandomDigits();
    return EDiv::Zerar(NumRegisto, kNumberWidth);
}

QString TransferFileName::RandomDigits()
{
    // Rnd: a single-precision value in [0, 1) with 24 random bits.
    const float r = float(rt::random().next32() >> 8) / float(1 << 24);
    QString digits;
    // Only the digits of the text survive, so any exponent digits count as well: were the text
    // "0.5", the digits would be "05".
    for (const QChar c : rt::Variant::fromSingle(r).toString()) {
        if (c.isDigit())
            digits += c;
    }
    if (digits.size() >= kRandomDigitCount)
        return digits.right(kRandomDigitCount);
    // Fewer than three digits are padded on the left: "05" becomes "005".
    return QString(kRandomDigitCount - digits.size(), u'0') + digits;
}

QString TransferFileName::BaseName() const
{
    // A name shorter than four characters gives an empty base name instead of a negative length.
    return m_name.left(std::max<qsizetype>(0, m_name.size() - 4));
}

QString TransferFileName::TextFileName() const
{
    return BaseName() + QStringLiteral(".txt");
}

QString TransferFileName::Emissor() const
{
    // A field longer than its width, which Build keeps whole, shifts this reader and every later
    // one.
    return part(m_name, 2, 4);
}

QString TransferFileName::Receptor() const
{
    return part(m_name, 7, 4);
}

QString TransferFileName::Tipo() const
{
    return part(m_name, 12, 4);
}

QString TransferFileName::Numero() const
{
    return part(m_name, kNumberStart, kNumberWidth);
}

QString TransferFileName::ReceiveMask(const QString &code)
{
    return QStringLiteral("E????R") + code + QStringLiteral("T????N") + QString(kNumberWidth, u'?')
        + kExtension;
}

QString TransferFileName::ReplyMask(const QString &numberPart)
{
    // No extension is added here, because a numberPart taken by NumberPart already ends with it.
    return QStringLiteral("E????R????T") + TransferTipo::Resposta + u'N' + numberPart;
}

QString TransferFileName::NumberPart(const QString &name)
{
    // Index 16 is the 1-based character 17, so the result is the 12-character number followed by
    // ".plw".
    return name.mid(kNumberStart - 1);
}

QString TransferFileName::NumberInSql(const QString &column, const QString &separator)
{
    // NumberInSql("Nome") gives "SubString(Nome,17,12)"; the separator goes between the comma and
    // 17.
    return QStringLiteral("SubString(%1,%2%3,%4)")
        .arg(column, separator, QString::number(kNumberStart), QString::number(kNumberWidth));
}

} // namespace dravik
