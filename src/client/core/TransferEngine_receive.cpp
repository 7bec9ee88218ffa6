#include "TransferEngine.h"

#include "BoundSql.h"
#include "CommunicationState.h"
#include "CycleSettings.h"
#include "CycleText.h"
#include "InsertReceivedFile.h"
#include "PollList.h"
#include "SiteConnection.h"
#include "TransferFileName.h"
#include "TransferHeader.h"
#include "TransferPackage.h"
#include "TransferTipo.h"
#include "ciphers/clsEncripta.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/Transaction.h"
#include "platform/ftp/FtpSession.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"

#include <QFile>
#include <future>
#include <utility>

using namespace ciphers;

void TransferEngine::ReceiveFiles()
{
    // Every file of the half shares one connection: opening one per file cost more than
    // storing the file.
    const SiteConnection::CycleScope connection;
    const TransferPackage::CycleFolder work;
    const QString pasta = CycleSettings::Current().FtpPastaRecepcao;
    const QList<PollEntry> entradas = PollEntries();
    if (entradas.isEmpty())
        return;

    prepareSession();
    rt::notifier().statusText(QStringLiteral("Efectuando Ligação ao Site FTP Tevra"));

    bool canalSistemaFeito = false;
    for (const PollEntry &entrada : entradas) {
        if (stopRequested())
            break;
        const QString &code = entrada.Codigo;
        // The system channel is polled once per cycle, request by request, however many
        // pending requests put it on the poll list.
        if (code == TransferTipo::CodigoSistema) {
            if (canalSistemaFeito)
                continue;
            canalSistemaFeito = true;
        }

        if (ftp().connect() != 0) {
            connectionFailed(QStringLiteral("Não Foi Estabelecida Ligação"));
            return;
        }
        RecordCommunicationState(false, QString());
        if (!enterFolder(pasta))
            return;
        rt::notifier().statusText(QStringLiteral("Extraindo Lista de Transacções para o Código:")
                                  + code);
        receiveEntry(code, entrada.Contribuinte);
        ftp().disconnect();
        prepareSession();
    }
}

void TransferEngine::receiveEntry(const QString &code, const QString &contribuinte)
{
    const auto passagem = [this, &code](const QString &mask, const QString &contribuinte) {
        try {
            if (listFolder(mask))
                receiveListed(code, contribuinte);
        } catch (const std::exception &e) {
            // The next listing goes on.
            CycleText::LogError(e);
        }
    };

    if (code != TransferTipo::CodigoSistema) {
        passagem(TransferFileName::ReceiveMask(code), contribuinte);
        return;
    }
    // Each request's replies are fetched under that request's own taxpayer number.
    for (const PendingRequest &pedido : PendingRequests()) {
        if (stopRequested())
            return;
        if (!pedido.Numero.isEmpty())
            passagem(TransferFileName::ReplyMask(pedido.Numero), pedido.Contribuinte);
    }
}

bool TransferEngine::listFolder(const QString &mask)
{
    m_fileList.clear();
    if (m_onFileList)
        m_onFileList(m_fileList);
    if (ftp().listFiles(mask) == 0)
        return true;
    // A folder that cannot be listed is no empty folder: documents may wait there.
    const QString linha = QStringLiteral("Não Foi Possível Obter a Lista de Ficheiros da Pasta ")
        + ftp().remoteDirectory() + QStringLiteral(" no Site de FTP!");
    logFtpFailure(linha);
    RecordCommunicationState(true, linha + u' ' + CycleText::Agora());
    return false;
}

void TransferEngine::receiveListed(const QString &code, const QString &contribuinte)
{
    // The listing's documents are stored on the cycle's connection, a group of them under one
    // commit: each commit waits for the disk. A file is marked fetched on the server only once
    // its document's commit has returned.
    const SiteConnection site(SiteConnection::OnFailure::Quiet);
    try {
        receiveEach(site.isOpen() ? &*site : nullptr, code, contribuinte);
    } catch (...) {
        m_fetching.reset();
        commitStored();
        throw;
    }
    commitStored();
}

