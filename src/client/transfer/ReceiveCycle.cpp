#include "ReceiveCycle.h"

#include "PackageWorkers.h"
#include "PollList.h"
#include "TransferLane.h"
#include "TransferLimits.h"
#include "ciphers/clsEncripta.h"
#include "client/core/CommunicationState.h"
#include "client/core/CycleContext.h"
#include "client/core/CycleText.h"
#include "client/core/PackageFolders.h"
#include "client/core/SchedulerFlags.h"
#include "client/core/SiteConnection.h"
#include "client/core/TransferFileName.h"
#include "client/core/TransferTipo.h"
#include "platform/ado/Connection.h"
#include "platform/ftp/FtpSession.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"

#include <QDir>

using namespace ciphers;

namespace dravik {

namespace {

// The line of a file that could not be taken in, in the log and in the state record.
QString receiveFailure(const QString &name)
{
    return QStringLiteral("Não Foi Possível Receber o Ficheiro ") + name;
}

// The file, in the program folder, of what the receive cycle remembers of refused files.
QString refusedFilesPath(const CycleContext &context)
{
    const QString folder = context.settings().AppPath;
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("Dravik.refused"));
}

} // namespace

ReceiveCycle::ReceiveCycle(TransferLane &lane, PackageWorkers &workers)
    : m_lane(lane)
    , m_workers(workers)
{
}

ReceiveCycle::~ReceiveCycle() = default;

ReceiveCycle::FetchQueue::~FetchQueue()
{
    // An open still running holds its package and folder: both go here, before the job's
    // folders.
    workers.waitForDone();
}

void ReceiveCycle::FetchQueue::drop(TransferLane &lane)
{
    lane.abandon();
    workers.waitForDone();
    onLane.clear();
    fetches.clear();
    bytes = 0;
}

void ReceiveCycle::run(CycleContext &context, SchedulerFlags &flags)
{
    // Every file of the half shares the job's connection: opening one per file cost more than
    // storing the file.
    m_flags = &flags;
    m_connectionLost = false;
    m_later.reset();
    m_folder = context.settings().FtpPastaRecepcao;
    m_refused.useFile(refusedFilesPath(context));
    m_refused.startCycle();
    sayRefusedFilesNotes();
    const QList<PollEntry> pollEntries = BuildPollList(context);
    if (pollEntries.isEmpty())
        return;
    m_refusalsSaid = 0;
    m_refusalsCounted = 0;
    receivePolled(context, pollEntries);
    // The refusals past the first few, by count.
    if (m_refusalsCounted > 0)
        CycleText::LogFailure(QStringLiteral("Mais %1 ficheiros foram recusados neste ciclo e "
                                             "ficam no servidor.")
                                  .arg(m_refusalsCounted));
}

void ReceiveCycle::receivePolled(CycleContext &context, const QList<PollEntry> &pollEntries)
{
    const QString &downloadFolder = m_folder;
    m_lane.prepare(context);
    rt::notifier().statusText(QStringLiteral("Efectuando Ligação ao Site FTP Tevra"));

    bool systemChannelPolled = false;
    for (const PollEntry &pollEntry : pollEntries) {
        if (m_flags->endAsked())
            break;
        const QString &code = pollEntry.Codigo;
        // The system channel is polled once per cycle, request by request, however many
        // pending requests put it on the poll list.
        if (code == TransferTipo::CodigoSistema) {
            if (systemChannelPolled)
                continue;
            systemChannelPolled = true;
        }

        if (m_lane.session().connect() != 0) {
            m_lane.connectionFailed(context, QStringLiteral("Não Foi Estabelecida Ligação"));
            return;
        }
        RecordCommunicationState(context, false, QString());
        if (!m_lane.enterFolder(context, downloadFolder))
            return;
        rt::notifier().statusText(QStringLiteral("Extraindo Lista de Transacções para o Código:")
                                  + code);
        receiveEntry(context, code, pollEntry.Contribuinte);
        // A connection lost and not made again was said once: the other entries wait.
        if (m_connectionLost)
            return;
        m_lane.session().disconnect();
        m_lane.prepare(context);
    }
    receiveLater(context);
}

