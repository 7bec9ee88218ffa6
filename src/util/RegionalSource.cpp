#include "RegionalSource.h"

#include <QLocale>
#include <atomic>
#include <climits>
#include <langinfo.h>
#include <locale.h>

namespace {

// The first character of a picture that is not one of its letters: its separator.
QString separatorOf(const QString &picture, const QString &letters)
{
    for (const QChar c : picture) {
        if (!letters.contains(c) && c != QLatin1Char('\''))
            return QString(c);
    }
    return QString();
}

// Digit grouping in the old form ("3;0" groups of three throughout, "0" none), from the C
// library, since Qt does not tell it. The program's locale is not touched.
QString digitGrouping()
{
    const locale_t loc = newlocale(LC_NUMERIC_MASK, "", locale_t(nullptr));
    if (loc == locale_t(nullptr))
        return QStringLiteral("3;0");
    const QByteArray grouping(nl_langinfo_l(GROUPING, loc));
    freelocale(loc);
    QStringList sizes;
    for (const char size : grouping) {
        if (size <= 0 || size == CHAR_MAX)
            return sizes.isEmpty() ? QStringLiteral("0") : sizes.join(QLatin1Char(';'));
        sizes.append(QString::number(int(size)));
    }
    if (sizes.isEmpty())
        return QStringLiteral("0");
    return sizes.join(QLatin1Char(';')) + QStringLiteral(";0");
}

class SystemRegionalSource final : public RegionalSource
{
public:
    rt::Variant value(std::int32_t setting) const override
    {
        const QLocale locale = QLocale::system();
        switch (setting) {
        case LocaleSepDecimal:
            return locale.decimalPoint();
        case LocaleSepMilhares:
            return locale.groupSeparator();
        case LocaleAgrupamento:
            return digitGrouping();
        case LocaleSepData:
            return separatorOf(locale.dateFormat(QLocale::ShortFormat), QStringLiteral("dMy"));
        case LocaleSepHora:
            return separatorOf(locale.timeFormat(QLocale::ShortFormat),
                               QStringLiteral("hHmsaApPt "));
        case LocaleFormatoData:
            return locale.dateFormat(QLocale::ShortFormat);
        default:
            return rt::Variant();
        }
    }
};

std::atomic<RegionalSource *> &installed()
{
    static std::atomic<RegionalSource *> source {nullptr};
    return source;
}

} // namespace

RegionalSource &regionalSource()
{
    static SystemRegionalSource system;
    RegionalSource *s = installed().load();
    return s ? *s : system;
}

void setRegionalSource(RegionalSource *source)
{
    installed() = source;
}
