#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace dravik {

// What the receive cycle remembers of the files it refused (too large, damaged, or with a
// header that is not this site's), by name, whatever the server says their size is.
//
// A refusal may be this site's own doing (a taxpayer number the site's programs correct
// later), so a refused file is tried again at the next cycle; after that the wait doubles
// with each refusal of that name, up to an hour. The retries cost little whatever another
// site leaves on the server: each cycle and each hour they may take only a bounded number of
// files and of bytes, earned over the hour so that no flood can spend an hour's retries in its
// first minutes, and they send no SIZE command. A file refused for what the site itself may
// mend (its header names neither the site's code nor its client's taxpayer number) has a
// budget of its own, which junk (damaged or too large, whatever its name) cannot spend; within
// each budget due files are tried in turn, the one left untried longest first, so that no
// stream of new names can keep a mended file waiting. The memory lives in a small file of the
// program's own, so a restart does not fetch every refused file again, and it forgets a name once
// the listing that showed it no longer does.
class RefusedFiles
{
public:
    // The wait before the second retry of a name; it doubles with each refusal after that.
    static constexpr qint64 kFirstWaitSeconds = 120;
    static constexpr qint64 kLongestWaitSeconds = 3600;
    // What the retries of refused files may take, for each reason of refusal, in files and in
    // bytes: at most a cycle's worth at once, and over time an hour's worth an hour. The hour's
    // budget is earned as the hour goes (a file every 30 seconds), up to a cycle's worth put
    // by, so that a flood that spends it as fast as it comes still leaves a retry at most
    // 30 seconds away.
    static constexpr int kRetriesPerCycle = 8;
    static constexpr qint64 kRetryBytesPerCycle = 32 * 1024 * 1024;
    static constexpr int kRetriesPerHour = 120;
    static constexpr qint64 kRetryBytesPerHour = 160 * 1024 * 1024;
    // Names the file keeps at most, and names kept that no listing of this run shows. A name a
    // listing still shows is never forgotten for one that none shows: the memory holds at most
    // these and the refused names of the listings themselves. A listed refused name the file
    // cannot keep whole it keeps as a 64-bit digest: after a restart that name waits, in turn
    // and within the retries' budget, while a name of its listing that is none of them is new.
    // When even the digests of a listing do not fit, every name of that listing that the file
    // does not hold waits rather than come back as new.
    static constexpr qsizetype kMostNames = 10000;
    // The largest file the memory writes, and reads: whole names take at most three quarters
    // of it (a file at the cap with names of the listings' own length, about a quarter), the
    // rest holds the digests of some 60,000 names or more.
    static constexpr qint64 kMostFileBytes = 4 * 1024 * 1024;
    // A name no listing has shown for this long is forgotten (its listing is no longer made).
    static constexpr qint64 kForgetAfterSeconds = 30 * 24 * 3600;

    // The file the memory is kept in; empty keeps it in this object only. A new path is read
    // at once (a missing file is an empty memory); the same path again keeps what is in
    // memory, which this program alone writes. The file is read only when it is a regular
    // file, never through a link, and what in it this program could not have written is left
    // out; what was found is said in notes().
    void useFile(const QString &path);
    // The start of a cycle: its budget is whole again.
    void startCycle();

    // What to do with a listed file.
    enum class Decision {
        New, // never refused: fetched as any file
        Retry, // refused before and due: fetched again, its cost taken from the budget
        Wait, // refused before, not due yet or the budget spent: left on the server
    };
    // A listed file and what fetching it would cost: the bytes it may bring down (its listed
    // size, or the largest package when the listing gave none), 0 when it is not fetched
    // whatever is decided (a file larger than any package is only said to be refused).
    struct Listed
    {
        QString name;
        qint64 cost = 0;
    };
    // The decisions for one listing (mask), file by file in listing order. Due files are
    // retried in turn, within the budget of their reason: the one left untried longest first
    // (at the same moment, the one refused more often), so that a file refused before new
    // names came is not kept waiting by them. A due file its budget cannot pay for yet keeps
    // its turn: the files after it wait too. Names of this listing that it no longer shows are
    // forgotten.
    QList<Decision> plan(const QString &mask, const QList<Listed> &files);

    // Why a file was refused.
    enum class Why {
        Content, // damaged, or larger than any package: the site cannot mend it
        Address, // its header names neither the site's code nor its client's taxpayer number,
                 // which the site's own data may mend
    };
    // A refusal of the name, listed by mask: the next retry waits longer.
    void refused(const QString &name, const QString &mask, Why why = Why::Content);
    // The name was taken in (or is gone): forgotten.
    void forget(const QString &name);
    bool contains(const QString &name) const { return m_names.contains(name); }
    // How often the name was refused; 0 when it is not remembered, or is one the file could not
    // keep (it waits its turn all the same).
    int refusals(const QString &name) const { return m_names.value(name).refusals; }

    // Writes the memory to its file when it changed, never over a link or anything but a
    // regular file. False when it could not be written (what is in memory still holds for this
    // run); the first failure of a cycle is said in notes().
    bool save();

    // What the memory has to say of its file since this was last asked, a log line each: what
    // it found in place of its file, what it left out, a save that failed.
    QStringList notes();

    // The wait after the given number of refusals (the first: none, the next cycle).
    static qint64 waitAfter(int refusals);

private:
    struct Entry
    {
        // 0: a name the file could not keep, listed again after a restart; it may have been
        // refused, so it waits its turn (first of all, as it waited since before the start).
        int refusals = 0;
        qint64 notBefore = 0; // seconds since the epoch
        qint64 lastSeen = 0;
        qint64 lastTried = 0; // when it was last fetched, or said to be too large
        QString mask;
        Why why = Why::Content; // the last refusal's reason
    };
    // The budget of one reason: what its retries took in this cycle, and what the hour's
    // budget has earned and not spent, in 3600ths of a file and of a byte (an hour's budget
    // earns so much a second).
    struct Budget
    {
        int cycleRetries = 0;
        qint64 cycleBytes = 0;
        qint64 fileCredit = 0;
        qint64 byteCredit = 0;
    };
    Budget &budgetOf(Why why) { return m_budgets[why == Why::Address ? 1 : 0]; }
    void load();
    void readLines(const QStringList &lines);
    // What the file holds: the names of the listings first, whole or as digests, within its
    // bounds.
    QByteArray fileText() const;
    bool readDigests(const QString &mask, qint64 at, const QString &text);
    void note(const QString &line);
    static qint64 now();
    bool listed(const Entry &e) const { return m_listedMasks.contains(e.mask); }
    void trim();
    void earn(qint64 at);

    QString m_path;
    QHash<QString, Entry> m_names;
    // The masks listed in this run: their names are still on the server.
    QSet<QString> m_listedMasks;
    // The masks whose refused names the file could not all keep, with when that was written: a
    // name of such a listing that the memory does not hold may have been refused.
    QHash<QString, qint64> m_beyond;
    // The masks whose refused names the file kept only as a digest each, with those digests
    // and when the first was written; read once, at the mask's first listing of the run.
    struct Held
    {
        qint64 at = 0;
        QSet<quint64> digests;
    };
    QHash<QString, Held> m_held;
    bool m_changed = false;
    QStringList m_notes;
    bool m_saveFailureSaid = false; // in this cycle
    // The budgets of the two reasons (Content, Address), earned up to m_earnedAt; 0 before the
    // first listing of a memory that had none.
    Budget m_budgets[2];
    qint64 m_earnedAt = 0;
};

} // namespace dravik
