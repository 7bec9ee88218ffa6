#include "InsertReceivedFile.h"

#include "client/core/CycleText.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/Transaction.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "util/BoundCommand.h"

#include <QFile>

using namespace util;

namespace dravik {

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw rt::Error(rt::ErrFileNotFound, QStringLiteral("File not found: ") + path);
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw rt::Error(rt::ErrDeviceIO, f.errorString());
    // An empty file is an empty attachment, which a null array would store as NULL (none).
    if (bytes.isNull())
        bytes = QByteArray("", 0);
    return bytes;
}

void storeAttachment(ado::Connection &conn, std::int32_t row, int index, const QString &path,
                     const QString &name)
{
    const QString n = QString::number(index);
    const qint64 touched = BoundCommand::execute(
        conn,
        QStringLiteral("Update FicheirosRecebe Set Anexo") + n + QStringLiteral("=?, NomeFicheiro")
            + n + QStringLiteral("=? Where NumRegisto=?"),
        {rt::Variant::fromBytes(fileBytes(path)), name, rt::Variant(row)});
    // The attachment belongs to the row just inserted, and to no other: anything else is a
    // document stored without it, or another document changed.
    if (touched != 1)
        throw rt::Error(rt::ErrNoCurrentRecord,
                        QStringLiteral("O anexo %1 foi gravado em %2 registos, e não no registo "
                                       "%3.")
                            .arg(name, QString::number(touched), QString::number(row)));
}

// The number the insert gave its row, from the first result of the batch that has rows: a
// trigger's own counts may come before it.
std::int32_t insertedNumber(std::unique_ptr<ado::Recordset> rs)
{
    while (rs && rs->State() != ado::adStateOpen)
        rs = rs->NextRecordset();
    return !rs || rs->Eof() ? 0 : rs->Fields(QStringLiteral("NumRegisto")).Value().toInt32();
}

} // namespace

std::int32_t InsertReceivedFile(ado::Connection &conn, const ReceivedDocument &d)
{
    // The row and its attachments stand or fall together. The connection may serve the rest of
    // the cycle: whatever stops this document, nothing of it stays in an open transaction.
    ado::Transaction storing(conn);
    // The row's own number: SCOPE_IDENTITY, never @@Identity, which a trigger that inserts
    // elsewhere changes. It names this scope's insert only, so it is asked in the insert's
    // own batch: bound values make the batch a scope of its own on the server.
    const std::int32_t rowNumber = insertedNumber(BoundCommand::query(
        conn,
        QStringLiteral("Insert Into FicheirosRecebe (Emissor, Receptor, Data, NumDocumento, "
                       "Tipo, Conteudo, Recebida, RecebidaData, RecebidaNomeFicheiro, "
                       "Processada, Contribuinte, IntegracaoAutomatica, Modulo, "
                       "NomeFicheiro1, NomeFicheiro2) Values (?, ?, '', '', ?, ?, 'S', ?, ?, "
                       "'N', ?, ?, ?, '', ''); Select IsNull(SCOPE_IDENTITY(),0) as "
                       "NumRegisto"),
        {d.Emissor, d.Receptor, d.Tipo, d.Conteudo, CycleText::Hoje(), d.RecebidaNomeFicheiro,
         d.Contribuinte, d.IntegracaoAutomatica != 0 ? QStringLiteral("S") : QStringLiteral("N"),
         rt::Variant(d.Modulo)}));
    if (rowNumber == 0)
        throw rt::Error(rt::ErrNoCurrentRecord, QStringLiteral("No row was inserted."));

    if (!d.Anexo1Caminho.isEmpty())
        storeAttachment(conn, rowNumber, 1, d.Anexo1Caminho, d.NomeFicheiro1);
    if (!d.Anexo2Caminho.isEmpty())
        storeAttachment(conn, rowNumber, 2, d.Anexo2Caminho, d.NomeFicheiro2);

    storing.commit();
    return rowNumber;
}

} // namespace dravik
