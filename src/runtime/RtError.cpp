/*
 * Builds the runtime's error values, each carrying a number and a description. The description
 * also goes to std::runtime_error, so what() returns it as a standard string. Callers that give
 * only a number get the fixed English text that standardDescription picks for it.
 */
#include "RtError.h"

namespace rt {

// The description is kept twice: as the QString for description(), and converted with toStdString
// for what().
Error::Error(int number, const QString &description)
    : std::runtime_error(description.toStdString())
    , m_number(number)
    , m_description(description)
{
}

// Delegates, so both what() and description() hold the standard text for the number.
Error::Error(int number)
    : Error(number, standardDescription(number))
{
}

QString Error::standardDescription(int number)
{
    switch (number) {
    case ErrInvalidCall:
        return QStringLiteral("Invalid procedure call or argument");
    case ErrOverflow:
        return QStringLiteral("Overflow");
    case ErrOutOfMemory:
        return QStringLiteral("Out of memory");
    case ErrSubscript:
        return QStringLiteral("Subscript out of range");
    case ErrDivisionByZero:
        return QStringLiteral("Division by zero");
    case ErrTypeMismatch:
        return QStringLiteral("Type mismatch");
    case ErrBadFileName:
        return QStringLiteral("Bad file name or number");
    case ErrFileNotFound:
        return QStringLiteral("File not found");
    case ErrFileAlreadyOpen:
        return QStringLiteral("File already open");
    case ErrDeviceIO:
        return QStringLiteral("Device I/O error");
    case ErrPathFileAccess:
        return QStringLiteral("Path/File access error");
    case ErrPathNotFound:
        return QStringLiteral("Path not found");
    case ErrObjectNotSet:
        return QStringLiteral("Object variable or With block variable not set");
    case ErrInvalidPropertyValue:
        return QStringLiteral("Invalid property value");
    case ErrObjectRequired:
        return QStringLiteral("Object required");
    case ErrNoSuchMember:
        return QStringLiteral("Object doesn't support this property or method");
    case ErrKeyInUse:
        return QStringLiteral("This key is already associated with an element of this "
                              "collection");
    case ErrPrinter:
        return QStringLiteral("Printer error");
    case ErrInvalidUseOfNull:
        return QStringLiteral("Invalid use of Null");
    case ErrNoCurrentRecord:
        return QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                              "Requested operation requires a current record.");
    // Any number without its own case gets this generic text, so an unknown number still yields a
    // description.
    default:
        return QStringLiteral("Application-defined or object-defined error");
    }
}

} // namespace rt
