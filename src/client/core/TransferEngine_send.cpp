#include "TransferEngine.h"

#include "BoundSql.h"
#include "CommunicationState.h"
#include "CycleSettings.h"
#include "CycleText.h"
#include "InsertReceivedFile.h"
#include "SiteConnection.h"
#include "TransferFileName.h"
#include "TransferPackage.h"
#include "TransferTipo.h"
#include "ciphers/clsEncripta.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/Transaction.h"
#include "platform/ftp/FtpSession.h"
#include "platform/net/SntpClient.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "util/ProgramGlobals.h"

#include <QFileInfo>
#include <future>
#include <utility>

using namespace ciphers;

namespace {

// Packages too large to upload at once were meant to go out at night; the night window
// runs from 23:00 to 05:00 by the time server's clock, or the system's when none answers.
bool inNightWindow()
{
    const int hour = platform::SntpClient::Now(CycleSettings::Current().TimeServer).time().hour();
    return hour >= 23 || hour < 5;
}

void logTooLarge(const QString &baseName)
{
    CycleText::LogFailure(
        QStringLiteral("O ficheiro ") + baseName
        + QStringLiteral(" é demasiado grande para o protocolo PLW. Não será enviado"));
}

} // namespace

void TransferEngine::SendFiles()
{
    // The rows and the state written along the way share one connection, and the packages
    // one private folder.
    const SiteConnection::CycleScope connection;
    const TransferPackage::CycleFolder work;
    const SiteConnection site;
    if (site.isOpen())
        sendPending(*site);
}

void TransferEngine::sendPending(ado::Connection &conn)
{
    // The keys first, then one row at a time: only the row in hand is held in memory with
    // its attachments, and a row another program changed meanwhile is seen as it is now.
    QList<std::int64_t> pendentes;
    try {
        ado::Recordset rs;
        rs.Open(QStringLiteral("Select NumRegisto from FicheirosEnviar With (RowLock) where "
                               "Enviada='N' Order By NumRegisto Asc"),
                conn, ado::adOpenForwardOnly, ado::adLockReadOnly);
        for (; !rs.Eof(); rs.MoveNext())
            pendentes.append(
                std::int64_t(rs.Fields(QStringLiteral("NumRegisto")).Value().toDouble()));
        rs.Close();
    } catch (const std::exception &e) {
        CycleText::LogError(e);
    }
    if (pendentes.isEmpty())
        return;

    prepareSession();
    rt::notifier().statusText(QStringLiteral("Efectuando Ligação ao Site FTP Tevra"));
    if (ftp().connect() != 0) {
        connectionFailed(QStringLiteral("Não Foi Estabelecida Ligação!"));
        return;
    }
    RecordCommunicationState(false, QString());
    if (!enterFolder(CycleSettings::Current().FtpPastaEnvio))
        return;
    // One listing per cycle tells which names are on the server already; the uploads of the
    // others need no leftover removed and no size checked. Without it, every upload does both.
    // Kept in lower case: servers on Windows take names without regard to case.
    QStringList presentes;
    m_namesInSendFolder.reset();
    if (ftp().listNames(QStringLiteral("*"), presentes) == 0) {
        m_namesInSendFolder.emplace();
        for (const QString &n : presentes)
            m_namesInSendFolder->insert(n.toLower());
    }

    // Each package is built while the one before it goes to the server: the upload waits on
    // the network, the building on this processor.
    clsEncripta cifra;
    std::optional<Upload> emCurso;
    for (const std::int64_t numRegisto : pendentes) {
        if (stopRequested())
            break;
        std::optional<Upload> seguinte;
        try {
            seguinte = prepareRow(conn, numRegisto, cifra);
        } catch (const std::exception &e) {
            CycleText::LogError(e);
        }
        finishUpload(emCurso);
        // A request, reply or notice is marked before anything else goes up: the receivers of
        // such a document must not see it again because a later one's marking failed.
        if (!m_sentToMark.isEmpty() && m_sentToMark.last().markAtOnce)
            markSent(conn);
        if (seguinte) {
            startUpload(*seguinte);
            emCurso = std::move(seguinte);
        }
        // A group's commit waits for the disk while the next package goes up.
        if (!m_sentToMark.isEmpty()
            && (m_sentToMark.size() >= kMarkGroup || m_firstSentToMark.elapsed() >= kMarkDelayMs))
            markSent(conn);
    }
    finishUpload(emCurso);
    markSent(conn);

    ftp().disconnect();
    rt::notifier().progress(0, 100);
}

