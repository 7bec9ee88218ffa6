#pragma once

#include <QString>

namespace dravik {

// Why the site database or a transfer package failed, in Portuguese, for the log line under the
// system's own ("-2147217900 - disk I/O error", "321 - File not found: ….txt"): the drivers and
// the package code speak English or name no cause, and an operator must know whether to free
// disk room, close another program, check a password or ask the sender again.
namespace ErrorCause {

// The cause told by the number and the text the data layer (SQLite, SQL Server through ODBC,
// the data layer's own refusals) or the package code (zip, ciphers, work files) raised; empty
// when they name no cause known here. shortOfRoom: a folder the program writes in is short of
// room now, which makes a bare "disk I/O error" or a failed write a full disk.
QString Of(int number, const QString &description, bool shortOfRoom);

} // namespace ErrorCause

} // namespace dravik
