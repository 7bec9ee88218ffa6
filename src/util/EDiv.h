#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace ado {
class Recordset;
}

// The program's general-purpose utility object. One instance lives in
// globals().GlobalEDiv from start-up to the end routine; its members are spread over
// topic files (EDiv_strings.cpp, EDiv_dates.cpp, ...).
class EDiv
{
public:
    EDiv();
    ~EDiv();
    EDiv(const EDiv &) = delete;
    EDiv &operator=(const EDiv &) = delete;

    // System helpers
    // Blocks until NSec second boundaries of rt::clock() have passed (NSec <= 0: returns
    // at once). Sleeps between its checks instead of spinning the processor.
    void Espera(std::int16_t NSec) const;

    // -- SQL statement text and ADO helpers (EDiv_sql.cpp) --
    // True only when the record set is at both its beginning and its end; a flag that
    // cannot be read (closed or missing record set) counts as false.
    bool IsVazio(ado::Recordset *rstRecordset) const;

private:
    // Month names, index 1 to 12 (index 0 unused).
    std::array<QString, 13> m_meses;
};
