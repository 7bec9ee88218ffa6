// Dates: parsing in the regional order, the year-month-day form, arithmetic and names.
#include "EDiv.h"

#include "ProgramGlobals.h"

#include "runtime/Format.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"

namespace util {

namespace {

// Today's date comes from the runtime clock, so pData, FormataData and GetDate all fill missing
// parts from the same source.
QDate today()
{
    return rt::clock().now().date();
}

// A whole number written with digits only; -1 otherwise.
int digitsValue(const QString &text)
{
    // Texts longer than nine characters are refused, so toInt can never overflow: the largest
    // accepted value is 999999999.
    if (text.isEmpty() || text.size() > 9)
        return -1;
    for (const QChar c : text) {
        // isDigit also accepts digits of other scripts; their code points lie above '9', so only
        // the ASCII digits 0 to 9 pass.
        if (!c.isDigit() || c.unicode() > '9')
            return -1;
    }
    return text.toInt();
}

// Whether the three texts make a date of the calendar (years below 100 are refused: the
// database cannot hold them and they are never meant).
bool isCalendarDate(const QString &year, const QString &month, const QString &day)
{
    const int y = digitsValue(year), m = digitsValue(month), d = digitsValue(day);
    // The checks m >= 0 and d >= 0 only screen out the -1 of digitsValue; QDate then rejects month
    // 0 or 13 and days past the month's end, such as 2023-02-29, while 2024-02-29 passes.
    return y >= 100 && m >= 0 && d >= 0 && QDate(y, m, d).isValid();
}

// Mid as a statement: overwrites at most `length` characters from `start` (1-based),
// never changing the length of the text.
void midAssign(QString &text, qsizetype start, qsizetype length, const QString &replacement)
{
    // Positions are 1-based, as in the format texts: a start below 1 throws ErrInvalidCall.
    if (start < 1)
        throw rt::Error(rt::ErrInvalidCall);
    // n is the smallest of the requested length, the replacement's size and the characters left
    // from start. Example: text "dd-mm-yyyy", start 9, length 4, replacement "2024": 10 - 9 + 1 =
    // 2 characters remain, so only "20" is written and the text keeps its 10 characters.
    const qsizetype n =
        qMin(qMin(length, replacement.size()), qMax<qsizetype>(0, text.size() - start + 1));
    for (qsizetype i = 0; i < n; ++i)
        text[start - 1 + i] = replacement.at(i);
}

// Date arithmetic by unit name (DateAdd).
QDateTime dateAdd(const QString &interval, std::int32_t n, const QDateTime &from)
{
    // Unit names match case-insensitively; "y" and "w" move by days just as "d" does, and "ww"
    // moves by weeks of seven days.
    const QString unit = interval.toLower();
    QDateTime r;
    if (unit == QLatin1String("yyyy"))
        r = from.addYears(n);
    else if (unit == QLatin1String("q"))
        r = from.addMonths(n * 3);
    else if (unit == QLatin1String("m"))
        r = from.addMonths(n);
    else if (unit == QLatin1String("y") || unit == QLatin1String("d") || unit == QLatin1String("w"))
        r = from.addDays(n);
    else if (unit == QLatin1String("ww"))
        r = from.addDays(qint64(n) * 7);
    else if (unit == QLatin1String("h"))
        r = from.addSecs(qint64(n) * 3600);
    else if (unit == QLatin1String("n"))
        r = from.addSecs(qint64(n) * 60);
    else if (unit == QLatin1String("s"))
        r = from.addSecs(n);
    else
        throw rt::Error(rt::ErrInvalidCall);
    // A result outside the years 100 to 9999 throws ErrOverflow, matching the lower bound of
    // isCalendarDate.
    if (!r.isValid() || r.date().year() < 100 || r.date().year() > 9999)
        throw rt::Error(rt::ErrOverflow);
    return r;
}

QDateTime readDate(const QString &text)
{
    QDateTime dt;
    // Unreadable text throws ErrTypeMismatch instead of yielding an invalid date, so DataAdd,
    // DivideDiasMesesAnos and DataToMinutes pass the error on to their callers.
    if (!rt::parseDateTime(text, &dt))
        throw rt::Error(rt::ErrTypeMismatch);
    return dt;
}

} // namespace

// Derives the order of day, month and year from the regional format: the pieces between separators
// are joined, each run of equal adjacent characters is kept once, and the result is uppercased.
// Example: "dd/MM/yyyy" with "/" gives "ddMMyyyy", then "dMy", then "DMY".
QString EDiv::CreateStrPos() const
{
    const ProgramGlobals &g = globals();
    QList<rt::Variant> parts;
    StripString(g.RegionalFormatoData, g.RegionalSepData, parts);
    QString joined;
    for (const rt::Variant &p : parts)
        joined += p.toString();
    QString kept;
    for (qsizetype i = 0; i < joined.size(); ++i) {
        if (i == 0 || joined.at(i) != joined.at(i - 1))
            kept += joined.at(i);
    }
    return kept.toUpper();
}

// Turns typed date text into yyyy-mm-dd, reading it either split on the regional separator or as
// fixed-width digits in the regional order; every failure yields an empty text.
QString EDiv::pData(const QString &strData) const
{
    try {
        if (rt::trim(strData).isEmpty())
            return QString();
        const ProgramGlobals &g = globals();
        const QString order = CreateStrPos();
        // An order longer than three letters cannot be mapped onto the three parts; the
        // ErrSubscript thrown here is caught below and yields an empty text.
        if (order.size() > 3)
            throw rt::Error(rt::ErrSubscript);
        QStringList parts(3);
        if (!g.RegionalSepData.isEmpty() && strData.contains(g.RegionalSepData)) {
            QList<rt::Variant> pieces;
            FastStripString(strData, g.RegionalSepData, pieces);
            // A single blank piece means there is no date to read, and the result is empty.
            if (pieces.size() == 1 && rt::trim(pieces.at(0).toString()).isEmpty())
                return QString();
            for (qsizetype i = 0; i < 3 && i < pieces.size(); ++i)
                parts[i] = pieces.at(i).toString();
        } else {
            // Without separators the text is cut or padded to 8 characters. The year takes 4
            // characters, and day and month take 2 each. Example with order "DMY": "25122023"
            // gives "25", "12" and "2023"; "2512" is padded to "2512    " and gives "25", "12" and
            // an empty year, which is then taken from today.
            const QString t = strData.size() > 8
                ? strData.left(8)
                : rt::trim(strData).leftJustified(8, QLatin1Char(' '));
            qsizetype pos = 0;
            for (qsizetype i = 0; i < order.size(); ++i) {
                const QChar k = order.at(i);
                const qsizetype len = k == QLatin1Char('Y') || k == QLatin1Char('A') ? 4 : 2;
                parts[i] = rt::trim(t.mid(pos, len));
                pos += len;
            }
        }

        // Complete from today, fill, and check each part by its kind.
        const QDate now = today();
        QString day, month, year;
        // Each empty part is filled from today and passed through Zerar with width 2 or 4. The
        // range checks here are coarse: day 1 to 31, month 1 to 12, and any nonzero year. A
        // failure shows the regional format in a message and returns an empty text.
        for (qsizetype i = 0; i < order.size(); ++i) {
            const QChar k = order.at(i);
            const QString part = rt::trim(parts.at(i));
            double value = 0;
            bool inRange = false;
            if (k == QLatin1Char('D')) {
                day = Zerar(part.isEmpty() ? QString::number(now.day()) : part, 2);
                value = rt::val(day);
                inRange = value >= 1 && value <= 31;
            } else if (k == QLatin1Char('M')) {
                month = Zerar(part.isEmpty() ? QString::number(now.month()) : part, 2);
                value = rt::val(month);
                inRange = value >= 1 && value <= 12;
            } else if (k == QLatin1Char('Y') || k == QLatin1Char('A')) {
                year = Zerar(part.isEmpty() ? QString::number(now.year()) : part, 4);
                inRange = rt::val(year) != 0;
            } else {
                // A letter other than D, M, Y or A throws ErrInvalidCall, which the catch below
                // turns into an empty text.
                throw rt::Error(rt::ErrInvalidCall);
            }
            if (!inRange) {
                rt::messageBox(QStringLiteral("Data Inválida de Acordo com o formato de data "
                                              "existente no  Painel de Control (")
                                   + g.RegionalFormatoData + QLatin1Char(')'),
                               rt::mb::OkOnly | rt::mb::Critical);
                return QString();
            }
        }
        // The full calendar check catches what the coarse ranges let through, such as day 31 in
        // April, and also years below 100.
        if (!isCalendarDate(year, month, day)) {
            rt::messageBox(QStringLiteral("Data Invalida\r-"), rt::mb::OkOnly | rt::mb::Critical);
            return QString();
        }
        // The result is always year-month-day with hyphens, whatever the regional order.
        return year + QLatin1Char('-') + month + QLatin1Char('-') + day;
    } catch (const rt::Error &) {
        return QString();
    }
}

// Text that does not parse comes back unchanged; parsed text is rewritten in the regional short
// date form, and a runtime error gives an empty text.
QString EDiv::GData(const QString &strData) const
{
    try {
        QDateTime dt;
        if (!rt::parseDateTime(strData, &dt))
            return strData;
        return rt::shortDateText(dt.date());
    } catch (const rt::Error &) {
        return QString();
    }
}

// Reads a date written in the format strFormatoO and writes it twice: as yyyy-mm-dd in
// strDataCerta, and laid over the format in strDataTrocada. strFormatoO is in and out: when empty
// it is set to the regional format or to "yyyy-mm-dd". Blank input clears both outputs and still
// returns true.
bool EDiv::FormataData(const QString &strData, QString &strFormatoO, QString &strDataTrocada,
                       QString &strDataCerta) const
{
    if (rt::trim(strData).isEmpty()) {
        strDataCerta.clear();
        strDataTrocada.clear();
        return true;
    }
    if (strFormatoO.isEmpty()) {
        strFormatoO = globals().RegionalFormatoData;
        if (strFormatoO.isEmpty())
            strFormatoO = QStringLiteral("yyyy-mm-dd");
    }
    const QString upper = strFormatoO.toUpper();
    // A year written with "a" ("dd-MM-aaaa", which the regional check itself sets) is
    // read as the year.
    const QString yearLetter = upper.contains(QLatin1Char('Y')) || !upper.contains(QLatin1Char('A'))
        ? QStringLiteral("y")
        : QStringLiteral("a");
    // Positions come from the uppercased format, which has the same length, while the lengths are
    // counted by ContaCHR on the format as given.
    const qsizetype posY = rt::inStr(upper, yearLetter.toUpper());
    const qsizetype posM = rt::inStr(upper, QStringLiteral("M"));
    const qsizetype posD = rt::inStr(upper, QStringLiteral("D"));
    const qsizetype lenY = ContaCHR(strFormatoO, yearLetter);
    const qsizetype lenM = ContaCHR(strFormatoO, QStringLiteral("m"));
    const qsizetype lenD = ContaCHR(strFormatoO, QStringLiteral("d"));

    const QDate now = today();
    const QString nowDay = QString::number(now.day());
    const QString nowMonth = QString::number(now.month());
    const QString nowYear = QString::number(now.year()).rightJustified(4, QLatin1Char('0'));
    QString day, month, year;
    switch (strData.size()) {
    case 10:
        year = rt::mid(strData, posY, lenY);
        month = rt::mid(strData, posM, lenM);
        day = rt::mid(strData, posD, lenD);
        break;
    case 8:
        // The 8-character form shifts the month one place and the year two places left, the room
        // the two missing separators would take. Example with "dd-mm-yyyy" (D at 1, M at 4, Y at
        // 7): "25122023" reads the day at 1 as "25", the month at 3 as "12" and the year at 5 as
        // "2023".
        year = rt::mid(strData, posY - 2, lenY);
        month = rt::mid(strData, posM - 1, lenM);
        day = rt::mid(strData, posD, lenD);
        break;
    case 1:
        day = strData;
        month = nowMonth;
        year = nowYear;
        break;
    case 2:
        // Two characters up to 31 are a day in the current month; above that they are day and
        // month of one digit each, so "45" is 4 May.
        if (rt::val(strData) <= 31) {
            day = strData;
            month = nowMonth;
        } else {
            day = strData.left(1);
            month = strData.mid(1, 1);
        }
        year = nowYear;
        break;
    case 3:
        // Three characters are a two-digit day and a one-digit month when the first two are at
        // most 31, so "251" is 25 January; otherwise "512" is day 5 of month 12.
        if (rt::val(strData.left(2)) <= 31) {
            day = strData.left(2);
            month = strData.mid(2, 1);
        } else {
            day = strData.left(1);
            month = strData.right(2);
        }
        year = nowYear;
        break;
    case 4:
        day = strData.left(2);
        month = strData.right(2);
        year = nowYear;
        break;
    // Any other length leaves the three parts empty for the check below.
    default:
        break;
    }
    const double m = rt::val(month), d = rt::val(day), y = rt::val(year);
    // Years before 1900 are refused here, a tighter bound than the 100 of isCalendarDate.
    if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1900)
        return false;
    day = Zerar(day, 2);
    month = Zerar(month, 2);
    if (!isCalendarDate(year, month, day))
        return false;
    strDataCerta = year + QLatin1Char('-') + month + QLatin1Char('-') + day;
    QString swapped = strFormatoO;
    // The format letters are overwritten in place, so "dd-mm-yyyy" becomes "25-12-2023". midAssign
    // never changes the length, so a year field of two letters keeps only "20" of "2023".
    midAssign(swapped, posD, lenD, day);
    midAssign(swapped, posM, lenM, month);
    midAssign(swapped, posY, lenY, year);
    strDataTrocada = swapped;
    return true;
}