void TransferEngine::receiveEach(ado::Connection *conn, const QString &code,
                                 const QString &contribuinte)
{
    const qsizetype n = m_fileList.size();
    // While a document is stored, the next file downloads on the transfer thread.
    // A package larger than any sender may send is junk: it is not downloaded.
    const auto tooLarge = [this](qsizetype k) {
        return m_fileList.at(k).FileSize > kMaximumSize;
    };
    const auto fetchNext = [&](qsizetype k) {
        if (conn && k < n && !stopRequested() && !tooLarge(k)
            && !m_storedAwaitingRename.contains(m_fileList.at(k).FileName))
            m_fetching = startFetch(m_fileList.at(k));
    };
    fetchNext(0);
    for (qsizetype k = 0; k < n && !stopRequested(); ++k) {
        rt::notifier().statusText(QStringLiteral("A Efectuar Download (Ficheiro ")
                                  + QString::number(k + 1) + QStringLiteral(" de ")
                                  + QString::number(m_fileList.size()) + u')');
        const QString name = m_fileList.at(k).FileName;
        bool dealtWith = true;
        if (tooLarge(k)) {
            // Left on the server, and said once per run.
            if (!m_refusedFiles.contains(name)) {
                m_refusedFiles.insert(name);
                CycleText::LogFailure(QStringLiteral("O ficheiro ") + name
                                      + QStringLiteral(" tem mais de 20 MB e não será recebido."));
            }
            fetchNext(k + 1);
        } else if (m_storedAwaitingRename.contains(name)) {
            // Taken in earlier in this run: only the rename is still owed.
            markFetched(name);
            fetchNext(k + 1);
        } else if (conn) {
            std::optional<Fetch> fetch = std::exchange(m_fetching, std::nullopt);
            if (!fetch || fetch->name != name)
                fetch = startFetch(m_fileList.at(k));
            FetchResult fetched;
            try {
                fetched = fetch->result.get();
                if (!fetched.ok) {
                    CycleText::LogFailure(QStringLiteral("Não Foi Possível Receber o Ficheiro ")
                                          + name);
                    CycleText::LogFailure(fetched.cause);
                }
            } catch (const std::exception &e) {
                CycleText::LogError(e);
            }
            fetchNext(k + 1);
            if (!fetched.ok) {
                m_refused = false;
                dealtWith = false;
            } else {
                dealtWith = receiveIntoGroup(*conn, name, [&] {
                    return takeIn(*conn, *fetch->package, name, code, contribuinte);
                });
            }
        } else if (ReceiveFile(name, code, contribuinte)) {
            markFetched(name);
        } else {
            dealtWith = false;
        }
        if (!dealtWith) {
            // The failure is written once the documents before it are safe.
            commitStored();
            RecordCommunicationState(true,
                                     QStringLiteral("Não Foi Possível Receber o Ficheiro ") + name
                                         + u' ' + CycleText::Agora());
            // A refused file stays on the server and is refused again at every cycle: said
            // once per run.
            const bool dito = m_refused && m_refusedFiles.contains(name);
            if (m_refused)
                m_refusedFiles.insert(name);
            if (!dito)
                CycleText::LogFailure(QStringLiteral("Não Foi Possível Receber o Ficheiro ")
                                      + name);
        }
        rt::notifier().progress(0, 100);
    }
    // A file fetched ahead of a stop stays on the server for the next cycle.
    m_fetching.reset();
}

