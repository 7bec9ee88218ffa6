#pragma once

#include <QString>
#include <cstdint>

namespace ado {
class Connection;
}

namespace dravik {

struct CycleSettings;

// Opens the main database as OpenDBConnection does, with the program-wide settings and a
// 30-second timeout (the window's thread). On failure the error stays in UltimoErroNumero
// and UltimoErroTexto and a critical message shows the number, a carriage return and the
// text; the result is then false.
bool AbrirBaseDados(ado::Connection &conn);

// The same with a job's settings and without the message, for steps that must go on
// quietly: a failure, a missing CSql object included, is only left in errorNumber and
// errorText.
bool AbrirBaseDadosSemAviso(ado::Connection &conn, const CycleSettings &settings,
                            std::int32_t &errorNumber, QString &errorText);

// Closes an open connection; a failure to close changes nothing for the caller.
void FecharBaseDados(ado::Connection &conn);

} // namespace dravik