QString EDiv::DataAdd(const QString &Interval, const rt::Variant &nDias,
                      const QString &strData) const
{
    // Parse and range errors throw to the caller. Only a failing FormataData shows a message, and
    // then the input comes back unchanged.
    const QDateTime moved = dateAdd(Interval, nDias.toInt32(), readDate(strData));
    QString format = globals().RegionalFormatoData;
    QString swapped, ymd;
    if (!FormataData(rt::shortDateText(moved.date()), format, swapped, ymd)) {
        rt::messageBox(QStringLiteral("Erro Interno ( DataAdd )"));
        return strData;
    }
    return ymd;
}

QString EDiv::GetDate() const
{
    QString format = globals().RegionalFormatoData;
    QString swapped, ymd;
    // Today's date goes through the same round trip as in DataAdd: regional short date text, then
    // FormataData.
    if (!FormataData(rt::shortDateText(today()), format, swapped, ymd)) {
        rt::messageBox(QStringLiteral("Erro Interno ( GetDate )"));
        return QString();
    }
    return ymd;
}

void EDiv::DivideDiasMesesAnos(const QString &strDataAMD1, const rt::Variant &strDataAMD2,
                               rt::Currency &Anos, rt::Currency &Meses, rt::Currency &NDias) const
{
    const QString limit = strDataAMD2.toString();
    // With either date empty, the three outputs are left untouched.
    if (strDataAMD1.isEmpty() || limit.isEmpty())
        return;
    const QString sep = globals().RegionalSepData;
    // Dates are compared as texts against the limit: the year, then the month and the day padded
    // to two digits, joined by the regional separator. The order is right only when the limit is
    // written the same way, with a four-digit year.
    auto comparable = [&sep](const QDate &d) {
        return QString::number(d.year()) + sep
            + QString::number(d.month()).rightJustified(2, QLatin1Char('0')) + sep
            + QString::number(d.day()).rightJustified(2, QLatin1Char('0'));
    };
    QDateTime d = readDate(strDataAMD1);
    // Whole units of each size in turn, each step from the date reached so far.
    auto count = [&](const QString &unit) {
        std::int64_t n = 0;
        for (;;) {
            const QDateTime next = dateAdd(unit, 1, d);
            if (comparable(next.date()) > limit)
                return rt::Currency::fromInt(n);
            d = next;
            ++n;
        }
    };
    const rt::Currency years = count(QStringLiteral("yyyy"));
    const rt::Currency months = count(QStringLiteral("m"));
    const rt::Currency days = count(QStringLiteral("d"));
    Anos = years;
    Meses = months;
    NDias = days;
}

