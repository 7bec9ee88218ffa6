#pragma once

#include "RefusedFilesBudgets.h"
#include "RefusedFilesForm.h"
#include "RefusedFilesPolicy.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace dravik {

// What the receive cycle remembers of the files it refused (too large, damaged, or with a
// header that is not this site's), by name.
//
// A refused file is fetched again only when what refused it may have changed
// (RefusedFilesPolicy): a damaged or too large file when the listing shows it changed, one
// whose header named another site's code or taxpayer number when it changed or when the site's
// own data comes to name what its header named; where the listing tells neither size nor time,
// after a wait that doubles with each refusal. The retries cost little whatever another site
// does on the server: each cycle and each hour they may take only a bounded number of files and
// of bytes, each reason of refusal from a purse of its own (RefusedFilesBudgets), and within a
// purse due files are tried in turn, the one left untried longest first, so that a mended file
// is served before junk refused after it. The memory lives in a small file of the program's
// own (RefusedFilesForm), so a restart does not fetch every refused file again, and it forgets
// a name once the listing that showed it no longer does.
class RefusedFiles
{
public:
    static constexpr qint64 kFirstWaitSeconds = RefusedFilesPolicy::kFirstWaitSeconds;
    static constexpr qint64 kLongestWaitSeconds = RefusedFilesPolicy::kLongestWaitSeconds;
    static constexpr qint64 kForgetAfterSeconds = RefusedFilesPolicy::kForgetAfterSeconds;
    static constexpr int kRetriesPerCycle = RefusedFilesBudgets::kRetriesPerCycle;
    static constexpr qint64 kRetryBytesPerCycle = RefusedFilesBudgets::kRetryBytesPerCycle;
    static constexpr int kRetriesPerHour = RefusedFilesBudgets::kRetriesPerHour;
    static constexpr qint64 kRetryBytesPerHour = RefusedFilesBudgets::kRetryBytesPerHour;
    static constexpr qint64 kMostFileBytes = RefusedFilesForm::kMostFileBytes;
    // Names the file keeps whole at most, and names kept that no listing of this run shows. A
    // name a listing still shows is never forgotten for one that none shows: the memory holds at
    // most these and the refused names of the listings themselves. A listed refused name the
    // file cannot keep whole it keeps in its listing's filter, with what the listing told of it:
    // after a restart that name is judged once more, from a purse of its own, while any other
    // name of its listing, or that name written anew, is new.
    static constexpr qsizetype kMostNames = RefusedFilesForm::kMostNames;

    // The file the memory is kept in; empty keeps it in this object only. A new path is read
    // at once (a missing file is an empty memory); the same path again keeps what is in
    // memory, which this program alone writes. What was found is said in notes().
    void useFile(const QString &path);
    // The start of a cycle: its budget is whole again.
    void startCycle();

    // What to do with a listed file.
    enum class Decision {
        New, // never refused: fetched as any file
        Retry, // refused before and due: fetched again, its cost taken from the budget
        RetryLast, // given up for its slowness and due: fetched again after every other file
                   // of the cycle, the one such file of the cycle
        Wait, // refused before, not due yet or the budget spent: left on the server
    };
    // A listed file: what fetching it would cost, the bytes it may bring down (its listed size,
    // or the largest package when the listing gave none), 0 when it is not fetched whatever is
    // decided (a file larger than any package is only said to be refused); and what the listing
    // told of it, its size and when it last changed (0 and empty when it told none).
    struct Listed
    {
        QString name;
        qint64 cost = 0;
        qint64 size = 0;
        QString time = {};
    };
    // A listing: the mask it was made with, the poll entry's code and taxpayer number, and
    // whether it showed every name (one cut short tells nothing of the names it does not show).
    struct Listing
    {
        QString mask;
        Polled polled = {};
        bool complete = true;
    };
    // The decisions for one listing, file by file in listing order. Due files are retried in
    // turn, within the purse of their reason: the one left untried longest first (at the same
    // moment, the one refused more often), so that a file refused before others came is not kept
    // waiting by them. A due file its purse cannot pay for yet keeps its turn: the files after
    // it in that purse wait too. Names a complete listing no longer shows are forgotten.
    QList<Decision> plan(const Listing &listing, const QList<Listed> &files);

    using Why = RefusalKind;
    // Why a file was refused, and what may change that: what the listing told of the file, and
    // what its header named (an Address refusal's).
    struct Refusal
    {
        Refusal(Why kind = Why::Content)
            : why(kind)
        {
        }
        Why why;
        qint64 size = 0;
        QString time;
        QString headerCode;
        QString headerTaxpayer;
    };
    // A refusal of the name, listed by mask.
    void refused(const QString &name, const QString &mask, const Refusal &refusal = {});
    // The name was taken in (or is gone): forgotten.
    void forget(const QString &name);
    bool contains(const QString &name) const { return m_memory.names.contains(name); }
    // How often the name was refused; 0 when it is not remembered, or is one the file could not
    // keep (it waits its turn all the same).
    int refusals(const QString &name) const { return m_memory.names.value(name).refusals; }

    // Writes the memory to its file when it changed, never over a link or anything but a
    // regular file. False when it could not be written (what is in memory still holds for this
    // run); a failure is said in notes() once, and again only when its cause changes or after a
    // save that succeeded.
    bool save();

    // What the memory has to say of its file since this was last asked, a log line each: what
    // it found in place of its file, what it left out, a save that failed.
    QStringList notes();

    // The wait after the given number of refusals (the first: none, the next cycle).
    static qint64 waitAfter(int refusals) { return RefusedFilesPolicy::waitAfter(refusals); }

private:
    static qint64 now();
    bool listed(const RefusedName &e) const { return m_listedMasks.contains(e.mask); }
    // The names of the listing, in their order, that are refused and due.
    QList<qsizetype> dueNames(const Listing &listing, const QList<Listed> &files, qint64 at);
    // Forgets the names the listing of mask showed before and no longer shows.
    void forgetGone(const QString &mask, const QList<Listed> &files);
    // Retries the due files in turn, each within its purse: the decisions.
    void retryInTurn(const QList<Listed> &files, const QList<qsizetype> &due,
                     QList<Decision> &decisions);
    void trim();

    QString m_path;
    RefusedFilesForm::Contents m_memory;
    // The masks listed in this run: their names are still on the server.
    QSet<QString> m_listedMasks;
    bool m_changed = false;
    QStringList m_notes;
    QString m_saveFailureSaid; // the cause of the last failed save, said once
};

} // namespace dravik
