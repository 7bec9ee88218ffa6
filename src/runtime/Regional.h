#pragma once

#include <QString>

namespace rt {

// The regional values the runtime's own conversions read (text to number, number and
// date to text). The program's regional check fills them once at start-up; until then
// they hold neutral defaults. Read from any thread, written before threads start.
struct Regional
{
    QString decimalSeparator = QStringLiteral(".");
    QString thousandsSeparator = QStringLiteral(",");
    QString dateSeparator = QStringLiteral("-");
    QString shortDateFormat = QStringLiteral("dd-MM-yyyy");
    QString timeSeparator = QStringLiteral(":");
};

const Regional &regional();
void setRegional(const Regional &values);

} // namespace rt
