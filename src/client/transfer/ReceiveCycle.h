#pragma once

#include "InboxWriter.h"
#include "PollList.h"
#include "RefusedFiles.h"
#include "TransferLane.h"
#include "TransferPackage.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

namespace ciphers {
class clsEncripta;
} // namespace ciphers
namespace ado {
class Connection;
} // namespace ado

namespace dravik {

class CycleContext;
class PackageWorkers;
class TransferLane;
struct SchedulerFlags;

// The receive cycle: for each entry of the poll list, the files addressed to it are listed,
// downloaded one after another on the transfer lane, opened (unpacked, checked, deciphered) on
// the package workers while the next ones download, and stored in the inbox in listing order,
// a group of documents under one commit (InboxWriter); each server file is renamed only after
// its document's commit. The files it refused it tries again only once what refused them may
// have changed, and a file given up as slow after every other (RefusedFiles); the files whose
// rename is still owed it keeps for the program's run.
class ReceiveCycle
{
public:
    ReceiveCycle(TransferLane &lane, PackageWorkers &workers);
    ~ReceiveCycle();

    // flags: an end asked (endAsked) ends the cycle after the document in hand;
    // UpdateAvailable rises once an update notice is stored and committed.
    void run(CycleContext &context, SchedulerFlags &flags);

    // A downloaded package opened: unpacked, its text read and its header checked, and (but
    // for a receipt) its attachments deciphered. Reads and writes only the package's files,
    // so it may run on any thread; a package that cannot be opened raises an error.
    using Opened = OpenedDocument;
    static Opened OpenPackage(TransferPackage &package, const QString &code,
                              const QString &contribuinte, ciphers::clsEncripta &cipher,
                              const QString &networkKey);

private:
    // What taking in one file came to: dealt with (stored, a duplicate, or a receipt or reply
    // applied: it may be marked fetched), failed, or refused (tried again after a wait).
    enum class Outcome { Taken, Failed, Refused };
    struct TakeIn
    {
        TakeIn(Outcome o = Outcome::Failed)
            : outcome(o)
        {
        }
        Outcome outcome;
        QString cause; // said on the line after the cycle's own, when set, and mailed
        bool causeSaid = false; // said above the cycle's line already: only mailed
        // Said in the log and the state record; a refusal past the cycle's first few is only
        // counted.
        bool said = true;
    };

    // What the cycle does with one listed file, decided once, when the listing is read: the
    // loop and the downloads ahead of it follow this one plan, so neither can take a file for
    // another.
    enum class Step {
        Skip, // listed twice, or larger than any package: left alone
        Wait, // refused before, and not to be tried again yet: left alone
        Later, // given up before for its slowness: fetched after every other file of the cycle
        RenameOnly, // stored earlier in this run, its rename still owed
        Fetch,
    };
    struct Listed
    {
        QString name;
        qint64 size = 0; // as listed; 0 when the listing told none
        QString time; // when it last changed, as listed; empty when the listing told none
        Step step = Step::Fetch;
    };

    // A downloaded package and what opening it gave.
    struct OpenedPackage
    {
        std::unique_ptr<TransferPackage> package;
        Opened opened;
    };
    // A listed file fetched ahead of its turn: downloading, then opening on the workers. It
    // names the file it belongs to, and is taken in under that name only. What went wrong is
    // said at its turn, so the log keeps the listing's order.
    struct Fetch
    {
        qsizetype turn = 0; // its place in the plan
        QString name;
        qint64 bytes = 0; // what it counts against the budget
        std::optional<TransferLane::Result> failure; // the download did not come down whole
        std::exception_ptr error; // no package could be made, or opened, under its name
        std::future<OpenedPackage> opened;
        std::unique_ptr<TransferPackage> small; // downloaded, opened at its turn on this thread
        bool onLane = false; // its download is in flight
    };
    // The files fetched ahead, in the plan's order; the opens still running are waited for when
    // it goes.
    struct FetchQueue
    {
        explicit FetchQueue(PackageWorkers &workers)
            : workers(workers)
        {
        }
        ~FetchQueue();
        FetchQueue(const FetchQueue &) = delete;
        FetchQueue &operator=(const FetchQueue &) = delete;
        // Waits for what is in flight and forgets it all: nothing of it was written.
        void drop(TransferLane &lane);
        std::deque<Fetch> fetches;
        qint64 bytes = 0;
        qsizetype next = 0; // the next turn of the plan to consider
        // Those of fetches whose download is in flight, in the order the lane ends them.
        std::deque<Fetch *> onLane;
        PackageWorkers &workers; // that open the packages of fetches
    };

    // Wakes the cycle's thread when an open or a download ends.
    class Wakeup
    {
    public:
        void notify()
        {
            {
                const std::lock_guard lock(m_mutex);
            }
            m_ended.notify_all();
        }
        template<class Done> void wait(Done done)
        {
            std::unique_lock lock(m_mutex);
            m_ended.wait(lock, done);
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_ended;
    };