void ReceiveCycle::receiveLater(CycleContext &context)
{
    // Not started once a stop is asked; the memory offers it again at the next cycle.
    if (!m_later || m_flags->endAsked())
        return;
    const Later later = *std::exchange(m_later, std::nullopt);
    if (m_lane.session().connect() != 0) {
        m_lane.connectionFailed(context, QStringLiteral("Não Foi Estabelecida Ligação"));
        return;
    }
    if (!m_lane.enterFolder(context, m_folder))
        return;
    m_mask = later.mask;
    try {
        receiveListed(context, {later.file}, later.code, later.contribuinte);
    } catch (const std::exception &e) {
        CycleText::LogError(e);
    }
    keepRefusedFiles();
    m_lane.session().disconnect();
    m_lane.prepare(context);
}

void ReceiveCycle::keepRefusedFiles()
{
    m_refused.save();
    sayRefusedFilesNotes();
}

void ReceiveCycle::receiveEntry(CycleContext &context, const QString &code,
                                const QString &contribuinte)
{
    const auto listAndReceive = [&](const QString &mask, const QString &contribuinte) {
        try {
            const Listing listing = listFolder(context, mask);
            if (listing != Listing::Failed)
                receiveListed(context,
                              plan(mask, {code, contribuinte}, m_lane.fileList(),
                                   listing == Listing::Complete),
                              code, contribuinte);
        } catch (const std::exception &e) {
            // The next listing goes on.
            CycleText::LogError(e);
        }
        keepRefusedFiles();
    };

    if (code != TransferTipo::CodigoSistema) {
        listAndReceive(TransferFileName::ReceiveMask(code), contribuinte);
        return;
    }
    // Each request's replies are fetched under that request's own taxpayer number.
    for (const PendingRequest &pendingRequest : PendingRequests(context)) {
        if (m_flags->endAsked() || m_connectionLost)
            return;
        if (!pendingRequest.Numero.isEmpty())
            listAndReceive(TransferFileName::ReplyMask(pendingRequest.Numero),
                           pendingRequest.Contribuinte);
    }
}

ReceiveCycle::Listing ReceiveCycle::listFolder(CycleContext &context, const QString &mask)
{
    const int listed = m_lane.listFiles(mask);
    if (listed == 0)
        return Listing::Complete;
    const QString folder = m_lane.session().remoteDirectory();
    if (listed != platform::FtpSession::ListingCut
        && listed != platform::FtpSession::PastDeadline) {
        // A folder that cannot be listed is no empty folder: documents may wait there.
        const QString failureLine = QStringLiteral("Não Foi Possível Obter a Lista de Ficheiros da "
                                                   "Pasta ")
            + folder + QStringLiteral(" no Site de FTP!");
        m_lane.logFailure(failureLine);
        RecordCommunicationState(context, true, failureLine + u' ' + CycleText::Agora(),
                                 m_lane.session().failureCause());
        return Listing::Failed;
    }
    // The names read before the cut are files on the server: taken, so that a listing without
    // end stops no document. The session dropped the connection with the listing.
    const QString cutLine = QStringLiteral("A Lista de Ficheiros da Pasta ") + folder
        + QStringLiteral(" no Site de FTP Foi Interrompida: Recebem-se os Ficheiros Já Listados!");
    m_lane.logFailure(cutLine);
    RecordCommunicationState(context, true, cutLine + u' ' + CycleText::Agora(),
                             m_lane.session().failureCause());
    return reconnect(context) ? Listing::Cut : Listing::Failed;
}