TransferEngine::Fetch TransferEngine::startFetch(const RemoteFile &file)
{
    Fetch fetch;
    fetch.name = file.FileName;
    try {
        // A name the listing gave that no package may have fails this file alone.
        fetch.package = std::make_unique<TransferPackage>(file.FileName);
    } catch (const std::exception &) {
        std::promise<FetchResult> refused;
        refused.set_exception(std::current_exception());
        fetch.result = refused.get_future();
        return fetch;
    }
    fetch.result = onTransferThread<FetchResult>(
        [session = &ftp(), path = fetch.package->PackagePath(), name = file.FileName,
         size = file.FileSize] { return fetchPackage(*session, path, name, size); });
    return fetch;
}

TransferEngine::FetchResult TransferEngine::fetchPackage(platform::FtpSession &session,
                                                         const QString &path, const QString &name,
                                                         qint64 listedSize)
{
    // A plain file in the package's private folder: a cut-short download fails to unpack, and
    // the package removes its files, so it needs no safe write. The listed size moves the
    // progress bar, as the download itself asks for none.
    QFile download(path);
    if (!download.open(QIODevice::WriteOnly))
        return {false, download.errorString()};
    if (session.getFile(download, name, listedSize) != 0)
        return {false, session.failureCause()};
    if (!download.flush())
        return {false, download.errorString()};
    return {true, {}};
}

void TransferEngine::markFetched(const QString &name)
{
    // The session is the transfer thread's while a download is in flight.
    if (m_fetching && m_fetching->result.valid())
        m_fetching->result.wait();
    // A file fetched before under this name, sent again by a sender whose marking failed, is
    // the same document: the server that will not rename onto it has it replaced.
    if (ftp().renameReplacing(name, QStringLiteral("x_") + name) == 0) {
        m_storedAwaitingRename.remove(name);
        return;
    }
    m_storedAwaitingRename.insert(name);
    logFtpFailure(QStringLiteral("Não Foi Possível Renomear o Ficheiro ") + name);
}

bool TransferEngine::receiveIntoGroup(ado::Connection &conn, const QString &name,
                                      const std::function<bool()> &takeInDocument)
{
    m_refused = false;
    try {
        if (!m_storeGroup) {
            m_storeGroup = std::make_unique<ado::Transaction>(conn);
            m_firstStored.start();
        }
        if (!storeDocument(conn, takeInDocument))
            return false;
    } catch (const std::exception &e) {
        CycleText::LogError(e);
        return false;
    }
    m_storedToRename.append(name);
    if (m_storedToRename.size() >= kMarkGroup || m_firstStored.elapsed() >= kMarkDelayMs)
        commitStored();
    return true;
}

void TransferEngine::commitStored()
{
    if (!m_storeGroup)
        return;
    const std::unique_ptr<ado::Transaction> group = std::move(m_storeGroup);
    const QStringList names = std::exchange(m_storedToRename, {});
    const bool notice = std::exchange(m_noticeStored, false);
    try {
        // Succeeds only when the transaction that holds every document of the group commits:
        // one that a failure ended under it (a deadlock, a lost connection) fails here.
        group->commit();
    } catch (const std::exception &e) {
        // Nothing of the group is stored and none of its files marked: the next cycle takes
        // them in again.
        const QString linha =
            QStringLiteral("Não Foi Possível Guardar os Ficheiros ") + names.join(u' ');
        CycleText::LogFailure(linha);
        CycleText::LogError(e);
        RecordCommunicationState(true, linha + u' ' + CycleText::Agora());
        return;
    }
    // Only a notice that is safely stored may start the updater.
    if (notice)
        m_flags->UpdateAvailable = true;
    for (const QString &name : names)
        markFetched(name);
}

bool TransferEngine::ReceiveFile(const QString &name, const QString &code,
                                 const QString &contribuinte)
{
    m_refused = false;
    const SiteConnection site;
    if (!site.isOpen())
        return false;
    try {
        if (!storeDocument(*site, [&] { return receivePackage(*site, name, code, contribuinte); }))
            return false;
    } catch (const std::exception &e) {
        CycleText::LogError(e);
        return false;
    }
    if (std::exchange(m_noticeStored, false))
        m_flags->UpdateAvailable = true;
    return true;
}

