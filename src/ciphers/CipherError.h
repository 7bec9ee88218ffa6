#pragma once

#include "runtime/ErrorNumbers.h"

#include <stdexcept>
#include <string>

namespace ciphers {

// An error a cipher class raises to its caller, with the runtime's number for it
// (the facade turns it into the program's error type). An empty text stands for the
// standard description of the number.
class CipherError : public std::runtime_error
{
public:
    CipherError(int number, const std::string &text)
        : std::runtime_error(text)
        , m_number(number)
    {
    }

    int number() const noexcept { return m_number; }

private:
    int m_number;
};

} // namespace ciphers
