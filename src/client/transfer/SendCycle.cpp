#include "SendCycle.h"

#include "InboxWriter.h"
#include "PackageWorkers.h"
#include "TransferLane.h"
#include "TransferLimits.h"
#include "TransferPackage.h"
#include "ciphers/clsEncripta.h"
#include "client/core/CommunicationState.h"
#include "client/core/CycleContext.h"
#include "client/core/CycleText.h"
#include "client/core/PackageFolders.h"
#include "client/core/SchedulerFlags.h"
#include "client/core/SiteConnection.h"
#include "client/core/TransferFileName.h"
#include "client/core/TransferTipo.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/Transaction.h"
#include "platform/ftp/FtpSession.h"
#include "platform/net/SntpClient.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "util/BoundCommand.h"

#include <QFileInfo>
#include <utility>

using namespace util;

using namespace ciphers;

namespace dravik {

namespace {

// The night window, from 23:00 to 05:00 by the time server's clock, or the system's when none
// answers: a held package's notice to the site's programs waits until it is over.
bool inNightWindow(const CycleContext &context)
{
    const int hour = platform::SntpClient::Now(context.settings().TimeServer).time().hour();
    return hour >= 23 || hour < 5;
}

void logTooLarge(const QString &baseName)
{
    CycleText::LogFailure(
        QStringLiteral("O ficheiro ") + baseName
        + QStringLiteral(" é demasiado grande para o protocolo PLW. Não será enviado"));
}

} // namespace

SendCycle::SendCycle(TransferLane &lane, PackageWorkers &workers)
    : m_lane(lane)
    , m_workers(workers)
{
}

void SendCycle::run(CycleContext &context, const SchedulerFlags &flags)
{
    // The rows and the state written along the way share the job's connection, and the
    // packages its folder.
    const SiteConnection site(context);
    if (site.isOpen())
        sendPending(context, *site, flags);
}

void SendCycle::sendPending(CycleContext &context, ado::Connection &conn,
                            const SchedulerFlags &flags)
{
    Pipeline line;
    line.keys = pendingKeys(conn);
    if (line.keys.isEmpty())
        return;
    // The next packages are built on the workers while the one before them goes to the
    // server: the upload waits on the network, the building on the processors. They go up,
    // and are marked, in row order all the same. The server is reached for the first row that
    // goes up: rows that all stay (refused, too large) log in nowhere.
    clsEncripta cipher;
    m_sending = Sending::NotYet;
    m_connectionLost = false;
    // After a lost connection the uploads queued behind the failed one fail as well: the rows
    // wait for the next cycle.
    while (!m_connectionLost && m_sending != Sending::Stopped) {
        readAhead(context, conn, line, flags);
        if (flags.endAsked() || line.ahead.empty())
            break;
        std::unique_ptr<TransferPackage> package;
        const std::optional<Upload> upload = takeNextRow(context, conn, line, cipher, package);
        if (upload && startSending(context, conn))
            sendRow(context, conn, std::move(package), *upload, line);
        keepUploadsFew(context, line);
        if (!m_sentToMark.isEmpty()
            && (m_sentToMark.size() >= TransferLimits::kMarkGroup
                || m_firstSentToMark.elapsed() >= TransferLimits::kMarkDelayMs))
            markSent(context, conn);
    }
    endCycle(context, conn, line);
}

QList<std::int64_t> SendCycle::pendingKeys(ado::Connection &conn)
{
    // The keys first, then one row at a time: only the row in hand is held in memory with
    // its attachments, and a row another program changed meanwhile is seen as it is now.
    QList<std::int64_t> pending;
    try {
        ado::Recordset rs;
        rs.Open(QStringLiteral("Select NumRegisto from FicheirosEnviar With (RowLock) where "
                               "Enviada='N' Order By NumRegisto Asc"),
                conn, ado::adOpenForwardOnly, ado::adLockReadOnly);
        for (; !rs.Eof(); rs.MoveNext())
            pending.append(
                std::int64_t(rs.Fields(QStringLiteral("NumRegisto")).Value().toDouble()));
        rs.Close();
    } catch (const std::exception &e) {
        CycleText::LogError(e);
    }
    return pending;
}

bool SendCycle::startSending(CycleContext &context, ado::Connection &conn)
{
    if (m_sending != Sending::NotYet)
        return m_sending == Sending::Going;
    m_sending = Sending::Stopped;
    // A package goes up only when its row can be marked: one whose row could not be would
    // go again at every cycle.
    if (!rowsCanBeMarked(context, conn))
        return false;
    m_lane.prepare(context);
    platform::FtpSession &ftp = m_lane.session();
    rt::notifier().statusText(QStringLiteral("Efectuando Ligação ao Site FTP Tevra"));
    if (ftp.connect() != 0) {
        m_lane.connectionFailed(context, QStringLiteral("Não Foi Estabelecida Ligação!"));
        return false;
    }
    RecordCommunicationState(context, false, QString());
    if (!m_lane.enterFolder(context, context.settings().FtpPastaEnvio))
        return false;
    // One listing per cycle tells which names are on the server already; the uploads of the
    // others need no leftover removed and no size checked. Without it, every upload does both.
    // Kept in lower case: servers on Windows take names without regard to case.
    QStringList present;
    m_namesInSendFolder.reset();
    const int listed = ftp.listNames(QStringLiteral("*"), present);
    if (listed == 0) {
        m_namesInSendFolder.emplace();
        for (const QString &n : present)
            m_namesInSendFolder->insert(n.toLower());
    } else if (listed == platform::FtpSession::ListingCut) {
        // A folder listed only in part tells nothing of the names it did not show: every
        // upload checks for itself, on a connection made again.
        m_lane.logFailure(QStringLiteral("A Lista de Ficheiros da Pasta %1 no Site de FTP "
                                         "Não Foi Lida Até ao Fim.")
                              .arg(context.settings().FtpPastaEnvio));
    }
    // The listing may have lost the connection, or been cut with it: the uploads need one.
    if (!ftp.isConnected()) {
        if (ftp.connect() != 0) {
            m_lane.connectionFailed(context, QStringLiteral("Não Foi Estabelecida Ligação!"));
            return false;
        }
        if (!m_lane.enterFolder(context, context.settings().FtpPastaEnvio))
            return false;
    }
    m_sending = Sending::Going;
    return true;
}

bool SendCycle::rowsCanBeMarked(CycleContext &context, ado::Connection &conn)
{
    // The database is asked without a row touched: the site's other programs may keep
    // triggers on the table, which must not see the question, and a lock one of them holds on
    // a row must hold back that row's mark alone, not the whole cycle.
    try {
        if (conn.backendKind() == QLatin1String("sqlite")) {
            // An update of no row is refused as a mark would be (a file that can only be read,
            // a database another connection is writing), and no trigger sees it: SQLite's
            // triggers fire for each row.
            BoundCommand::execute(
                conn, QStringLiteral("Update FicheirosEnviar Set Enviada='N' Where 1=0"), {});
        } else {
            // SQL Server fires a table's triggers once for every update statement, rows or
            // none: it is asked instead whether this login may update the table and whether
            // the database may be written.
            const std::unique_ptr<ado::Recordset> rs = BoundCommand::query(
                conn,
                QStringLiteral("Select HAS_PERMS_BY_NAME('FicheirosEnviar', 'OBJECT', "
                               "'UPDATE') as Gravar, Cast(DATABASEPROPERTYEX(DB_NAME(), "
                               "'Updateability') as varchar(20)) as Modo"),
                {});
            const rt::Variant allowed = rs->Fields(QStringLiteral("Gravar")).Value();
            if (allowed.isNull() || allowed.toInt32() != 1) {
                throw rt::Error(
                    ado::ErrCommandFailed,
                    QStringLiteral("The UPDATE permission was denied on the object "
                                   "'FicheirosEnviar': HAS_PERMS_BY_NAME answered %1.")
                        .arg(allowed.isNull() ? QStringLiteral("NULL") : allowed.toString()));
            }
            const QString mode = rt::trim(fieldText(*rs, QStringLiteral("Modo")));
            if (mode.compare(QLatin1String("READ_WRITE"), Qt::CaseInsensitive) != 0) {
                throw rt::Error(ado::ErrCommandFailed,
                                QStringLiteral("The database is read-only: DATABASEPROPERTYEX "
                                               "answered Updateability %1.")
                                    .arg(mode));
            }
        }
        return true;
    } catch (const std::exception &e) {
        const QString line = QStringLiteral("A base de dados não pode ser gravada: nenhum "
                                            "documento será enviado enquanto não puder ser "
                                            "marcado como enviado.");
        CycleText::LogFailure(line);
        CycleText::LogError(e);
        // The head office hears of it as of any failure that keeps documents back.
        RecordCommunicationState(context, true, line + u' ' + CycleText::Agora(),
                                 CycleText::CauseOf(e));
        return false;
    }
}

std::optional<SendCycle::Upload> SendCycle::takeNextRow(CycleContext &context,
                                                        ado::Connection &conn, Pipeline &line,
                                                        clsEncripta &cipher,
                                                        std::unique_ptr<TransferPackage> &package)
{
    Ahead row = std::move(line.ahead.front());
    line.ahead.pop_front();
    std::optional<Upload> upload;
    try {
        upload = prepareRow(context, conn, row, cipher, package);
    } catch (const std::exception &e) {
        CycleText::LogError(e);
        upload.reset();
    }
    line.bytesAhead -= row.bytes;
    return upload;
}

void SendCycle::sendRow(CycleContext &context, ado::Connection &conn,
                        std::unique_ptr<TransferPackage> package, const Upload &upload,
                        Pipeline &line)
{
    startUpload(std::move(package));
    line.inFlight.push_back(upload);
    // A request, reply or notice is marked before anything else goes up: the receivers of
    // such a document must not see it again because a later one's marking failed.
    if (upload.markAtOnce) {
        while (!line.inFlight.empty())
            finishUpload(context, line.inFlight);
        markSent(context, conn);
    }
}

void SendCycle::keepUploadsFew(CycleContext &context, Pipeline &line)
{
    // Uploads stay queued on the lane, so that it goes on while a group is marked; a few
    // large ones at most, since a stop waits for them.
    const auto queuedBytes = [&line] {
        qint64 bytes = 0;
        for (const Upload &u : line.inFlight)
            bytes += u.size;
        return bytes;
    };
    while (qsizetype(line.inFlight.size()) > TransferLimits::kUploadsQueued
           || (line.inFlight.size() > 1 && queuedBytes() > TransferLimits::kUploadBytesQueued))
        finishUpload(context, line.inFlight);
}

void SendCycle::endCycle(CycleContext &context, ado::Connection &conn, Pipeline &line)
{
    // Rows built ahead of a stop are dropped as they are: nothing of them was written. Their
    // packages are freed here, while the job's folders they were lent are still there.
    m_workers.waitForDone();
    line.ahead.clear();
    while (!line.inFlight.empty())
        finishUpload(context, line.inFlight);
    markSent(context, conn);
    if (m_sending == Sending::NotYet)
        return;
    platform::FtpSession &ftp = m_lane.session();
    if (m_sending == Sending::Going || ftp.isConnected())
        ftp.disconnect();
    rt::notifier().progress(0, 100);
}

SendCycle::Build SendCycle::BuildPackage(OutgoingRow row, clsEncripta &cipher,
                                         const QString &networkKey, const QString &folder)
{
    Build built;
    // A row no receiver could take is refused before anything is built.
    const QString content = TransferPackage::OutgoingContent(row, cipher, networkKey);
    built.refusal = TransferPackage::Refusal(row, content);
    if (!built.refusal.isEmpty())
        return built;
    // A package that cannot be built whole is abandoned: nothing of it reaches the server.
    try {
        built.package =
            TransferPackage::FromOutgoingRow(std::move(row), content, cipher, networkKey, folder);
    } catch (const rt::Error &e) {
        built.error.emplace(e.number(), e.description());
        return built;
    }
    const QFileInfo archive(built.package->PackagePath());
    if (!archive.exists()) {
        built.failure =
            QStringLiteral("Não Foi Possível Criar o Ficheiro ") + built.package->Name().Name();
        built.package.reset();
        return built;
    }
    built.size = archive.size();
    return built;
}

void SendCycle::readAhead(CycleContext &context, ado::Connection &conn, Pipeline &line,
                          const SchedulerFlags &flags)
{
    const QList<std::int64_t> &keys = line.keys;
    qsizetype &next = line.next;
    std::deque<Ahead> &ahead = line.ahead;
    qint64 &bytesAhead = line.bytesAhead;
    // A few rows more than there are workers keep them all busy; the budget keeps a run of
    // large attachments from holding them all in memory at once (one row always goes).
    const auto maxAhead = qsizetype(2 * m_workers.size() + 1);
    while (next < keys.size() && !flags.endAsked() && qsizetype(ahead.size()) < maxAhead
           && (ahead.empty() || bytesAhead < TransferLimits::kBytesInFlight)) {
        Ahead a;
        a.numRegisto = keys.at(next++);
        OutgoingRow row;
        try {
            const std::unique_ptr<ado::Recordset> rs =
                BoundCommand::query(conn,
                                    QStringLiteral("Select * from FicheirosEnviar With "
                                                   "(RowLock) where NumRegisto=? and "
                                                   "Enviada='N'"),
                                    {rt::Variant(double(a.numRegisto))});
            if (rs->Eof())
                continue; // sent or changed by another program since the cycle started
            // The record set goes here: the attachments' bytes are the build's alone.
            row = OutgoingRow::Read(*rs);
            a.tentativas = fieldText(*rs, QStringLiteral("Tentativas"));
        } catch (const std::exception &) {
            a.readError = std::current_exception();
            ahead.push_back(std::move(a));
            continue;
        }
        a.bytes = row.Bytes();
        a.row = row.WithoutAttachments();
        bytesAhead += a.bytes;
        // Each build has its own cipher object and folder.
        auto build = [whole = std::move(row), networkKey = context.settings().ChaveCifra,
                      lease = context.packageFolders().lease()]() mutable {
            // Taken out of the task, so they are gone by the time its result is ready.
            PackageFolders::Lease folder = std::move(lease);
            clsEncripta cipher;
            Build built = BuildPackage(std::exchange(whole, {}), cipher, networkKey, folder.path());
            if (built.package)
                built.package->HoldFolder(std::move(folder));
            return built;
        };
        if (a.bytes < TransferLimits::kPooledSize || a.row.Tipo == TransferTipo::Pedido) {
            // A small row is built here; so is a request, whose name takes random digits from
            // the program's one generator, which only this thread uses.
            std::promise<Build> now;
            try {
                now.set_value(build());
            } catch (...) {
                now.set_exception(std::current_exception());
            }
            a.built = now.get_future();
        } else {
            a.built = m_workers.run(std::move(build));
        }
        ahead.push_back(std::move(a));
    }
}

std::optional<SendCycle::Upload> SendCycle::prepareRow(CycleContext &context, ado::Connection &conn,
                                                       Ahead &ahead, clsEncripta &cipher,
                                                       std::unique_ptr<TransferPackage> &package)
{
    if (ahead.readError)
        std::rethrow_exception(ahead.readError);
    const std::int64_t numRegisto = ahead.numRegisto;
    const OutgoingRow &row = ahead.row;
    Build built = ahead.built.get();
    // Whether the row stays for what it holds is told again by each cycle.
    m_rowsThatStay.remove(numRegisto);
    if (!built.refusal.isEmpty()) {
        // It stays pending (its program may still mend it), and the site is told once per
        // run, not at every cycle.
        m_rowsThatStay.insert(numRegisto);
        if (m_refusedRows.value(numRegisto) != built.refusal) {
            m_refusedRows.insert(numRegisto, built.refusal);
            CycleText::LogFailure(QStringLiteral("O documento com NumRegisto %1 não pode ser "
                                                 "enviado: %2.")
                                      .arg(QString::number(numRegisto), built.refusal));
        }
        return {};
    }
    if (built.error) {
        CycleText::LogError(built.error->first, built.error->second);
        return {};
    }
    if (!built.failure.isEmpty()) {
        CycleText::LogFailure(built.failure);
        return {};
    }

    const QString baseName = built.package->Name().BaseName();
    if (built.size > TransferLimits::kMaximumSize) {
        // It can never be sent: said once per run, not at every cycle.
        m_rowsThatStay.insert(numRegisto);
        if (!m_tooLargeRows.contains(numRegisto)) {
            m_tooLargeRows.insert(numRegisto);
            CycleText::LogFailure(QStringLiteral("O ficheiro ") + baseName
                                  + QStringLiteral(" tem mais de 20 MB e nunca poderá ser "
                                                   "enviado."));
        }
        return {};
    }
    if (built.size > TransferLimits::kSendLimit) {
        m_rowsThatStay.insert(numRegisto);
        holdLargePackage(context, conn, row, numRegisto, baseName, cipher);
        return {};
    }

    // A request keeps the name chosen for it from before its first upload: should the program
    // stop before the row is marked, it goes again as the same request, not as a second one.
    const QString finalName = built.package->Name().Name();
    const QString &documentType = row.Tipo;
    if (documentType == TransferTipo::Pedido && row.EnviadaNomeFicheiro != finalName)
        BoundCommand::execute(conn,
                              QStringLiteral("Update FicheirosEnviar Set EnviadaNomeFicheiro=? "
                                             "Where NumRegisto=? and Enviada='N'"),
                              {finalName, rt::Variant(double(numRegisto))});

    package = std::move(built.package);
    return Upload {numRegisto, finalName, rt::clng(rt::val(ahead.tentativas) + 1),
                   TransferTipo::IsSystemType(documentType), built.size};
}

void SendCycle::startUpload(std::unique_ptr<TransferPackage> package)
{
    // Uploaded under a name no receiver's mask matches, and given its own name only once
    // it is complete. The final name is the row's own: a file under it is this document from
    // an earlier attempt whose marking failed, and is replaced.
    const TransferFileName &name = package->Name();
    rt::notifier().statusText(QStringLiteral("Enviando Ficheiro ") + name.BaseName());
    const bool absent = m_namesInSendFolder && !m_namesInSendFolder->contains(name.Name().toLower())
        && !m_namesInSendFolder->contains(name.HiddenName().toLower());
    m_lane.startUpload(std::move(package), absent);
}

void SendCycle::finishUpload(CycleContext &context, std::deque<Upload> &uploads)
{
    const Upload feito = std::move(uploads.front());
    uploads.pop_front();
    const std::optional<TransferLane::Done> done = m_lane.finish();
    // Only the upload of this row's own package may mark it sent.
    const bool itsOwn = done && done->package && done->package->Name().Name() == feito.fileName;
    if (!itsOwn || !done->result.ok) {
        // Behind a lost connection every queued upload fails the same way: said once.
        if (m_connectionLost)
            return;
        m_connectionLost = done && done->result.connectionLost;
        const QString failureLine =
            QStringLiteral("Não Foi Possível Enviar o Ficheiro :") + feito.fileName;
        CycleText::LogFailure(failureLine);
        const QString causeText = !done ? QString()
            : itsOwn
            ? done->result.cause
            : QStringLiteral("Erro interno: a transferência terminada não era a deste ficheiro");
        CycleText::LogFailure(causeText);
        RecordCommunicationState(context, true, failureLine + u' ' + CycleText::Agora(), causeText);
        return;
    }
    // Marked with the documents sent just before or after it, in one commit.
    if (m_sentToMark.isEmpty())
        m_firstSentToMark.start();
    m_sentToMark.append(feito);
}

void SendCycle::markSent(CycleContext &context, ado::Connection &conn)
{
    // The uploads finished at the end of a run can outnumber a group: one commit per group.
    const QList<Upload> sent = std::exchange(m_sentToMark, {});
    std::optional<std::int64_t> notMarked;
    for (qsizetype at = 0; at < sent.size(); at += TransferLimits::kMarkGroup) {
        const std::optional<std::int64_t> first =
            markGroup(sent.mid(at, TransferLimits::kMarkGroup), conn);
        if (!notMarked)
            notMarked = first;
    }
    // A row that could not be marked may be the first sign of a database that can no longer
    // be written: then nothing more goes up in this cycle.
    if (notMarked && m_sending == Sending::Going && !rowsCanBeMarked(context, conn))
        m_sending = Sending::Stopped;
}

std::optional<std::int64_t> SendCycle::markGroup(const QList<Upload> &group, ado::Connection &conn)
{
    // A commit waits for the disk; the rows of a group share one. Should the program stop
    // before it, those rows go again under the same names, and receivers take the copies as
    // the duplicates they are.
    const auto mark = [&conn](const Upload &d) {
        BoundCommand::execute(conn,
                              QStringLiteral("Update FicheirosEnviar Set Enviada='S', "
                                             "EnviadaData=?, EnviadaNomeFicheiro=?, Tentativas=?, "
                                             "Resposta=0 Where NumRegisto=?"),
                              {CycleText::Hoje(), d.fileName, rt::Variant(d.attempts),
                               rt::Variant(double(d.numRegisto))});
    };
    try {
        ado::Transaction marking(conn);
        for (const Upload &d : group)
            mark(d);
        marking.commit();
        return std::nullopt;
    } catch (const std::exception &) {
    }
    // One row that cannot be marked keeps no other pending: each on its own.
    std::optional<std::int64_t> notMarked;
    for (const Upload &d : group) {
        try {
            mark(d);
        } catch (const std::exception &e) {
            // The document is on the server but its row stays pending (it goes again, and the
            // receiver takes the copy as the duplicate it is): the operator must know which one.
            CycleText::LogFailure(QStringLiteral("O ficheiro %1 foi enviado, mas o documento com "
                                                 "NumRegisto %2 não foi marcado como enviado:")
                                      .arg(d.fileName, QString::number(d.numRegisto)));
            CycleText::LogError(e);
            if (!notMarked)
                notMarked = d.numRegisto;
        }
    }
    return notMarked;
}

void SendCycle::holdLargePackage(CycleContext &context, ado::Connection &conn,
                                 const OutgoingRow &row, std::int64_t numRegisto,
                                 const QString &baseName, clsEncripta &cipher)
{
    // Held, never sent, as the network's rule has it, by night as by day: said once per run, as
    // the other rows that stay are.
    if (!m_heldRows.contains(numRegisto)) {
        m_heldRows.insert(numRegisto);
        logTooLarge(baseName);
    }
    // The site's programs hear of it by day.
    if (inNightWindow(context))
        return;
    // Only a row another program changed is written: rewriting one as it is would still read
    // its attachments whole into memory.
    BoundCommand::execute(conn,
                          QStringLiteral("Update FicheirosEnviar Set Enviada='N' Where "
                                         "NumRegisto=? and (Enviada<>'N' or Enviada is null)"),
                          {rt::Variant(double(numRegisto))});
    // The site is told once per run, not at every cycle.
    if (m_largeNoticesSent.contains(numRegisto))
        return;
    const QString noticeText = cipher.Encripta(
        TransferPackage::kTextCipher, context.settings().ChaveCifra,
        QStringLiteral("Ficheiro ") + baseName + QStringLiteral(" demasiado grande."));
    const ReceivedDocument notice {.Emissor = TransferTipo::CodigoSistema,
                                   .Receptor = row.Emissor,
                                   .Tipo = TransferTipo::FicheiroGrande,
                                   .Conteudo = noticeText,
                                   .Modulo = 1};
    if (m_inbox.storeNotice(conn, notice))
        m_largeNoticesSent.insert(numRegisto);
}

} // namespace dravik
