#pragma once

namespace ado {
class Connection;
}

// Opens the main database as OpenDBConnection does, with the settings of the job in hand
// (CycleSettings::Current) and a 30-second timeout. On failure
// the error stays in UltimoErroNumero and UltimoErroTexto and a critical message shows the
// number, a carriage return and the text; the result is then false.
bool AbrirBaseDados(ado::Connection &conn);

// The same without the message, for steps that must go on quietly: a failure, a missing
// CSql object included, is only left in UltimoErroNumero and UltimoErroTexto.
bool AbrirBaseDadosSemAviso(ado::Connection &conn);

// Closes an open connection; a failure to close changes nothing for the caller.
void FecharBaseDados(ado::Connection &conn);
