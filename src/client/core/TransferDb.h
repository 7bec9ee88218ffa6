#pragma once

#include <QString>

// What the transfer steps share: their failure lines and the date texts they write.
namespace TransferDb {

// The cycles' line for a database that cannot be opened: "Conecção: " number " - " text.
void LogOpenFailure();

// The current date and time as text in the regional form, for failure texts.
QString Agora();
// The current date as the date text the tables keep (EDiv.pData of today).
QString Hoje();

// The old run-time error line: number, " - ", description, in red.
void LogError(int number, const QString &description);

} // namespace TransferDb
