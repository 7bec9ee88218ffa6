#include "CellFormat.h"

#include "util/EDiv.h"
#include "util/ModDiversos.h"
#include "util/ProgramGlobals.h"

namespace {

const EDiv &ediv()
{
    if (const EDiv *const e = globals().GlobalEDiv.get())
        return *e;
    static const EDiv standIn; // before start-up has created the program's one
    return standIn;
}

} // namespace

CellText formatCell(std::int32_t type, int decimalPlaces, const QString &defValuesList,
                    const rt::Variant &value)
{
    CellText cell;
    cell.written = type >= 0 && type <= 5;
    switch (type) {
    case 0:
    case 2:
        cell.display = value.toString();
        break;
    case 1: {
        // Both conversions come first: a value that is no amount changes nothing.
        const rt::Currency amount = value.toCurrency();
        const rt::Currency keyAmount = rt::Variant(value.toString()).toCurrency();
        cell.display = ediv().FDNum(amount, std::int16_t(decimalPlaces));
        cell.sortKey = ediv().Zerar(
            ediv().FDNum(keyAmount, 4, 0, 0, QStringLiteral("SSM"), QStringLiteral(".")), 20);
        break;
    }
    case 3:
        cell.display = ediv().GData(value.toString());
        cell.sortKey = value.toString();
        break;
    case 4:
        cell.sortKey = value.toString();
        cell.display =
            cell.sortKey.isEmpty() ? QString() : ediv().eselChave(cell.sortKey, defValuesList);
        break;
    case 5:
        cell.sortKey = value.toString();
        cell.display = FormatLocalTime(cell.sortKey).toString();
        break;
    default:
        break;
    }
    return cell;
}

rt::Currency displayToCurrency(const QString &display)
{
    return StringToCurrency(display);
}
