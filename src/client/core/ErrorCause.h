#pragma once

#include <QString>
#include <optional>

namespace dravik {

// Why the site database or a transfer package failed, in Portuguese, for the log line under the
// system's own ("-2147217900 - disk I/O error", "321 - File not found: ….txt"): the drivers and
// the package code speak English or name no cause, and an operator must know whether to free
// disk room, close another program, check a password or ask the sender again.
namespace ErrorCause {

// A folder the program writes in that is short of room now, and the bytes left in it.
struct ShortOfRoom
{
    QString folder;
    qint64 bytesLeft = 0;
};

// The cause told by the number and the text the data layer (SQLite, SQL Server through ODBC,
// the data layer's own refusals) or the package code (zip, ciphers, work files) raised; empty
// when they name no cause known here. Only an error of room (the data layer's ErrDiskFull, which
// it gives a failure the system's error number calls one, SQLite's full disk, the system's "No
// space left on device", the server's own) is a want of room: a read or write that failed
// otherwise says so, and, while a folder is short of room, how much room that folder has left,
// as a fact beside it.
QString Of(int number, const QString &description,
           const std::optional<ShortOfRoom> &shortOfRoom = std::nullopt);

} // namespace ErrorCause

} // namespace dravik