void ReceiveCycle::receiveListed(CycleContext &context, const QList<Listed> &listed,
                                 const QString &code, const QString &contribuinte)
{
    // The listing's documents are stored on the job's connection, a group of them under one
    // commit: each commit waits for the disk. A file is marked fetched on the server only once
    // its document's commit has returned.
    const SiteConnection site(context);
    if (!site.isOpen())
        return;
    try {
        receiveEach(context, *site, listed, code, contribuinte);
    } catch (...) {
        m_lane.abandon();
        commitStored(context);
        throw;
    }
    commitStored(context);
}

void ReceiveCycle::receiveEach(CycleContext &context, ado::Connection &conn,
                               const QList<Listed> &listed, const QString &code,
                               const QString &contribuinte)
{
    const qsizetype n = listed.size();
    // A refused file left to wait is still a file this site has not received: the state
    // says so once for the listing, and the log said it when the file was refused.
    const auto waiting = std::find_if(listed.cbegin(), listed.cend(),
                                      [](const Listed &f) { return f.step == Step::Wait; });
    if (waiting != listed.cend())
        RecordCommunicationState(context, true,
                                 receiveFailure(waiting->name) + u' ' + CycleText::Agora());
    // The cycle's thread wakes when the open it waits for ends, or the download in flight: the
    // lane must not stand idle while a document is opened or stored.
    m_lane.setTransferEndedHandler([this] { m_wakeup.notify(); });
    clsEncripta cipher; // this thread's, for storing
    FetchQueue queue(m_workers);
    for (qsizetype k = 0; k < n && !m_flags->endAsked() && !m_connectionLost; ++k) {
        rt::notifier().statusText(QStringLiteral("A Efectuar Download (Ficheiro ")
                                  + QString::number(k + 1) + QStringLiteral(" de ")
                                  + QString::number(n) + u')');
        const Listed &file = listed.at(k);
        TakeIn taken {Outcome::Taken};
        bool lost = false;
        if (file.step == Step::RenameOnly) {
            // Taken in earlier in this run: only the rename is still owed.
            markFetched(context, file.name);
        } else if (file.step == Step::Fetch) {
            std::optional<Fetch> fetch = takeTurn(context, listed, k, queue, code, contribuinte);
            if (!fetch)
                break; // a stop came before its download started
            taken = takeIn(context, conn, *fetch, file, code, contribuinte, cipher);
            lost = fetch->failure && fetch->failure->connectionLost;
        }
        if (lost) {
            // Every download queued behind it failed with it: they start again from the next
            // turn once the connection is made again.
            queue.drop(m_lane);
            queue.next = k + 1;
        } else {
            fetchAhead(context, listed, k + 1, queue, false, code, contribuinte);
        }
        if (taken.outcome != Outcome::Taken)
            sayNotTaken(context, file.name, taken);
        else if (file.step == Step::Fetch)
            m_refused.forget(file.name);
        if (lost && !reconnect(context))
            break;
        rt::notifier().progress(0, 100);
    }
    // A file fetched ahead of a stop stays on the server for the next cycle.
    m_lane.abandon();
    m_lane.setTransferEndedHandler({});
}

