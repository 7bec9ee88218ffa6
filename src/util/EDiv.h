#pragma once

#include <QString>
#include <array>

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

private:
    // Month names, index 1 to 12 (index 0 unused).
    std::array<QString, 13> m_meses;
};