bool TransferEngine::storeDocument(ado::Connection &conn,
                                   const std::function<bool()> &takeInDocument)
{
    // The document's writes stand or fall together.
    m_noticeInHand = false;
    ado::Transaction documento(conn);
    if (!takeInDocument())
        return false;
    documento.commit();
    m_noticeStored = m_noticeStored || m_noticeInHand;
    return true;
}

bool TransferEngine::receivePackage(ado::Connection &conn, const QString &name, const QString &code,
                                    const QString &contribuinte)
{
    rt::notifier().progress(0, 100);
    TransferPackage package(name);
    const FetchResult fetched = fetchPackage(ftp(), package.PackagePath(), name, 0);
    if (!fetched.ok) {
        CycleText::LogFailure(QStringLiteral("Não Foi Possível Receber o Ficheiro ") + name);
        CycleText::LogFailure(fetched.cause);
        return false;
    }
    return takeIn(conn, package, name, code, contribuinte);
}

bool TransferEngine::takeIn(ado::Connection &conn, TransferPackage &package, const QString &name,
                            const QString &code, const QString &contribuinte)
{
    const auto falha = [](const QString &linha) {
        CycleText::LogFailure(linha);
        return false;
    };

    package.Unpack();

    const QString chave = CycleSettings::Current().ChaveCifra;
    clsEncripta cifra;
    const QString texto = package.ReadText(cifra, chave);
    const TransferFileName fileName(name);
    const QString tipo = fileName.Tipo();

    // A header that does not read, or that names neither this code nor this taxpayer number,
    // is refused: the file is the same at every cycle.
    const auto recusa = [this, &name](const QString &linha) {
        m_refused = true;
        if (!m_refusedFiles.contains(name))
            CycleText::LogFailure(linha);
        return false;
    };
    TransferHeader header;
    try {
        header = TransferHeader::Read(texto);
    } catch (const rt::Error &e) {
        return recusa(QString::number(e.number()) + QStringLiteral(" - ") + e.description());
    }
    if (!header.IsValidFor(code, contribuinte))
        return recusa(QStringLiteral("Ficheiro ") + name + QStringLiteral(" não validado!"));

    if (tipo == TransferTipo::Recibo) {
        // The receipt's sender received the document: sender and receiver swap.
        const QStringList linhas = texto.split(QStringLiteral("\r\n"));
        const std::unique_ptr<ado::Recordset> enviado = BoundSql::Query(
            conn,
            QStringLiteral("Select NumRegisto from FicheirosEnviar Where ")
                + TransferFileName::NumberInSql(QStringLiteral("EnviadaNomeFicheiro"))
                + QStringLiteral("=? and Emissor=? and Receptor=?"),
            {fileName.Numero(), fileName.Receptor(), fileName.Emissor()});
        if (!enviado->Eof()) {
            if (linhas.size() < 3)
                throw rt::Error(rt::ErrSubscript);
            BoundSql::Execute(conn,
                              QStringLiteral("Update FicheirosEnviar Set DataEntrega=?, "
                                             "HoraEntrega=? Where NumRegisto=?"),
                              {linhas.at(1), linhas.at(2),
                               enviado->Fields(QStringLiteral("NumRegisto")).Value()});
        }
    } else {
        const QList<TransferAttachment> anexos = package.Attachments();
        package.DecipherAttachments(cifra, chave);

        // A name stored before is a document fetched again: its sender sent it again after a
        // crash, or this site's rename on the server failed. It is only marked fetched.
        // Notices and replies may legitimately come again under one name with another content,
        // and are then stored again; sent again as they were, they are duplicates as well.
        switch (storedAs(conn, name, header.Body, anexos, cifra, chave)) {
        case StoredAs::Nothing:
            break;
        case StoredAs::SameDocument:
            return true;
        case StoredAs::OtherDocument:
            if (TransferTipo::IsSystemType(tipo))
                break;
            // Another site may have squatted the number: the operator must see the conflict.
            CycleText::LogFailure(QStringLiteral("O ficheiro ") + name
                                  + QStringLiteral(" não foi guardado: um documento diferente já "
                                                   "tem o mesmo número."));
            return true;
        }

        const TransferAttachment anexo1 = anexos.value(0);
        const TransferAttachment anexo2 = anexos.value(1);
        const std::int32_t numero =
            InsertReceivedFile(conn,
                               {fileName.Emissor(), fileName.Receptor(), tipo,
                                cifra.Encripta(TransferPackage::kTextCipher, chave, header.Body),
                                name, contribuinte, header.IntegracaoAutomatica, header.Modulo,
                                anexo1.Caminho, anexo2.Caminho, anexo1.Nome, anexo2.Nome});
        if (numero == 0)
            return falha(QStringLiteral("Ficheiro ") + name
                         + QStringLiteral(" não Inserido na base de dados!"));
        // Only a notice that is safely stored may start the updater: the flag rises once its
        // commit has returned.
        if (tipo == TransferTipo::Actualizacao)
            m_noticeInHand = true;
    }

    if (tipo == TransferTipo::Resposta) {
        // Only the request it answers: a request (and not any other row of that number) whose
        // sender the reply is addressed to.
        try {
            BoundSql::Execute(conn,
                              QStringLiteral("Update FicheirosEnviar Set Resposta=1 Where "
                                             "Tipo='9000' and Emissor=? and ")
                                  + TransferFileName::NumberInSql(
                                      QStringLiteral("EnviadaNomeFicheiro"), QStringLiteral(" "))
                                  + QStringLiteral("=?"),
                              {fileName.Receptor(), fileName.Numero()});
        } catch (const rt::Error &) {
            // As before, the reply counts as taken in; the request is polled again.
        }
    }
    return true;
}