QList<ReceiveCycle::Listed> ReceiveCycle::plan(const QString &mask, const Polled &polled,
                                               const QList<RemoteFile> &files, bool complete)
{
    QList<Listed> listed;
    listed.reserve(files.size());
    QList<RefusedFiles::Listed> named; // each name once, for the memory of refused files
    QList<qsizetype> place; // where each of those is in listed
    QSet<QString> seen;
    for (const RemoteFile &f : files) {
        Listed file {f.FileName, std::max<qint64>(f.FileSize, 0), f.FileTime};
        if (seen.contains(file.name)) {
            // One file, whatever the server's listing says.
            file.step = Step::Skip;
        } else {
            seen.insert(file.name);
            // A file listed without its size may be as large as any package; one larger than
            // any package is never fetched.
            const qint64 cost = file.size > TransferLimits::kMaximumSize ? 0
                : file.size > 0                                          ? file.size
                                : TransferLimits::kMaximumSize;
            named.append({file.name, cost, file.size, file.time});
            place.append(listed.size());
        }
        listed.append(file);
    }
    const QList<RefusedFiles::Decision> decisions = m_refused.plan({mask, polled, complete}, named);
    for (qsizetype i = 0; i < named.size(); ++i) {
        Listed &file = listed[place.at(i)];
        if (m_storedAwaitingRename.contains(file.name)) {
            file.step = Step::RenameOnly;
        } else if (decisions.at(i) == RefusedFiles::Decision::Wait) {
            // Said when it was refused; tried again once what refused it may have changed.
            file.step = Step::Wait;
        } else if (decisions.at(i) == RefusedFiles::Decision::RetryLast) {
            // A slow transfer holds no other file back: it comes after them all.
            file.step = Step::Later;
            m_later = Later {mask, polled.code, polled.taxpayer, file};
            m_later->file.step = Step::Fetch;
        } else if (file.size > TransferLimits::kMaximumSize) {
            // A package larger than any sender may send is junk: left on the server, not
            // downloaded, and said again only when the listing shows it changed.
            file.step = Step::Skip;
            if (sayRefusal())
                CycleText::LogFailure(QStringLiteral("O ficheiro ") + file.name
                                      + QStringLiteral(" tem mais de 20 MB e não será recebido."));
            m_refused.refused(file.name, mask, refusalOf(file, RefusalKind::Content));
        }
    }
    m_mask = mask;
    return listed;
}

ReceiveCycle::TakeIn ReceiveCycle::refuse(const Listed &file, const QString &line,
                                          const QString &cause,
                                          const RefusedFiles::Refusal &refusal)
{
    m_refused.refused(file.name, m_mask, refusal);
    TakeIn refused(Outcome::Refused);
    refused.cause = cause;
    refused.causeSaid = true;
    refused.said = sayRefusal();
    if (refused.said)
        CycleText::LogFailure(line, cause);
    return refused;
}

bool ReceiveCycle::sayRefusal()
{
    if (m_refusalsSaid < TransferLimits::kRefusalsSaidInFull) {
        ++m_refusalsSaid;
        return true;
    }
    ++m_refusalsCounted;
    return false;
}

RefusedFiles::Refusal ReceiveCycle::refusalOf(const Listed &file, RefusalKind kind)
{
    RefusedFiles::Refusal refusal(kind);
    refusal.size = file.size;
    refusal.time = file.time;
    return refusal;
}

void ReceiveCycle::sayRefusedFilesNotes()
{
    for (const QString &line : m_refused.notes())
        CycleText::LogFailure(line);
}

