/*
 * Converts between text and single bytes under Windows-1252. Bytes below 0x80 and from 0xA0 up are
 * the character of the same number, and the 32 bytes 0x80..0x9F go through one table in both
 * directions. Decoding never fails. Encoding writes "?" for any character that neither the ranges
 * nor the table can hold, and one "?" for a whole surrogate pair.
 */
#include "CodePage1252.h"

#include <array>

namespace rt {
namespace {

constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98..9F
};

constexpr char16_t charOf(unsigned b)
{
    // Example: 0x41 stays U+0041 and 0xA9 stays U+00A9; only 0x80..0x9F index the table, at b -
    // 0x80.
    return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char16_t(b);
}

// Reverse lookup: only the 32 characters of 0x80..0x9F need more than a range check.
int byteOfHigh(char16_t u)
{
    for (unsigned i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == u)
            return int(0x80 + i);
    }
    return -1;
}

} // namespace

QChar cp1252Char(unsigned char byte)
{
    return QChar(charOf(byte));
}

int cp1252Byte(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    return byteOfHigh(u);
}

QByteArray toCp1252(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // A lone surrogate is not paired here and falls through to cp1252Byte, which finds no byte
        // for it, so it becomes "?".
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i; // one "?" per character outside the basic plane
            out.append('?');
            continue;
        }
        const int b = cp1252Byte(ch);
        out.append(b < 0 ? '?' : char(b));
    }
    return out;
}

QString fromCp1252(const char *data, qsizetype size)
{
    QString out(size, Qt::Uninitialized);
    QChar *dst = out.data();
    for (qsizetype i = 0; i < size; ++i)
        dst[i] = QChar(charOf(static_cast<unsigned char>(data[i])));
    return out;
}

QString fromCp1252(const QByteArray &bytes)
{
    return fromCp1252(bytes.constData(), bytes.size());
}

} // namespace rt