// The first argument is ignored and only the year count is returned; with either date empty the
// years keep the default Currency value.
rt::Variant EDiv::DateDiffAnos(const QString &, const QString &DataIni,
                               const QString &DataFim) const
{
    rt::Currency anos, meses, dias;
    if (!DataIni.isEmpty() && !DataFim.isEmpty())
        DivideDiasMesesAnos(DataIni, rt::Variant(DataFim), anos, meses, dias);
    return rt::Variant(anos);
}

// Expects the 10-character yyyy-mm-dd form; other lengths give an empty text. Example:
// "2023-12-25" gives "25 de " + meses(12, true) + " de 2023".
QString EDiv::DataExtenso(const QString &DataAMD) const
{
    const QString t = rt::trim(DataAMD);
    if (t.size() != 10)
        return QString();
    const std::int16_t month = rt::Variant(rt::mid(t, 6, 2)).toInt16();
    return t.right(2) + QStringLiteral(" de ") + meses(month, true) + QStringLiteral(" de ")
        + t.left(4);
}

QString EDiv::meses(std::int16_t Index, bool Completo) const
{
    static const char *const kShortNames[] = {"Jan", "Fev", "Mar", "Abr", "Mai", "Jun",
                                              "Jul", "Ago", "Set", "Out", "Nov", "Dez"};
    // m_meses is read at indexes 1 to 12, while the short table starts at 0, hence Index - 1. An
    // index outside 1 to 12 yields a text with the number instead of throwing.
    if (Index < 1 || Index > 12)
        return QString::number(Index) + QStringLiteral(" - Não Definido");
    return Completo ? m_meses[Index] : QString::fromUtf8(kShortNames[Index - 1]);
}

