#pragma once

namespace ado {
class Connection;
}

// Opens the main database with the program-wide settings (OpenDBConnection). On failure
// the error stays in UltimoErroNumero and UltimoErroTexto and a critical message shows the
// number, a carriage return and the text; the result is then false.
bool AbrirBaseDados(ado::Connection &conn);
