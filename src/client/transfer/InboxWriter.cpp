#include "InboxWriter.h"

#include "InsertReceivedFile.h"
#include "TransferLimits.h"
#include "ciphers/clsEncripta.h"
#include "client/core/CycleText.h"
#include "client/core/TransferFileName.h"
#include "client/core/TransferTipo.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/Transaction.h"
#include "runtime/RtError.h"
#include "util/BoundCommand.h"

#include <QFile>

using namespace util;

using namespace ciphers;

namespace dravik {

InboxWriter::InboxWriter() = default;

InboxWriter::~InboxWriter() = default;

bool InboxWriter::store(ado::Connection &conn, const OpenedDocument &document, const QString &name,
                        const QString &contribuinte, clsEncripta &cipher, const QString &networkKey)
{
    bool notice = false;
    m_failureCause.clear();
    try {
        if (!m_group) {
            m_group = std::make_unique<ado::Transaction>(conn);
            m_firstStored.start();
        }
        // The document's writes stand or fall together.
        ado::Transaction storing(conn);
        if (!write(conn, document, name, contribuinte, cipher, networkKey, &notice))
            return false;
        storing.commit();
    } catch (const std::exception &e) {
        CycleText::LogError(e);
        m_failureCause = CycleText::CauseOf(e);
        return false;
    }
    m_updateNotice = m_updateNotice || notice;
    m_names.append(name);
    return true;
}

bool InboxWriter::groupDue() const
{
    return m_group
        && (m_names.size() >= TransferLimits::kMarkGroup
            || m_firstStored.elapsed() >= TransferLimits::kMarkDelayMs);
}

InboxWriter::Committed InboxWriter::commit()
{
    Committed done;
    if (!m_group)
        return done;
    const std::unique_ptr<ado::Transaction> group = std::move(m_group);
    done.names = std::exchange(m_names, {});
    done.updateNotice = std::exchange(m_updateNotice, false);
    try {
        // Succeeds only when the transaction that holds every document of the group commits:
        // one that a failure ended under it (a deadlock, a lost connection) fails here.
        group->commit();
    } catch (const std::exception &) {
        done.failure = std::current_exception();
    }
    return done;
}

bool InboxWriter::storeNotice(ado::Connection &conn, const ReceivedDocument &notice)
{
    try {
        ado::Transaction storing(conn);
        InsertReceivedFile(conn, notice);
        storing.commit();
        return true;
    } catch (const std::exception &e) {
        CycleText::LogError(e);
        return false;
    }
}

bool InboxWriter::write(ado::Connection &conn, const OpenedDocument &document, const QString &name,
                        const QString &contribuinte, clsEncripta &cipher, const QString &networkKey,
                        bool *updateNotice)
{
    const TransferFileName fileName(name);
    if (fileName.Tipo() == TransferTipo::Recibo) {
        applyReceipt(conn, fileName, document.text);
        return true;
    }
    switch (storeDocument(conn, document, fileName, contribuinte, cipher, networkKey)) {
    case Stored::Failed:
        return false;
    case Stored::Before:
        return true;
    case Stored::Now:
        break;
    }
    // Only a notice that is safely stored may start the updater: the flag rises once its
    // commit has returned.
    *updateNotice = fileName.Tipo() == TransferTipo::Actualizacao;
    if (fileName.Tipo() == TransferTipo::Resposta)
        markRequestAnswered(conn, fileName);
    return true;
}

void InboxWriter::applyReceipt(ado::Connection &conn, const TransferFileName &fileName,
                               const QString &text)
{
    // The receipt's sender received the document: sender and receiver swap.
    const QStringList textLines = text.split(QStringLiteral("\r\n"));
    const std::unique_ptr<ado::Recordset> sentRow = BoundCommand::query(
        conn,
        QStringLiteral("Select NumRegisto from FicheirosEnviar Where ")
            + TransferFileName::NumberInSql(QStringLiteral("EnviadaNomeFicheiro"))
            + QStringLiteral("=? and Emissor=? and Receptor=?"),
        {fileName.Numero(), fileName.Receptor(), fileName.Emissor()});
    if (sentRow->Eof())
        return;
    if (textLines.size() < 3)
        throw rt::Error(rt::ErrSubscript);
    BoundCommand::execute(
        conn,
        QStringLiteral("Update FicheirosEnviar Set DataEntrega=?, "
                       "HoraEntrega=? Where NumRegisto=?"),
        {textLines.at(1), textLines.at(2), sentRow->Fields(QStringLiteral("NumRegisto")).Value()});
}

InboxWriter::Stored InboxWriter::storeDocument(ado::Connection &conn,
                                               const OpenedDocument &document,
                                               const TransferFileName &fileName,
                                               const QString &contribuinte, clsEncripta &cipher,
                                               const QString &networkKey)
{
    const QString name = fileName.Name();
    // A name stored before is a document fetched again: its sender sent it again after a
    // crash, or this site's rename on the server failed. It is only marked fetched.
    // Notices and replies may legitimately come again under one name with another content,
    // and are then stored again; sent again as they were, they are duplicates as well.
    switch (storedAs(conn, name, document.header.Body, document.attachments, cipher, networkKey)) {
    case StoredAs::Nothing:
        break;
    case StoredAs::SameDocument:
        return Stored::Before;
    case StoredAs::OtherDocument:
        if (TransferTipo::IsSystemType(fileName.Tipo()))
            break;
        // Another site may have squatted the number: the operator must see the conflict.
        CycleText::LogFailure(QStringLiteral("O ficheiro ") + name
                              + QStringLiteral(" não foi guardado: um documento diferente já "
                                               "tem o mesmo número."));
        return Stored::Before;
    }

    const TransferAttachment firstAttachment = document.attachments.value(0);
    const TransferAttachment secondAttachment = document.attachments.value(1);
    try {
        InsertReceivedFile(conn,
                           {.Emissor = fileName.Emissor(),
                            .Receptor = fileName.Receptor(),
                            .Tipo = fileName.Tipo(),
                            .Conteudo = cipher.Encripta(TransferPackage::kTextCipher, networkKey,
                                                        document.header.Body),
                            .RecebidaNomeFicheiro = name,
                            .Contribuinte = contribuinte,
                            .IntegracaoAutomatica = document.header.IntegracaoAutomatica,
                            .Modulo = document.header.Modulo,
                            .Anexo1Caminho = firstAttachment.Caminho,
                            .Anexo2Caminho = secondAttachment.Caminho,
                            .NomeFicheiro1 = firstAttachment.Nome,
                            .NomeFicheiro2 = secondAttachment.Nome});
    } catch (const std::exception &e) {
        // The system's line, then why: the database's own words and their cause.
        CycleText::LogFailure(QStringLiteral("Ficheiro ") + name
                              + QStringLiteral(" não Inserido na base de dados!"));
        CycleText::LogError(e);
        m_failureCause = CycleText::CauseOf(e);
        return Stored::Failed;
    }
    // The document is stored with its first two attachments; what else it held is named.
    for (const QString &entry : document.droppedEntries)
        CycleText::LogFailure(
            QStringLiteral("O ficheiro %1 trazia o anexo %2, que não foi guardado.")
                .arg(name, entry));
    return Stored::Now;
}

void InboxWriter::markRequestAnswered(ado::Connection &conn, const TransferFileName &fileName)
{
    // Only the request it answers: a request (and not any other row of that number) whose
    // sender the reply is addressed to.
    try {
        BoundCommand::execute(conn,
                              QStringLiteral("Update FicheirosEnviar Set Resposta=1 Where "
                                             "Tipo='9000' and Emissor=? and ")
                                  + TransferFileName::NumberInSql(
                                      QStringLiteral("EnviadaNomeFicheiro"), QStringLiteral(" "))
                                  + QStringLiteral("=?"),
                              {fileName.Receptor(), fileName.Numero()});
    } catch (const rt::Error &) {
        // The reply counts as taken in all the same; the request is polled again.
    }
}

InboxWriter::StoredAs InboxWriter::storedAs(ado::Connection &conn, const QString &name,
                                            const QString &body,
                                            const QList<TransferAttachment> &attachments,
                                            clsEncripta &cipher, const QString &networkKey)
{
    if (BoundCommand::count(conn,
                            QStringLiteral("Select IsNull(Count(NumRegisto),0) as Contagem "
                                           "from FicheirosRecebe With (NoLock) Where "
                                           "RecebidaNomeFicheiro=? "),
                            {name})
            .value_or(0)
        == 0)
        return StoredAs::Nothing;
    // Read only for a name seen before: the text, the attachments' names and their bytes.
    const std::unique_ptr<ado::Recordset> rs =
        BoundCommand::query(conn,
                            QStringLiteral("Select Conteudo, NomeFicheiro1, NomeFicheiro2, Anexo1, "
                                           "Anexo2 from FicheirosRecebe With (NoLock) Where "
                                           "RecebidaNomeFicheiro=?"),
                            {name});
    for (; !rs->Eof(); rs->MoveNext()) {
        bool same = cipher.Desencripta(TransferPackage::kTextCipher, networkKey,
                                       fieldText(*rs, QStringLiteral("Conteudo")))
            == body;
        for (int i = 0; same && i < 2; ++i) {
            const QString n = QString::number(i + 1);
            const TransferAttachment attachment = attachments.value(i);
            same = fieldText(*rs, QStringLiteral("NomeFicheiro") + n) == attachment.Nome;
            const rt::Variant stored = rs->Fields(QStringLiteral("Anexo") + n).Value();
            if (same && attachment.Caminho.isEmpty()) {
                same = stored.isNull() || stored.isEmpty();
            } else if (same) {
                QFile file(attachment.Caminho);
                same = file.open(QIODevice::ReadOnly) && !stored.isNull()
                    && stored.toBytes() == file.readAll();
            }
        }
        if (same)
            return StoredAs::SameDocument;
    }
    return StoredAs::OtherDocument;
}

} // namespace dravik
