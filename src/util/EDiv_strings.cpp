// Strings and key-and-text lists.
#include "EDiv.h"

#include "runtime/CodePage1252.h"
#include "runtime/RtError.h"
#include "runtime/Strings.h"

#include <optional>
#include <utility>

namespace util {

namespace {

// These members count in 16-bit integers: longer texts overflow, as they always did.
constexpr qsizetype kMax16 = 32767;

void check16(qsizetype length)
{
    if (length > kMax16)
        throw rt::Error(rt::ErrOverflow);
}

// Items of a key-and-text list: each ";" ends one; an item without ":" is refused.
QList<std::array<QString, 2>> listItems(const QString &lista)
{
    check16(lista.size());
    QList<std::array<QString, 2>> items;
    qsizetype start = 0;
    // Only text ended by ";" becomes an item: "a:1;b:2" yields just a/1, and a text with no ";"
    // yields nothing.
    for (qsizetype end = lista.indexOf(QLatin1Char(';')); end >= 0;
         end = lista.indexOf(QLatin1Char(';'), start)) {
        const QString item = lista.mid(start, end - start);
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        if (colon < 0)
            throw rt::Error(rt::ErrInvalidCall);
        // The split is at the first colon, so "k:x:y" gives key k and text x:y.
        items.append({item.left(colon), item.mid(colon + 1)});
        start = end + 1;
    }
    return items;
}

} // namespace

// Both Nchar and Caracter are written back: an empty Caracter becomes "0", and Nchar rises to the
// trimmed length, so nothing is cut. Example: "  42" with 5 gives "00042", and "123456" with 4
// sets Nchar to 6.
QString EDiv::Zerar(const QString &Texto, std::int16_t &Nchar, QString &Caracter)
{
    if (Caracter.isEmpty())
        Caracter = QStringLiteral("0");
    const QString s = rt::trim(Texto);
    check16(s.size());
    if (s.size() > Nchar)
        Nchar = std::int16_t(s.size());
    return QString(Nchar - s.size(), Caracter.at(0)) + s;
}

QString EDiv::Zerar(const QString &Texto, int Nchar, const QString &Caracter)
{
    // Clamps to the 16-bit range and works on copies, so the caller's arguments stay as passed.
    std::int16_t n = std::int16_t(qBound(-32768, Nchar, 32767));
    QString c = Caracter;
    return Zerar(Texto, n, c);
}

bool EDiv::FastStripString(const QString &StringToStrip, const QString &Character,
                           QList<rt::Variant> &aReturn)
{
    aReturn = {rt::Variant()};
    if (rt::trim(StringToStrip).isEmpty())
        return false;
    // A piece overwrites the last element while that element is empty, so empty pieces collapse:
    // "a,,b" gives [a, b], and both ",a" and "a," give [a]. Pieces are not trimmed.
    auto place = [&aReturn](const QString &piece) {
        const rt::Variant &last = aReturn.last();
        if (last.type() == rt::Variant::Type::String && !last.toString().isEmpty())
            aReturn.append(piece);
        else
            aReturn.last() = piece;
    };
    // Without a separator the whole text is one piece.
    if (Character.isEmpty()) {
        place(StringToStrip);
        return true;
    }
    qsizetype pos = 0;
    while (pos < StringToStrip.size()) {
        const qsizetype p = StringToStrip.indexOf(Character, pos);
        if (p < 0) {
            place(StringToStrip.mid(pos));
            break;
        }
        place(StringToStrip.mid(pos, p - pos));
        pos = p + Character.size();
    }
    return true;
}

bool EDiv::StripString(const QString &SString, const QString &sChar, QList<rt::Variant> &ARR) const
{
    // Unlike FastStripString, empty pieces stay and each piece is trimmed: "a, ,b" gives [a, "",
    // b], and "a," gives [a, ""].
    if (sChar.isEmpty() || !SString.contains(sChar)) {
        ARR = {rt::trim(SString)};
        return true;
    }
    ARR.clear();
    qsizetype start = 0;
    for (qsizetype p = SString.indexOf(sChar); p >= 0; p = SString.indexOf(sChar, start)) {
        ARR.append(rt::trim(SString.mid(start, p - start)));
        start = p + sChar.size();
    }
    ARR.append(rt::trim(SString.mid(start)));
    return true;
}

QString EDiv::StripVBCRLFString(const QString &xString, const QString &ReplaceChar) const
{
    check16(xString.size());
    QString copy = xString;
    // Only the first character of ReplaceChar is used. CR and LF are replaced separately, so CRLF
    // becomes two characters.
    if (!ReplaceChar.isEmpty()) {
        for (QChar &c : copy) {
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                c = ReplaceChar.at(0);
        }
    }
    return rt::trim(copy);
}

std::int16_t EDiv::ContaCHR(const QString &strString, const QString &strCHR) const
{
    check16(strString.size());
    // Only a one-character strCHR is counted, ignoring case. The length check keeps the count
    // within 16 bits.
    if (strCHR.size() != 1)
        return 0;
    return std::int16_t(strString.count(strCHR, Qt::CaseInsensitive));
}

void EDiv::GetArg(const QString &MCommand, QStringList &Argv, std::int16_t &Argc) const
{
    // The 16-bit counters cannot pass the end of a longer text: such a text is refused.
    if (MCommand.size() >= kMax16) {
        Argv.clear();
        Argc = 0;
        return;
    }
    const QStringList words = MCommand.split(QLatin1Char(' '));
    // Argv is 1-based, with an empty slot 0. Empty words are kept: "a  b" gives Argc 3 and Argv
    // ["", a, "", b], and an empty command gives Argc 1.
    Argv = QStringList {QString()} + words;
    Argc = std::int16_t(words.size());
}

void EDiv::SortArray(QList<rt::Variant> &aArray, std::int32_t ordType) const
{
    if (aArray.isEmpty())
        throw rt::Error(rt::ErrSubscript);
    check16(aArray.size() - 1);
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (qsizetype i = 0; i + 1 < aArray.size(); ++i) {
            const std::optional<int> c = rt::compareValues(aArray.at(i), aArray.at(i + 1));
            // ordType 1 sorts ascending and any other value descending. Pairs that compareValues
            // cannot order stay put, and passes repeat until one makes no swap.
            if (c && (ordType == 1 ? *c > 0 : *c < 0)) {
                std::swap(aArray[i], aArray[i + 1]);
                swapped = true;
            }
        }
    }
}

