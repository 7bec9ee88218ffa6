#include "CellFormat.h"

CellText formatCell(std::int32_t type, int decimalPlaces, const QString &defValuesList,
                    const rt::Variant &value)
{
    Q_UNUSED(decimalPlaces);
    Q_UNUSED(defValuesList);
    CellText cell;
    if (isTextType(type)) {
        cell.display = value.toString();
        cell.written = true;
    }
    return cell;
}

rt::Currency displayToCurrency(const QString &display)
{
    return rt::Variant(display).toCurrency();
}
