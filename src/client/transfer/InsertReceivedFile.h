#pragma once

#include <QString>
#include <cstdint>

namespace ado {
class Connection;
}

namespace dravik {

class CycleContext;

// One received document as the inbox keeps it; the attachments are read from their files.
// Filled by the fields' names; those left out are empty.
struct ReceivedDocument
{
    QString Emissor {};
    QString Receptor {};
    QString Tipo {};
    QString Conteudo {};
    QString RecebidaNomeFicheiro {};
    QString Contribuinte {};
    std::int16_t IntegracaoAutomatica = 0; // non-zero: stored as "S"
    std::int32_t Modulo = 0;
    QString Anexo1Caminho {}; // empty: no first attachment
    QString Anexo2Caminho {};
    QString NomeFicheiro1 {};
    QString NomeFicheiro2 {};
};

// Stores one received document as a new row of FicheirosRecebe, with up to two attachments
// read from their files, in one transaction: the row with all its attachments or nothing.
// Returns the new row's NumRegisto, or 0 on failure. Every value is bound to the statement.
// A database that cannot be opened shows a critical message; other failures show nothing.
// Data and NumDocumento are stored empty, as the inbox has always had them.
std::int32_t InsertReceivedFile(CycleContext &context, const ReceivedDocument &document);

// The same on a connection the caller holds open; it is left open.
std::int32_t InsertReceivedFile(ado::Connection &conn, const ReceivedDocument &document);

} // namespace dravik
