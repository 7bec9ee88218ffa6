/*
 * Builds the rt::Error values of the data-access layer. raise throws the object model's error for
 * a number with its usual text, serverNotFound returns the provider's error for an unreachable
 * server for callers to throw, and raiseTransactionEnded throws the refusal used once a
 * transaction is lost.
 */
#include "AdoTypes.h"

namespace ado {

void raise(int number)
{
    switch (number) {
    case ErrNotUpdatable:
        throw rt::Error(number,
                        QStringLiteral("Current Recordset does not support updating. This "
                                       "may be a limitation of the provider, or of the "
                                       "selected locktype."));
    case ErrItemNotFound:
        throw rt::Error(number,
                        QStringLiteral("Item cannot be found in the collection "
                                       "corresponding to the requested name or ordinal."));
    case ErrObjectOpen:
        throw rt::Error(number,
                        QStringLiteral("Operation is not allowed when the object is open."));
    case ErrObjectClosed:
        throw rt::Error(number,
                        QStringLiteral("Operation is not allowed when the object is closed."));
    case ErrInvalidConnection:
        throw rt::Error(number,
                        QStringLiteral("The connection cannot be used to perform this "
                                       "operation. It is either closed or invalid in this "
                                       "context."));
    case ErrNotAllowedInContext:
        throw rt::Error(number, QStringLiteral("Operation is not allowed in this context."));
    case ErrNoTransaction:
        throw rt::Error(number, QStringLiteral("No transaction is active."));
    // Any other number is thrown with the number alone and no text from here, for example a
    // provider number such as ErrCommandFailed.
    default:
        throw rt::Error(number);
    }
}

rt::Error serverNotFound()
{
    // This is returned, not thrown, so a caller writes "throw serverNotFound()" where it needs it,
    // as Open and target do.
    return rt::Error(ErrUnspecified,
                     QStringLiteral("[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not "
                                    "exist or access denied."));
}

void raiseTransactionEnded()
{
    // It carries the catch-all number ErrUnspecified, so it is recognised by its text rather than
    // by a number of its own.
    throw rt::Error(ErrUnspecified,
                    QStringLiteral("The transaction was ended by an earlier failure; nothing of "
                                   "it was committed."));
}

} // namespace ado
