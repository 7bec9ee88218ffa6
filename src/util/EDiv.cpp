/*
 * Builds the month-name table. The twelve names fill m_meses at indexes 1 to 12 in calendar order,
 * and index 0 stays empty.
 */
#include "EDiv.h"

namespace util {

EDiv::EDiv()
{
    static const char *const kMonthNames[] = {"Janeiro",  "Fevereiro", "Março",    "Abril",
                                              "Maio",     "Junho",     "Julho",    "Agosto",
                                              "Setembro", "Outubro",   "Novembro", "Dezembro"};
    for (int i = 0; i < 12; ++i)
        m_meses[i + 1] = QString::fromUtf8(kMonthNames[i]);
}

EDiv::~EDiv() = default;

} // namespace util