std::optional<ReceiveCycle::Fetch> ReceiveCycle::takeTurn(CycleContext &context,
                                                          const QList<Listed> &listed, qsizetype k,
                                                          FetchQueue &queue, const QString &code,
                                                          const QString &contribuinte)
{
    fetchAhead(context, listed, k, queue, false, code, contribuinte);
    if (queue.fetches.empty() && m_flags->endAsked())
        return std::nullopt;
    if (queue.fetches.empty() || queue.fetches.front().turn != k) {
        // The plan gives every turn to fetch its place in the queue: anything else is a fault
        // of this program. The file stays on the server, and the queue starts afresh after it.
        queue.drop(m_lane);
        queue.next = k + 1;
        Fetch lost;
        lost.turn = k;
        lost.name = listed.at(k).name;
        lost.error = std::make_exception_ptr(
            rt::Error(rt::ErrInvalidCall,
                      QStringLiteral("Erro interno: o ficheiro %1 não estava na fila de "
                                     "transferências")
                          .arg(lost.name)));
        return lost;
    }
    // Its download ends (and the next ones start) before it is opened; while it is opened,
    // the downloads ahead go on.
    while (queue.fetches.front().onLane)
        fetchAhead(context, listed, k, queue, true, code, contribuinte);
    Fetch fetch = std::move(queue.fetches.front());
    queue.fetches.pop_front();
    queue.bytes -= fetch.bytes;
    const auto opened = [&fetch] {
        return fetch.opened.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    const auto downloaded = [&queue, this] {
        return !queue.onLane.empty() && m_lane.transferEnded();
    };
    while (fetch.opened.valid() && !opened()) {
        if (downloaded())
            fetchAhead(context, listed, k, queue, true, code, contribuinte);
        else
            m_wakeup.wait([&] { return opened() || downloaded(); });
    }
    return fetch;
}

void ReceiveCycle::fetchAhead(CycleContext &context, const QList<Listed> &listed, qsizetype current,
                              FetchQueue &queue, bool endDownload, const QString &code,
                              const QString &contribuinte)
{
    if (endDownload && !queue.onLane.empty()) {
        // The lane ends its downloads in the order they were started.
        Fetch &fetch = *queue.onLane.front();
        queue.onLane.pop_front();
        fetch.onLane = false;
        std::optional<TransferLane::Done> done = m_lane.finish();
        if (!done || !done->package || done->package->Name().Name() != fetch.name) {
            // The lane ended a download of another file: none of this file is taken in.
            fetch.error = std::make_exception_ptr(
                rt::Error(rt::ErrInvalidCall,
                          QStringLiteral("Erro interno: a transferência terminada não era a do "
                                         "ficheiro %1")
                              .arg(fetch.name)));
        } else if (!done->result.ok) {
            fetch.failure = done->result;
        } else if (done->result.bytes < TransferLimits::kPooledSize) {
            fetch.small = std::move(done->package);
        } else {
            // Opened on a worker with a cipher object of its own.
            fetch.opened = m_workers.run(
                [downloaded = std::move(done->package), code, contribuinte,
                 networkKey = context.settings().ChaveCifra]() mutable {
                    // Taken out of the task: a package that fails to open is gone, with its
                    // files, by the time the failure is seen.
                    std::unique_ptr<TransferPackage> package = std::move(downloaded);
                    clsEncripta cipher;
                    OpenedPackage result;
                    result.opened = OpenPackage(*package, code, contribuinte, cipher, networkKey);
                    result.package = std::move(package);
                    return result;
                },
                [this] { m_wakeup.notify(); });
        }
    }
    // A few files more than there are workers keep them all busy; the budget keeps a run of
    // large packages from being opened all at once (one file always goes). The turns the loop
    // has passed are never started.
    queue.next = std::max(queue.next, current);
    const auto maxAhead = qsizetype(2 * m_workers.size() + 1);
    while (qsizetype(queue.onLane.size()) < TransferLimits::kDownloadsQueued
           && queue.next < listed.size() && !m_flags->endAsked() && queue.next - current < maxAhead
           && (queue.fetches.empty() || queue.bytes < TransferLimits::kBytesInFlight)) {
        const qsizetype k = queue.next++;
        const Listed &file = listed.at(k);
        if (file.step != Step::Fetch)
            continue;
        Fetch fetch;
        fetch.turn = k;
        fetch.name = file.name;
        // A file listed without its size may be as large as any package.
        fetch.bytes = file.size > 0 ? file.size : TransferLimits::kMaximumSize;
        try {
            // A name the listing gave that no package may have fails this file alone.
            PackageFolders::Lease folder = context.packageFolders().lease();
            auto package = std::make_unique<TransferPackage>(file.name, folder.path());
            package->HoldFolder(std::move(folder));
            m_lane.startDownload(std::move(package), file.size);
            fetch.onLane = true;
        } catch (const std::exception &) {
            fetch.error = std::current_exception();
        }
        queue.bytes += fetch.bytes;
        queue.fetches.push_back(std::move(fetch));
        // A deque keeps its elements in place as it grows at the back and shrinks at the front.
        if (queue.fetches.back().onLane)
            queue.onLane.push_back(&queue.fetches.back());
    }
}

ReceiveCycle::Opened ReceiveCycle::OpenPackage(TransferPackage &package, const QString &code,
                                               const QString &contribuinte, clsEncripta &cipher,
                                               const QString &networkKey)
{
    package.Unpack();
    Opened opened;
    opened.text = package.ReadText(cipher, networkKey);
    const QString &name = package.Name().Name();
    // A header that does not read, or that names neither this code nor this taxpayer number,
    // is refused: the file is the same at every cycle.
    try {
        opened.header = TransferHeader::Read(opened.text);
    } catch (const rt::Error &e) {
        opened.refusal = QString::number(e.number()) + QStringLiteral(" - ") + e.description();
        opened.refusalCause = QStringLiteral("O texto do pacote não começa pelo cabeçalho que os "
                                             "programas da rede escrevem");
        return opened;
    }
    if (!opened.header.IsValidFor(code, contribuinte)) {
        opened.refusal = QStringLiteral("Ficheiro ") + name + QStringLiteral(" não validado!");
        opened.refusedForAddress = true;
        // What the site may mend: the taxpayer number its ClientesPLW has for the client.
        opened.refusalCause = QStringLiteral("O cabeçalho do pacote não traz o código %1 nem o "
                                             "contribuinte %2 com que este posto o procurou")
                                  .arg(code, contribuinte);
        return opened;
    }
    if (package.Name().Tipo() != TransferTipo::Recibo) {
        opened.attachments = package.Attachments();
        opened.droppedEntries = package.DroppedEntries();
        package.DecipherAttachments(cipher, networkKey);
    }
    return opened;
}

ReceiveCycle::TakeIn ReceiveCycle::takeIn(CycleContext &context, ado::Connection &conn,
                                          Fetch &fetch, const Listed &file, const QString &code,
                                          const QString &contribuinte, clsEncripta &cipher)
{
    const QString &name = file.name;
    if (fetch.failure) {
        if (fetch.failure->tooSlow) {
            // Not refused for what it holds, but remembered, so that it holds back no cycle
            // after this one: tried again on a growing wait, after every other file.
            m_refused.refused(name, m_mask, refusalOf(file, RefusalKind::Slow));
        }
        if (fetch.failure->tooLarge) {
            // Swapped on the server since the listing, or larger than any package: stopped at
            // its bound.
            return refuse(file,
                          QStringLiteral("O ficheiro %1 tem mais de %2 bytes e não será recebido.")
                              .arg(name, QString::number(TransferLane::downloadBound(file.size))),
                          QStringLiteral("A transferência foi interrompida nesse tamanho: nenhum "
                                         "pacote da rede é maior"),
                          refusalOf(file, RefusalKind::Content));
        }
        TakeIn failed;
        failed.cause = fetch.failure->cause;
        return failed;
    }
    OpenedPackage opened;
    try {
        if (fetch.error)
            std::rethrow_exception(fetch.error);
        if (fetch.small) {
            opened.opened = OpenPackage(*fetch.small, code, contribuinte, cipher,
                                        context.settings().ChaveCifra);
            opened.package = std::move(fetch.small);
        } else {
            opened = fetch.opened.get();
        }
    } catch (const std::exception &e) {
        // The error's line and cause; a damaged package is the same at the next cycle.
        TakeIn notTaken(TransferPackage::IsDamage(e) ? Outcome::Refused : Outcome::Failed);
        notTaken.cause = CycleText::CauseOf(e);
        notTaken.causeSaid = true;
        if (notTaken.outcome == Outcome::Refused) {
            m_refused.refused(name, m_mask, refusalOf(file, RefusalKind::Content));
            notTaken.said = sayRefusal();
        }
        if (notTaken.said)
            CycleText::LogError(e);
        return notTaken;
    }
    // A package is stored under the name it was downloaded for, and under no other.
    if (fetch.name != name || !opened.package || opened.package->Name().Name() != name) {
        CycleText::LogFailure(QStringLiteral("Erro interno: o pacote transferido para o ficheiro "
                                             "%1 não foi guardado.")
                                  .arg(name));
        return {};
    }
    if (!opened.opened.refusal.isEmpty()) {
        RefusedFiles::Refusal refusal = refusalOf(
            file, opened.opened.refusedForAddress ? RefusalKind::Address : RefusalKind::Content);
        // What the site's data must come to name for the file to pass.
        refusal.headerCode = opened.opened.header.Codigo;
        refusal.headerTaxpayer = opened.opened.header.Contribuinte;
        return refuse(file, opened.opened.refusal, opened.opened.refusalCause, refusal);
    }
    if (!m_inbox.store(conn, opened.opened, name, contribuinte, cipher,
                       context.settings().ChaveCifra)) {
        // Logged with its cause by the writer; the mail says it too.
        TakeIn failed;
        failed.cause = m_inbox.failureCause();
        failed.causeSaid = true;
        return failed;
    }
    if (m_inbox.groupDue())
        commitStored(context);
    return {Outcome::Taken};
}

bool ReceiveCycle::reconnect(CycleContext &context)
{
    if (m_connectionLost)
        return false;
    platform::FtpSession &session = m_lane.session();
    if (session.isConnected())
        return true;
    if (session.connect() != 0) {
        m_lane.connectionFailed(context, QStringLiteral("Não Foi Estabelecida Ligação"));
        m_connectionLost = true;
        return false;
    }
    if (!m_lane.enterFolder(context, m_folder)) {
        m_connectionLost = true;
        return false;
    }
    return true;
}

void ReceiveCycle::sayNotTaken(CycleContext &context, const QString &name, const TakeIn &taken)
{
    // The failure is written once the documents before it are safe; their renames wait until
    // it is said, as they may have to connect again.
    const QStringList committed = commitGroup(context);
    if (taken.said) {
        const QString failureLine = receiveFailure(name);
        RecordCommunicationState(context, true, failureLine + u' ' + CycleText::Agora(),
                                 taken.cause);
        CycleText::LogFailure(failureLine);
        if (!taken.cause.isNull() && !taken.causeSaid)
            CycleText::LogFailure(taken.cause);
    }
    for (const QString &stored : committed)
        markFetched(context, stored);
}

QStringList ReceiveCycle::commitGroup(CycleContext &context)
{
    InboxWriter::Committed done = m_inbox.commit();
    if (done.failure) {
        // Nothing of the group is stored and none of its files marked: the next cycle takes
        // them in again.
        const QString failureLine =
            QStringLiteral("Não Foi Possível Guardar os Ficheiros ") + done.names.join(u' ');
        CycleText::LogFailure(failureLine);
        try {
            std::rethrow_exception(done.failure);
        } catch (const std::exception &e) {
            CycleText::LogError(e);
        }
        RecordCommunicationState(context, true, failureLine + u' ' + CycleText::Agora());
        return {};
    }
    // Only a notice that is safely stored may start the updater.
    if (done.updateNotice)
        m_flags->UpdateAvailable = true;
    return done.names;
}

void ReceiveCycle::commitStored(CycleContext &context)
{
    for (const QString &name : commitGroup(context))
        markFetched(context, name);
}

void ReceiveCycle::markFetched(CycleContext &context, const QString &name)
{
    // Owed until the server has done it: the file is not stored again meanwhile.
    m_storedAwaitingRename.insert(name);
    // After a lost connection that could not be made again (said once), it waits for the next
    // cycle's listing.
    if (!reconnect(context))
        return;
    // A file fetched before under this name, sent again by a sender whose marking failed, is
    // the same document: the server that will not rename onto it has it replaced. The session
    // waits for a download in flight.
    if (m_lane.session().renameReplacing(name, TransferFileName(name).HiddenName()) == 0) {
        m_storedAwaitingRename.remove(name);
        return;
    }
    m_lane.logFailure(QStringLiteral("Não Foi Possível Renomear o Ficheiro ") + name);
}

} // namespace dravik