    // A file given up before for its slowness, fetched after every other file of the cycle:
    // the listing it belongs to, and its poll entry.
    struct Later
    {
        QString mask;
        QString code;
        QString contribuinte;
        Listed file;
    };

    // The poll entries in turn, and then the file left for after every other.
    void receivePolled(CycleContext &context, const QList<PollEntry> &pollEntries);
    // One poll entry: its listings and the files they bring.
    void receiveEntry(CycleContext &context, const QString &code, const QString &contribuinte);
    // What a listing gave: every name, the names read before it was cut short (by its bound,
    // or its pace), or none.
    enum class Listing { Complete, Cut, Failed };
    // Fills the lane's file list from a listing of the current folder. A listing cut short is
    // said, and the connection it dropped made again; it and a failed listing are failures of
    // the cycle.
    Listing listFolder(CycleContext &context, const QString &mask);
    // The files of a plan, stored in the inbox; the plan's mask is m_mask.
    void receiveListed(CycleContext &context, const QList<Listed> &listed, const QString &code,
                       const QString &contribuinte);
    void receiveEach(CycleContext &context, ado::Connection &conn, const QList<Listed> &listed,
                     const QString &code, const QString &contribuinte);
    // The file left for after every other, on a connection of its own.
    void receiveLater(CycleContext &context);
    // The memory of refused files written, and what it has to say said.
    void keepRefusedFiles();
    // The plan of a listing made with mask for the poll entry (code, contribuinte): what is done
    // with each file. A listing that is not complete tells nothing of the names it does not show.
    QList<Listed> plan(const QString &mask, const Polled &polled, const QList<RemoteFile> &files,
                       bool complete);
    // A file refused: the line says why, its cause follows in Portuguese, and the file waits
    // until what refused it may have changed.
    TakeIn refuse(const Listed &file, const QString &line, const QString &cause,
                  const RefusedFiles::Refusal &refusal);
    // The refusal of a listed file for that reason, with what the listing told of it.
    static RefusedFiles::Refusal refusalOf(const Listed &file, RefusalKind kind);
    // What the memory of refused files has to say of its file, in the cycle's log.
    void sayRefusedFilesNotes();
    // Whether a refusal is said line by line (one of the cycle's first few); otherwise it is
    // counted.
    bool sayRefusal();
    // The fetch of the plan's turn k, downloaded and opened; none when a stop came before its
    // download started.
    std::optional<Fetch> takeTurn(CycleContext &context, const QList<Listed> &listed, qsizetype k,
                                  FetchQueue &queue, const QString &code,
                                  const QString &contribuinte);
    // Keeps the lane busy: ends the first download in flight when asked to (handing its
    // package to the workers) and starts the downloads of the next turns to fetch, while those
    // in flight and the files ahead are few enough and hold less than the budget of bytes. It
    // never starts a turn before current.
    void fetchAhead(CycleContext &context, const QList<Listed> &listed, qsizetype current,
                    FetchQueue &queue, bool endDownload, const QString &code,
                    const QString &contribuinte);
    // Takes in a fetched file: opened and stored inside the store group.
    TakeIn takeIn(CycleContext &context, ado::Connection &conn, Fetch &fetch, const Listed &file,
                  const QString &code, const QString &contribuinte, ciphers::clsEncripta &cipher);
    // After a file that was not taken in: its lines and its record, once the documents before
    // it are safe, and before the connection is made again for their renames.
    void sayNotTaken(CycleContext &context, const QString &name, const TakeIn &taken);
    // After a lost connection: connects again, once, to the folder. A failure is said as a
    // failed connection and ends the cycle's transfers.
    bool reconnect(CycleContext &context);
    // Commits the store group; a group that cannot be committed is said, and leaves all its
    // files on the server for the next cycle. The files whose documents it committed.
    QStringList commitGroup(CycleContext &context);
    // Commits the store group, then marks its files fetched.
    void commitStored(CycleContext &context);
    void markFetched(CycleContext &context, const QString &name);

    TransferLane &m_lane;
    PackageWorkers &m_workers;
    Wakeup m_wakeup;
    SchedulerFlags *m_flags = nullptr; // the running cycle's
    QString m_folder; // the running cycle's download folder
    QString m_mask; // the running listing's mask
    // The connection was lost and could not be made again: the cycle's transfers end.
    bool m_connectionLost = false;
    // The one file of the cycle left for after every other.
    std::optional<Later> m_later;
    // The cycle's refusals said line by line, and those only counted.
    int m_refusalsSaid = 0;
    qsizetype m_refusalsCounted = 0;
    // Files taken in by this run whose rename on the server failed: not stored again.
    QSet<QString> m_storedAwaitingRename;
    // Files refused by this site (too large, damaged, unreadable or foreign header).
    RefusedFiles m_refused;
    // The documents stored and not yet committed.
    InboxWriter m_inbox;
};

} // namespace dravik
