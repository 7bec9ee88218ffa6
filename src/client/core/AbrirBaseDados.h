#pragma once

#include <QString>
#include <cstdint>

namespace ado {
class Connection;
}

namespace dravik {

struct CycleSettings;

// Opens the main database as OpenDBConnection does, with a job's settings and a 30-second
// timeout, and without a message, for steps that must go on quietly: a failure, a missing
// CSql object included, is only left in errorNumber and errorText.
bool AbrirBaseDadosSemAviso(ado::Connection &conn, const CycleSettings &settings,
                            std::int32_t &errorNumber, QString &errorText);

// Closes an open connection; a failure to close changes nothing for the caller.
void FecharBaseDados(ado::Connection &conn);

} // namespace dravik