std::optional<TransferEngine::Upload>
TransferEngine::prepareRow(ado::Connection &conn, std::int64_t numRegisto, clsEncripta &cifra)
{
    const std::unique_ptr<ado::Recordset> row = BoundSql::Query(
        conn,
        QStringLiteral("Select * from FicheirosEnviar With (RowLock) where NumRegisto=? and "
                       "Enviada='N'"),
        {rt::Variant(double(numRegisto))});
    if (row->Eof())
        return {}; // sent or changed by another program since the cycle started

    // A row no receiver could take is refused before anything is built: it stays pending (its
    // program may still mend it), and the site is told once per run, not at every cycle.
    const QString chave = CycleSettings::Current().ChaveCifra;
    const QString conteudo = TransferPackage::OutgoingContent(*row, cifra, chave);
    const QString recusa =
        TransferPackage::Refusal(conteudo,
                                 {fieldText(*row, QStringLiteral("NomeFicheiro1")),
                                  fieldText(*row, QStringLiteral("NomeFicheiro2"))});
    if (!recusa.isEmpty()) {
        if (m_refusedRows.value(numRegisto) != recusa) {
            m_refusedRows.insert(numRegisto, recusa);
            CycleText::LogFailure(QStringLiteral("O documento com NumRegisto %1 não pode ser "
                                                 "enviado: %2.")
                                      .arg(numRegisto)
                                      .arg(recusa));
        }
        return {};
    }

    // A package that cannot be built whole is abandoned: the row stays pending and nothing
    // of it reaches the server.
    std::unique_ptr<TransferPackage> package;
    try {
        package = TransferPackage::FromOutgoingRow(*row, conteudo, cifra, chave);
    } catch (const rt::Error &e) {
        CycleText::LogError(e.number(), e.description());
        return {};
    }
    const QString baseName = package->Name().BaseName();
    const QFileInfo archive(package->PackagePath());
    if (!archive.exists()) {
        CycleText::LogFailure(QStringLiteral("Não Foi Possível Criar o Ficheiro ")
                              + package->Name().Name());
        return {};
    }

    if (archive.size() > kMaximumSize) {
        // It can never be sent: said once per run, not at every cycle.
        if (!m_tooLargeRows.contains(numRegisto)) {
            m_tooLargeRows.insert(numRegisto);
            CycleText::LogFailure(QStringLiteral("O ficheiro ") + baseName
                                  + QStringLiteral(" tem mais de 20 MB e nunca poderá ser "
                                                   "enviado."));
        }
        return {};
    }
    if (archive.size() > kSendLimit) {
        holdLargePackage(conn, *row, numRegisto, baseName, cifra);
        return {};
    }

    // A request keeps the name chosen for it from before its first upload: should the program
    // stop before the row is marked, it goes again as the same request, not as a second one.
    const QString tipo = fieldText(*row, QStringLiteral("Tipo"));
    if (tipo == TransferTipo::Pedido
        && fieldText(*row, QStringLiteral("EnviadaNomeFicheiro")) != package->Name().Name())
        BoundSql::Execute(conn,
                          QStringLiteral("Update FicheirosEnviar Set EnviadaNomeFicheiro=? Where "
                                         "NumRegisto=? and Enviada='N'"),
                          {package->Name().Name(), rt::Variant(double(numRegisto))});

    Upload upload;
    upload.package = std::move(package);
    upload.numRegisto = numRegisto;
    upload.markAtOnce = TransferTipo::IsSystemType(tipo);
    upload.attempts = rt::clng(rt::val(fieldText(*row, QStringLiteral("Tentativas"))) + 1);
    return upload;
}

void TransferEngine::startUpload(Upload &upload)
{
    // Uploaded under a name no receiver's mask matches, and given its own name only once
    // it is complete. The final name is the row's own: a file under it is this document from
    // an earlier attempt whose marking failed, and is replaced.
    const QString nome = upload.package->Name().Name();
    const QString temporario = QStringLiteral("x_") + nome;
    rt::notifier().statusText(QStringLiteral("Enviando Ficheiro ")
                              + upload.package->Name().BaseName());
    const bool ausentes = m_namesInSendFolder && !m_namesInSendFolder->contains(nome.toLower())
        && !m_namesInSendFolder->contains(temporario.toLower());
    upload.result = onTransferThread<int>(
        [session = &ftp(), caminho = upload.package->PackagePath(), temporario, nome, ausentes] {
            return session->uploadAs(caminho, temporario, nome, ausentes);
        });
}

