#include "EDiv.h"

EDiv::EDiv()
{
    static const char *const names[] = {"Janeiro",  "Fevereiro", "Março",    "Abril",
                                        "Maio",     "Junho",     "Julho",    "Agosto",
                                        "Setembro", "Outubro",   "Novembro", "Dezembro"};
    for (int i = 0; i < 12; ++i)
        m_meses[i + 1] = QString::fromUtf8(names[i]);
}

EDiv::~EDiv() = default;
