#pragma once

#include <QString>

namespace ado {
class Connection;
}

// What the transfer steps share around their own database connection.
namespace TransferDb {

// Opens the main database quietly (OpenDBConnection); on failure the error is left in
// UltimoErroNumero and UltimoErroTexto.
bool Open(ado::Connection &conn);
// The cycles' line for a database that cannot be opened: "Conecção: " number " - " text.
void LogOpenFailure();
// Closes an open connection; a failure to close changes nothing for the caller.
void Close(ado::Connection &conn);

// The current date and time as text in the regional form, for failure texts.
QString Agora();
// The current date as the date text the tables keep (EDiv.pData of today).
QString Hoje();

// The old run-time error line: number, " - ", description, in red.
void LogError(int number, const QString &description);

} // namespace TransferDb
