#pragma once

#include "ErrorNumbers.h"

#include <QString>
#include <stdexcept>

namespace rt {

// The one error type of the program: a number and a description, as the old
// platform's Err object carried them.
class Error : public std::runtime_error
{
public:
    Error(int number, const QString &description);
    explicit Error(int number); // standard description for the known numbers

    int number() const noexcept { return m_number; }
    const QString &description() const noexcept { return m_description; }

    static QString standardDescription(int number);

private:
    int m_number;
    QString m_description;
};

} // namespace rt
