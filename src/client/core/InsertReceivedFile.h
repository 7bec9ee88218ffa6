#pragma once

#include <QString>
#include <cstdint>

namespace ado {
class Connection;
}

// Stores one received document as a new row of FicheirosRecebe, with up to two attachments
// read from their files, in one transaction: the row with all its attachments or nothing.
// Returns the new row's NumRegisto, or 0 on failure. Every value is bound to the statement.
// A database that cannot be opened shows a critical message; other failures show nothing.
// Data and NumDocumento are accepted and stored empty, as the inbox has always had them.
std::int32_t InsertReceivedFile(const QString &Emissor, const QString &Receptor,
                                const QString &Data, const QString &NumDocumento,
                                const QString &Tipo, const QString &Conteudo,
                                const QString &RecebidaNomeFicheiro, const QString &Contribuinte,
                                std::int16_t IntegracaoAutomatica, std::int32_t Modulo,
                                const QString &Anexo1Caminho, const QString &Anexo2Caminho,
                                const QString &NomeFicheiro1, const QString &NomeFicheiro2);

// The same on a connection the caller holds open (a cycle's own); it is left open.
std::int32_t InsertReceivedFile(ado::Connection &conn, const QString &Emissor,
                                const QString &Receptor, const QString &Tipo,
                                const QString &Conteudo, const QString &RecebidaNomeFicheiro,
                                const QString &Contribuinte, std::int16_t IntegracaoAutomatica,
                                std::int32_t Modulo, const QString &Anexo1Caminho,
                                const QString &Anexo2Caminho, const QString &NomeFicheiro1,
                                const QString &NomeFicheiro2);
