#pragma once

#include <QString>
#include <stdexcept>

namespace rt {

// Error numbers of the old runtime that callers and messages rely on.
enum ErrorNumber : int {
    ErrInvalidCall = 5,
    ErrOverflow = 6,
    ErrOutOfMemory = 7,
    ErrSubscript = 9,
    ErrDivisionByZero = 11,
    ErrTypeMismatch = 13,
    ErrFileNotFound = 53,
    ErrFileAlreadyOpen = 55,
    ErrDeviceIO = 57,
    ErrPathNotFound = 76,
    ErrObjectNotSet = 91,
    ErrObjectRequired = 424,
    ErrInvalidUseOfNull = 94,
    ErrNoCurrentRecord = 3021, // ADO: "Either BOF or EOF is True…"
};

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