rt::Variant EDiv::IsNulo(const rt::Variant &VAR, const rt::Variant &Default) const
{
    // Only null is replaced, not an empty Variant.
    return VAR.isNull() ? Default : VAR;
}

QString EDiv::eselChave(const QString &Chave, const QString &Lista) const
{
    if (Lista.isEmpty())
        return QString();
    // The first item with a matching key wins.
    for (const auto &item : listItems(Lista)) {
        if (rt::equalsText(item[0], Chave))
            return item[1];
    }
    return QString();
}

void EDiv::eselToArray(const QString &Lista, QList<std::array<QString, 2>> &aArray) const
{
    if (Lista.isEmpty())
        return;
    // A non-empty Lista with no ";" raises ErrSubscript. Otherwise aArray is replaced whole, and
    // an empty Lista leaves it untouched.
    QList<std::array<QString, 2>> items = listItems(Lista);
    if (items.isEmpty())
        throw rt::Error(rt::ErrSubscript);
    aArray = std::move(items);
}

QString EDiv::CortaNulo(QString &Texto)
{
    const qsizetype zero = Texto.indexOf(QChar(0));
    // The caller's Texto is cut at the first zero character in place. Only the returned copy is
    // trimmed.
    if (zero >= 0)
        Texto.truncate(zero);
    return rt::trim(Texto);
}

QString EDiv::ArrayToStr(const QByteArray &Bytes)
{
    // A fixed field of 32 single-byte characters, ended by a zero byte when shorter.
    QString text = rt::fromCp1252(Bytes.left(32));
    return CortaNulo(text);
}

} // namespace util