TransferEngine::StoredAs TransferEngine::storedAs(ado::Connection &conn, const QString &name,
                                                  const QString &body,
                                                  const QList<TransferAttachment> &anexos,
                                                  clsEncripta &cifra, const QString &chave)
{
    if (BoundSql::Count(conn,
                        QStringLiteral("Select IsNull(Count(NumRegisto),0) as Contagem "
                                       "from FicheirosRecebe With (NoLock) Where "
                                       "RecebidaNomeFicheiro=? "),
                        {name})
            .value_or(0)
        == 0)
        return StoredAs::Nothing;
    // Read only for a name seen before: the text, the attachments' names and their bytes.
    const std::unique_ptr<ado::Recordset> rs =
        BoundSql::Query(conn,
                        QStringLiteral("Select Conteudo, NomeFicheiro1, NomeFicheiro2, Anexo1, "
                                       "Anexo2 from FicheirosRecebe With (NoLock) Where "
                                       "RecebidaNomeFicheiro=?"),
                        {name});
    for (; !rs->Eof(); rs->MoveNext()) {
        bool same = cifra.Desencripta(TransferPackage::kTextCipher, chave,
                                      fieldText(*rs, QStringLiteral("Conteudo")))
            == body;
        for (int i = 0; same && i < 2; ++i) {
            const QString n = QString::number(i + 1);
            const TransferAttachment anexo = anexos.value(i);
            same = fieldText(*rs, QStringLiteral("NomeFicheiro") + n) == anexo.Nome;
            const rt::Variant stored = rs->Fields(QStringLiteral("Anexo") + n).Value();
            if (same && anexo.Caminho.isEmpty()) {
                same = stored.isNull() || stored.isEmpty();
            } else if (same) {
                QFile file(anexo.Caminho);
                same = file.open(QIODevice::ReadOnly) && !stored.isNull()
                    && stored.toBytes() == file.readAll();
            }
        }
        if (same)
            return StoredAs::SameDocument;
    }
    return StoredAs::OtherDocument;
}
