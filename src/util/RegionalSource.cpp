#include "RegionalSource.h"

#include <QLocale>
#include <atomic>

namespace util {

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

// Digit grouping as a grouping text ("3;0" groups of three throughout, "3;2;0" a group of
// three then groups of two, "0" none), read from how the locale writes a long number: the
// grouping and the separator then come from the same place.
QString digitGrouping(const QLocale &locale)
{
    const QString separator = locale.groupSeparator();
    const QString written = locale.toString(qlonglong(123456789012));
    if (separator.isEmpty() || !written.contains(separator))
        return QStringLiteral("0");
    const QStringList groups = written.split(separator);
    // Whole groups from the right; the leftmost may be short, and repeats of the last size
    // are what the final 0 stands for.
    QList<qsizetype> sizes;
    for (qsizetype i = groups.size() - 1; i >= 1; --i)
        sizes.append(groups.at(i).size());
    while (sizes.size() >= 2 && sizes.last() == sizes.at(sizes.size() - 2))
        sizes.removeLast();
    QStringList parts;
    for (const qsizetype size : sizes)
        parts.append(QString::number(size));
    return parts.join(QLatin1Char(';')) + QStringLiteral(";0");
}

class SystemRegionalSource final : public RegionalSource
{
public:
    rt::Variant value(std::int32_t setting) const override
    {
        return RegionalSource::valueOf(QLocale::system(), setting);
    }
};

std::atomic<RegionalSource *> &installed()
{
    static std::atomic<RegionalSource *> source {nullptr};
    return source;
}

} // namespace

rt::Variant RegionalSource::valueOf(const QLocale &locale, std::int32_t setting)
{
    switch (setting) {
    case LocaleSepDecimal:
        return locale.decimalPoint();
    case LocaleSepMilhares:
        return locale.groupSeparator();
    case LocaleAgrupamento:
        return digitGrouping(locale);
    case LocaleSepData:
        return separatorOf(locale.dateFormat(QLocale::ShortFormat), QStringLiteral("dMy"));
    case LocaleSepHora:
        return separatorOf(locale.timeFormat(QLocale::ShortFormat), QStringLiteral("hHmsaApPt "));
    case LocaleFormatoData:
        return locale.dateFormat(QLocale::ShortFormat);
    default:
        return rt::Variant();
    }
}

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

} // namespace util
