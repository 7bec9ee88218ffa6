#pragma once

#include <QString>
#include <cstdint>

namespace ado {
class Connection;
}

namespace database {

// Opens the main database quietly with the program-wide settings and a 30-second
// timeout; on failure the error number and text are left in the two arguments (callers
// pass UltimoErroNumero and UltimoErroTexto) and nothing is shown.
bool OpenDBConnection(ado::Connection &connection, std::int32_t &errorNumber, QString &errorText);

} // namespace database
