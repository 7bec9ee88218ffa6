// Character scrambling: a keyless swap of bits that undoes itself. It hides nothing from
// anyone who looks; secrets go through clsEncripta.
#include "EDiv.h"
#include "runtime/CodePage1252.h"
#include "runtime/RtError.h"

namespace util {

QString EDiv::DecToBin(std::int16_t &Num) const
{
    QString digits;
    while (Num >= 1) {
        digits.prepend(Num % 2 ? QLatin1Char('1') : QLatin1Char('0'));
        Num = std::int16_t(Num / 2);
    }
    return Zerar(digits, 8, QStringLiteral("0"));
}

QString EDiv::InverteBin(const QString &Bin) const
{
    QString flipped;
    QChar last(0);
    for (const QChar c : Bin) {
        if (c == QLatin1Char('1'))
            last = QLatin1Char('0');
        else if (c == QLatin1Char('0'))
            last = QLatin1Char('1');
        flipped += last;
    }
    return flipped.mid(4, 4) + flipped.left(4);
}

std::int16_t EDiv::BinToDec(const QString &Binario) const
{
    double weight = 1;
    double sum = 0;
    for (qsizetype i = Binario.size() - 1; i >= 0; --i, weight *= 2) {
        if (Binario[i] == QLatin1Char('1'))
            sum += weight;
    }
    if (sum > 32767)
        throw rt::Error(rt::ErrOverflow);
    return std::int16_t(sum);
}

QString EDiv::Encrypt(const QString &Frase) const
{
    QString result;
    result.reserve(Frase.size());
    for (const QChar ch : Frase) {
        // A character the code page cannot hold is read as "?", as the code page turns it.
        const int byte = rt::cp1252Byte(ch);
        std::int16_t code = std::int16_t(byte < 0 ? '?' : byte);
        const std::int16_t scrambled = BinToDec(InverteBin(DecToBin(code)));
        result += rt::cp1252Char(static_cast<unsigned char>(scrambled));
    }
    return result;
}

QString EDiv::Decrypt(const QString &Frase) const
{
    return Encrypt(Frase);
}

} // namespace util
