#pragma once

#include <QString>

namespace dravik {

// Document types that the transfer cycles treat specially; every other type is an ordinary
// business document, passed on unchanged.
namespace TransferTipo {

// Request on the system channel: its number is the taxpayer number and three random digits.
inline const QString Pedido = QStringLiteral("9000");
// Reply to a request: carries the request's number.
inline const QString Resposta = QStringLiteral("9001");
// Update notice: stored like any document, and raises the update flag.
inline const QString Actualizacao = QStringLiteral("9900");
// Delivery receipt: not stored; gives the delivery date and time of the sent document.
inline const QString Recibo = QStringLiteral("9902");
// Local notice of a package too large to send; never transferred.
inline const QString FicheiroGrande = QStringLiteral("4900");
// The system code in Emissor, Receptor or the header's first field.
inline const QString CodigoSistema = QStringLiteral("0000");

// Received documents are checked for duplicates only when their type is not a system type.
inline bool IsSystemType(const QString &tipo)
{
    return tipo.startsWith(u'9');
}

} // namespace TransferTipo

} // namespace dravik
