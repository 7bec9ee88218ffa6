#pragma once

#include <QString>
#include <cstdint>

namespace ado {
class Connection;
}

namespace dravik {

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
// read from their files, in one unit of work on a connection the caller holds open (and which
// it leaves open): the row with all its attachments, or nothing. Returns the new row's
// NumRegisto; a failure raises its error, the driver's text included, after undoing what was
// written, so that the caller can say why. Every value is bound to the statement. Data and
// NumDocumento are stored empty, as the inbox has always had them. The inbox writer
// (InboxWriter) is its one caller in the program.
std::int32_t InsertReceivedFile(ado::Connection &conn, const ReceivedDocument &document);

} // namespace dravik
