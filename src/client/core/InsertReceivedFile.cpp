/*
 * Stores one received document as a new FicheirosRecebe row, on a connection the caller holds or
 * on a site connection opened for the call. The insert binds every value, the row's number is read
 * back with @@Identity, and each attachment file is read and written into that row's Anexo1 or
 * Anexo2 column by that number. Everything runs in one transaction, committed only at the end. An
 * rt::Error rolls back and yields 0; any other exception rolls back and is thrown on.
 */
#include "InsertReceivedFile.h"

#include "BoundSql.h"
#include "CycleText.h"
#include "SiteConnection.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "util/ProgramGlobals.h"

#include <QFile>

namespace {

// Reads the whole file into memory. A file that cannot be opened raises ErrFileNotFound with its
// path in the text; a read that fails partway raises ErrDeviceIO with the device's own text.
QByteArray conteudoDoFicheiro(const QString &caminho)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        throw rt::Error(rt::ErrFileNotFound, QStringLiteral("File not found: ") + caminho);
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw rt::Error(rt::ErrDeviceIO, f.errorString());
    // An empty file is an empty attachment, which a null array would store as NULL (none).
    if (bytes.isNull())
        bytes = QByteArray("", 0);
    return bytes;
}

// The index only picks the column pair by name. For example, 2 gives "Update FicheirosRecebe Set
// Anexo2=?, NomeFicheiro2=? Where NumRegisto=?", and the bytes, name and number stay bound values.
void gravarAnexo(ado::Connection &conn, std::int32_t numero, int indice, const QString &caminho,
                 const QString &nome)
{
    const QString n = QString::number(indice);
    BoundSql::Execute(
        conn,
        QStringLiteral("Update FicheirosRecebe Set Anexo") + n + QStringLiteral("=?, NomeFicheiro")
            + n + QStringLiteral("=? Where NumRegisto=?"),
        {rt::Variant::fromBytes(conteudoDoFicheiro(caminho)), nome, rt::Variant(numero)});
}

} // namespace

std::int32_t InsertReceivedFile(const QString &Emissor, const QString &Receptor, const QString &,
                                const QString &, const QString &Tipo, const QString &Conteudo,
                                const QString &RecebidaNomeFicheiro, const QString &Contribuinte,
                                std::int16_t IntegracaoAutomatica, std::int32_t Modulo,
                                const QString &Anexo1Caminho, const QString &Anexo2Caminho,
                                const QString &NomeFicheiro1, const QString &NomeFicheiro2)
{
    // A site database that cannot be opened shows its own message here, and 0 is returned without
    // touching any table.
    const SiteConnection site(SiteConnection::OnFailure::Show);
    if (!site.isOpen())
        return 0;
    return InsertReceivedFile(*site, Emissor, Receptor, Tipo, Conteudo, RecebidaNomeFicheiro,
                              Contribuinte, IntegracaoAutomatica, Modulo, Anexo1Caminho,
                              Anexo2Caminho, NomeFicheiro1, NomeFicheiro2);
}

std::int32_t InsertReceivedFile(ado::Connection &conn, const QString &Emissor,
                                const QString &Receptor, const QString &Tipo,
                                const QString &Conteudo, const QString &RecebidaNomeFicheiro,
                                const QString &Contribuinte, std::int16_t IntegracaoAutomatica,
                                std::int32_t Modulo, const QString &Anexo1Caminho,
                                const QString &Anexo2Caminho, const QString &NomeFicheiro1,
                                const QString &NomeFicheiro2)
{
    // Stays 0 until the commit succeeds, so every path that fails returns 0.
    std::int32_t guardado = 0;
    bool emTransaccao = false;
    // Rolls back only a transaction this call began. A failing rollback is swallowed, so the first
    // failure is the one that stands.
    const auto desfazer = [&] {
        if (!emTransaccao)
            return;
        try {
            conn.RollbackTrans();
        } catch (const rt::Error &) {
        }
    };
    try {
        conn.BeginTrans();
        emTransaccao = true;
        // Recebida is 'S' and Processada is 'N'. RecebidaData is today's date text from
        // CycleText::Hoje(). Any nonzero IntegracaoAutomatica is stored as 'S'.
        BoundSql::Execute(
            conn,
            QStringLiteral("Insert Into FicheirosRecebe (Emissor, Receptor, Data, NumDocumento, "
                           "Tipo, Conteudo, Recebida, RecebidaData, RecebidaNomeFicheiro, "
                           "Processada, Contribuinte, IntegracaoAutomatica, Modulo, "
                           "NomeFicheiro1, NomeFicheiro2) Values (?, ?, '', '', ?, ?, 'S', ?, ?, "
                           "'N', ?, ?, ?, '', '')"),
            {Emissor, Receptor, Tipo, Conteudo, CycleText::Hoje(), RecebidaNomeFicheiro,
             Contribuinte, IntegracaoAutomatica != 0 ? QStringLiteral("S") : QStringLiteral("N"),
             rt::Variant(Modulo)});

        ado::Recordset rs;
        // The row's number is read on the same connection, inside the transaction. An empty result
        // or a NULL identity both give 0, and 0 throws, so nothing is committed without a row to
        // attach to.
        rs.Open(QStringLiteral("Select  IsNull(@@Identity,0) as NumRegisto"), conn);
        const std::int32_t numero =
            rs.Eof() ? 0 : rs.Fields(QStringLiteral("NumRegisto")).Value().toInt32();
        rs.Close();
        if (numero == 0)
            throw rt::Error(rt::ErrNoCurrentRecord, QStringLiteral("No row was inserted."));

        // An empty path means no attachment, and that slot's NomeFicheiro column keeps the empty
        // text from the insert.
        if (!Anexo1Caminho.isEmpty())
            gravarAnexo(conn, numero, 1, Anexo1Caminho, NomeFicheiro1);
        if (!Anexo2Caminho.isEmpty())
            gravarAnexo(conn, numero, 2, Anexo2Caminho, NomeFicheiro2);

        // The commit comes after both attachments. A missing or unreadable attachment file undoes
        // the row as well.
        conn.CommitTrans();
        guardado = numero;
    } catch (const rt::Error &) {
        desfazer();
    } catch (...) {
        // The connection may serve the rest of the cycle: nothing of this document may stay
        // in an open transaction, whatever stopped it.
        desfazer();
        throw;
    }
    return guardado;
}