QString EDiv::Dias(std::int16_t Index, bool Completo) const
{
    static const char *const kDayNames[][2] = {{"Domingo", "Dom"},      {"Segunda Feira", "Seg"},
                                               {"Terça Feira", "Ter"},  {"Quarta Feira", "Qua"},
                                               {"Quinta Feira", "Qui"}, {"Sexta Feira", "Sex"},
                                               {"Sábado", "Sáb"}};
    // Index 1 is Domingo, so the week runs from Sunday; out-of-range indexes yield a text with the
    // number, as in meses.
    if (Index < 1 || Index > 7)
        return QString::number(Index) + QStringLiteral(" - Não Defenido");
    return QString::fromUtf8(kDayNames[Index - 1][Completo ? 0 : 1]);
}

QString EDiv::MesesStr(std::int16_t Mes) const
{
    // Unlike meses, an index outside 1 to 12 throws ErrSubscript.
    if (Mes < 1 || Mes > 12)
        throw rt::Error(rt::ErrSubscript);
    return m_meses[Mes];
}

std::int32_t EDiv::DataToMinutes(const rt::Variant &mdata) const
{
    // Gives the minutes since midnight of the time part, so 14:35 gives 875. Strings are parsed by
    // readDate and throw if unreadable; other variants are converted directly.
    const QDateTime dt =
        mdata.type() == rt::Variant::Type::String ? readDate(mdata.toString()) : mdata.toDateTime();
    return dt.time().hour() * 60 + dt.time().minute();
}

} // namespace util
