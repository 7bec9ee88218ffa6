#pragma once

#include "runtime/RtError.h"

#include <QString>

// Constants of the data-access object model, with their stored and documented values.
namespace ado {

enum ObjectState : int { adStateClosed = 0, adStateOpen = 1 };

enum CursorType : int {
    adOpenUnspecified = -1,
    adOpenForwardOnly = 0,
    adOpenKeyset = 1,
    adOpenDynamic = 2,
    adOpenStatic = 3
};

enum LockType : int {
    adLockUnspecified = -1,
    adLockReadOnly = 1,
    adLockPessimistic = 2,
    adLockOptimistic = 3,
    adLockBatchOptimistic = 4
};

enum CommandType : int { adCmdUnspecified = -1, adCmdText = 1, adCmdStoredProc = 4 };

enum ExecuteOption : int { adOptionUnspecified = -1, adExecuteNoRecords = 128 };

enum ParameterDirection : int {
    adParamInput = 1,
    adParamOutput = 2,
    adParamInputOutput = 3,
    adParamReturnValue = 4
};

enum DataType : int {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBoolean = 11,
    adVariant = 12,
    adTinyInt = 16,
    adBigInt = 20,
    adNumeric = 131,
    adDBTimeStamp = 135,
    adChar = 129,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adBinary = 128,
    adVarBinary = 204,
    adLongVarBinary = 205
};

enum EditMode : int { adEditNone = 0, adEditInProgress = 1, adEditAdd = 2 };

// Error numbers the provider and the object model report.
enum ErrorNumber : int {
    ErrCommandFailed = -2147217900, // a statement the server rejects
    ErrLoginFailed = -2147217843, // a login the server refuses
    ErrUnspecified = -2147467259, // network failure, server not found, anything unnamed
    ErrNoTransaction = -2147168242,
    ErrRowNotLocated = -2147217864, // an update that finds its row no longer there
    ErrDiskFull = -2147024784, // the disk (or the user's quota) is full, as the system said
    ErrNotAllowedInContext = 3219,
    ErrNotUpdatable = 3251,
    ErrItemNotFound = 3265,
    ErrObjectOpen = 3705,
    ErrObjectClosed = 3704,
    ErrInvalidConnection = 3709,
    ErrNoCurrentRecord = rt::ErrNoCurrentRecord // the runtime keeps its number and its text
};

// Raises the refusal of a statement or step whose transaction an earlier failure ended or
// left part-undone: nothing of that transaction can be committed any more.
[[noreturn]] void raiseTransactionEnded();

// The provider's error for a server that cannot be reached or is not there.
rt::Error serverNotFound();

// Raises the object model's own error with its usual text.
[[noreturn]] void raise(int number);

inline bool isBinaryType(int type)
{
    return type == adBinary || type == adVarBinary || type == adLongVarBinary;
}

} // namespace ado
