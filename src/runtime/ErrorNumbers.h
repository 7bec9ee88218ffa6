#pragma once

namespace rt {

// Error numbers of the runtime that callers and messages rely on. No Qt here: the cipher
// classes, which work on bytes alone, raise these numbers too.
enum ErrorNumber : int {
    ErrInvalidCall = 5,
    ErrOverflow = 6,
    ErrOutOfMemory = 7,
    ErrSubscript = 9,
    ErrDivisionByZero = 11,
    ErrTypeMismatch = 13,
    ErrBadFileName = 52,
    ErrFileNotFound = 53,
    ErrFileAlreadyOpen = 55,
    ErrDeviceIO = 57,
    ErrPathFileAccess = 75,
    ErrPathNotFound = 76,
    ErrObjectNotSet = 91,
    ErrInvalidFileFormat = 321,
    ErrInvalidUseOfNull = 94,
    ErrInvalidPropertyValue = 380,
    ErrObjectRequired = 424,
    ErrNoSuchMember = 438,
    ErrKeyInUse = 457,
    ErrPrinter = 482,
    ErrNoCurrentRecord = 3021, // ADO: "Either BOF or EOF is True…"
};

} // namespace rt
