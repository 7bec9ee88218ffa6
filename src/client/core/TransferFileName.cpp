#include "client/core/TransferFileName.h"

#include "client/core/TransferTipo.h"
#include "runtime/Services.h"
#include "runtime/Variant.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

namespace {

constexpr int NumberWidth = 12;
constexpr int TaxpayerWidth = 9;
constexpr int RandomDigitCount = 3;

// Characters start..start+length-1 (1-based); what lies past the end is simply missing.
QString part(const QString &name, qsizetype start, qsizetype length)
{
    return name.mid(start - 1, length);
}

} // namespace

TransferFileName::TransferFileName(const QString &name)
    : m_name(name)
{
}

TransferFileName TransferFileName::Build(const QString &Emissor, const QString &Receptor,
                                         const QString &Tipo, const QString &NumRegisto,
                                         const QString &Contribuinte)
{
    return TransferFileName(u'E' + Emissor + u'R' + Receptor + u'T' + Tipo + u'N'
                            + MakeNumber(Tipo, NumRegisto, Contribuinte) + QStringLiteral(".plw"));
}

QString TransferFileName::MakeNumber(const QString &Tipo, const QString &NumRegisto,
                                     const QString &Contribuinte)
{
    const EDiv &ediv = *globals().GlobalEDiv;
    if (Tipo == TransferTipo::Pedido)
        return ediv.Zerar(Contribuinte, TaxpayerWidth) + RandomDigits();
    return ediv.Zerar(NumRegisto, NumberWidth);
}

QString TransferFileName::RandomDigits()
{
    // The old generator gave a single-precision value in [0, 1) with 24 random bits.
    const float r = float(rt::random().next32() >> 8) / float(1 << 24);
    QString digits;
    for (const QChar c : rt::Variant::fromSingle(r).toString()) {
        if (c.isDigit())
            digits += c;
    }
    if (digits.size() >= RandomDigitCount)
        return digits.right(RandomDigitCount);
    return QString(RandomDigitCount - digits.size(), u'0') + digits;
}

QString TransferFileName::BaseName() const
{
    return m_name.left(std::max<qsizetype>(0, m_name.size() - 4));
}

QString TransferFileName::TextFileName() const
{
    return BaseName() + QStringLiteral(".txt");
}

QString TransferFileName::Emissor() const
{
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
    return part(m_name, 17, NumberWidth);
}