void TransferEngine::finishUpload(std::optional<Upload> &upload)
{
    if (!upload)
        return;
    Upload feito = std::move(*upload);
    upload.reset();
    const QString nome = feito.package->Name().Name();
    int result = -1;
    try {
        result = feito.result.get();
    } catch (const std::exception &e) {
        CycleText::LogError(e);
    }
    if (result != 0) {
        logFtpFailure(QStringLiteral("Não Foi Possível Enviar o Ficheiro :") + nome);
        RecordCommunicationState(true,
                                 QStringLiteral("Não Foi Possível Enviar o Ficheiro :") + nome
                                     + u' ' + CycleText::Agora());
        return;
    }
    // Marked with the documents sent just before or after it, in one commit.
    if (m_sentToMark.isEmpty())
        m_firstSentToMark.start();
    m_sentToMark.append({feito.numRegisto, nome, feito.attempts, feito.markAtOnce});
}

void TransferEngine::markSent(ado::Connection &conn)
{
    // A commit waits for the disk; the rows of a group share one. Should the program stop
    // before it, those rows go again under the same names, and receivers take the copies as
    // the duplicates they are.
    const auto mark = [&conn](const SentDocument &d) {
        BoundSql::Execute(conn,
                          QStringLiteral("Update FicheirosEnviar Set Enviada='S', EnviadaData=?, "
                                         "EnviadaNomeFicheiro=?, Tentativas=?, Resposta=0 Where "
                                         "NumRegisto=?"),
                          {CycleText::Hoje(), d.fileName, rt::Variant(d.attempts),
                           rt::Variant(double(d.numRegisto))});
    };
    const QList<SentDocument> group = std::exchange(m_sentToMark, {});
    if (group.isEmpty())
        return;
    try {
        ado::Transaction marcacao(conn);
        for (const SentDocument &d : group)
            mark(d);
        marcacao.commit();
        return;
    } catch (const std::exception &) {
    }
    // One row that cannot be marked keeps no other pending: each on its own.
    for (const SentDocument &d : group) {
        try {
            mark(d);
        } catch (const std::exception &e) {
            // The document is on the server but its row stays pending (it goes again, and the
            // receiver takes the copy as the duplicate it is): the operator must know which one.
            CycleText::LogFailure(QStringLiteral("O ficheiro %1 foi enviado, mas o documento com "
                                                 "NumRegisto %2 não foi marcado como enviado:")
                                      .arg(d.fileName)
                                      .arg(d.numRegisto));
            CycleText::LogError(e);
        }
    }
}

void TransferEngine::holdLargePackage(ado::Connection &conn, ado::Recordset &row,
                                      std::int64_t numRegisto, const QString &baseName,
                                      clsEncripta &cifra)
{
    if (inNightWindow()) {
        CycleText::LogFailure(QStringLiteral("Por limitações de tamanho, o ficheiro ") + baseName
                              + QStringLiteral(" só será enviado após as 22:00."));
        return;
    }
    logTooLarge(baseName);
    BoundSql::Execute(conn,
                      QStringLiteral("Update FicheirosEnviar Set Enviada='N' Where NumRegisto=?"),
                      {rt::Variant(double(numRegisto))});
    // The site is told once per run, not at every cycle.
    if (m_largeNoticesSent.contains(numRegisto))
        return;
    const QString aviso = cifra.Encripta(
        TransferPackage::kTextCipher, CycleSettings::Current().ChaveCifra,
        QStringLiteral("Ficheiro ") + baseName + QStringLiteral(" demasiado grande."));
    ReceivedDocument notice;
    notice.Emissor = TransferTipo::CodigoSistema;
    notice.Receptor = fieldText(row, QStringLiteral("Emissor"));
    notice.Tipo = TransferTipo::FicheiroGrande;
    notice.Conteudo = aviso;
    notice.Modulo = 1;
    if (InsertReceivedFile(notice) != 0)
        m_largeNoticesSent.insert(numRegisto);
}
