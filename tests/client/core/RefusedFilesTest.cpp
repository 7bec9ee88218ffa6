// A refused file is tried again at the next cycle, then after a wait that doubles, whatever its
// size does; what the retries may download is bounded per cycle and per hour, and the memory of
// refused files outlives a restart.
#include "Deliveries.h"
#include "JunkOnTheServer.h"

#include "client/transfer/RefusedFiles.h"
#include "client/transfer/TransferLimits.h"
#include "support/files/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <numeric>
#include <optional>

using namespace dravik;

namespace {

using Decision = RefusedFiles::Decision;
using Why = RefusedFiles::Why;

// The memory of refused files on its own: the clock is the test's.
class RefusedFilesMemoryTest : public ::testing::Test
{
protected:
    // A listing that tells neither size nor time, as a server that lists names only.
    static QList<RefusedFiles::Listed> listing(const QStringList &names, qint64 cost)
    {
        QList<RefusedFiles::Listed> files;
        for (const QString &name : names)
            files.append({name, cost});
        return files;
    }
    // A listing that tells each file's size and time, the same at each listing until told
    // otherwise.
    static QList<RefusedFiles::Listed> told(const QStringList &names, qint64 size = 64,
                                            const QString &time = QStringLiteral("20261214130000"))
    {
        QList<RefusedFiles::Listed> files;
        for (const QString &name : names)
            files.append({name, size, size, time});
        return files;
    }
    // The refusal of a file as listed.
    static RefusedFiles::Refusal refusalOf(const RefusedFiles::Listed &file, Why why = Why::Content)
    {
        RefusedFiles::Refusal refusal(why);
        refusal.size = file.size;
        refusal.time = file.time;
        return refusal;
    }
    static QStringList names(int n, const QString &prefix = QStringLiteral("junk"))
    {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out.append(QStringLiteral("%1%2").arg(prefix).arg(i, 4, 10, QChar(u'0')));
        return out;
    }
    static int count(const QList<Decision> &decisions, Decision d)
    {
        return int(std::count(decisions.cbegin(), decisions.cend(), d));
    }
    // The retries of that many cycles, 15 seconds apart, over names that stay due.
    int retriesOf(RefusedFiles &memory, const QStringList &due, int cycles)
    {
        int retried = 0;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            clock.advance(15);
            memory.startCycle();
            retried += count(memory.plan({kMask}, listing(due, 10)), Decision::Retry);
        }
        return retried;
    }

    testing_support::FixedClock clock;
    rt::ScopedClock installedClock {&clock};
    static inline const QString kMask = QStringLiteral("E????R0034T????N????????????.plw");
};

TEST_F(RefusedFilesMemoryTest, TheWaitStartsAtTheNextCycleAndDoublesUpToAnHour)
{
    const struct
    {
        int refusals;
        qint64 wait;
    } cases[] = {{1, 0}, {2, 120}, {3, 240}, {4, 480}, {5, 960}, {6, 1920}, {7, 3600}, {40, 3600}};
    for (const auto &c : cases)
        EXPECT_EQ(RefusedFiles::waitAfter(c.refusals), c.wait) << c.refusals;

    // The schedule as a cycle sees it: due at once, then not before each wait is over.
    RefusedFiles memory;
    const QString name = QStringLiteral("E0099R0034T0101N000000000001.plw");
    const QList<RefusedFiles::Listed> one = {{name, 1000}};
    EXPECT_EQ(memory.plan({kMask}, one), QList<Decision> {Decision::New});
    for (int refusals = 1; refusals <= 8; ++refusals) {
        memory.refused(name, kMask);
        const qint64 wait = RefusedFiles::waitAfter(refusals);
        if (wait > 0) {
            memory.startCycle();
            clock.advance(wait - 1);
            EXPECT_EQ(memory.plan({kMask}, one), QList<Decision> {Decision::Wait}) << refusals;
            clock.advance(1);
        }
        memory.startCycle();
        EXPECT_EQ(memory.plan({kMask}, one), QList<Decision> {Decision::Retry}) << refusals;
    }
    // Taken in at last: forgotten.
    memory.forget(name);
    EXPECT_EQ(memory.plan({kMask}, one), QList<Decision> {Decision::New});
}

TEST_F(RefusedFilesMemoryTest, RetriesTakeACyclesWorthAtOnceAndAnHoursWorthAnHourEarnedAsItGoes)
{
    using Why = RefusedFiles::Why;
    const struct
    {
        qint64 cost;
        int perCycle;
        int perHour;
    } cases[] = {
        {1024, RefusedFiles::kRetriesPerCycle, RefusedFiles::kRetriesPerHour},
        // Without a listed size a file may bring down the largest package.
        {TransferLimits::kMaximumSize,
         int(RefusedFiles::kRetryBytesPerCycle / TransferLimits::kMaximumSize),
         int(RefusedFiles::kRetryBytesPerHour / TransferLimits::kMaximumSize)},
        {TransferLimits::kSendLimit,
         int(RefusedFiles::kRetryBytesPerCycle / TransferLimits::kSendLimit),
         int(RefusedFiles::kRetryBytesPerHour / TransferLimits::kSendLimit)},
    };
    for (const Why why : {Why::Content, Why::Address}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.cost << (why == Why::Address ? " site" : ""));
            RefusedFiles memory;
            const QStringList junk = names(300);
            for (const QString &name : junk)
                memory.refused(name, kMask, why);
            // Cycles every 15 seconds for two hours, each asking for every name.
            QList<int> perCycle;
            for (int cycle = 0; cycle < 480; ++cycle) {
                memory.startCycle();
                const QList<Decision> d = memory.plan({kMask}, listing(junk, c.cost));
                perCycle.append(count(d, Decision::Retry));
                for (qsizetype i = 0; i < d.size(); ++i)
                    if (d.at(i) == Decision::Retry)
                        memory.refused(junk.at(i), kMask, why);
                clock.advance(15);
            }
            EXPECT_EQ(perCycle.first(), c.perCycle);
            EXPECT_LE(*std::max_element(perCycle.cbegin(), perCycle.cend()), c.perCycle);
            // Any hour takes no more than what a cycle may take at once and an hour earns, and
            // an hour of steady asking gets about an hour's worth.
            for (qsizetype from = 0; from + 240 <= perCycle.size(); from += 20) {
                const int hour =
                    std::accumulate(perCycle.cbegin() + from, perCycle.cbegin() + from + 240, 0);
                EXPECT_LE(hour, c.perCycle + c.perHour) << from;
                EXPECT_GE(hour, c.perHour - 1) << from;
            }
            // Earned as the hour goes: the flood cannot take the hour's budget in its first
            // minutes, and no ten minutes go without a retry.
            for (qsizetype from = 0; from + 40 <= perCycle.size(); ++from) {
                const int tenMinutes =
                    std::accumulate(perCycle.cbegin() + from, perCycle.cbegin() + from + 40, 0);
                EXPECT_LE(tenMinutes, c.perCycle + c.perHour / 6 + 1) << from;
                EXPECT_GE(tenMinutes, 1) << from;
            }
            // An hour without cycles puts by no more than a cycle's worth.
            clock.advance(3600);
            memory.startCycle();
            EXPECT_EQ(count(memory.plan({kMask}, listing(junk, c.cost)), Decision::Retry),
                      c.perCycle);
        }
    }

    // What is never fetched (larger than any package) costs nothing and is always said.
    RefusedFiles memory;
    const QStringList large = names(50, QStringLiteral("large"));
    for (const QString &name : large)
        memory.refused(name, kMask);
    EXPECT_EQ(count(memory.plan({kMask}, listing(large, 0)), Decision::Retry), 50);
}

// Junk is damaged or too large, whatever its name: it spends the retries of what the site
// cannot mend, never those of a file whose header named another site's code or taxpayer number,
// which the site may mend in its own data.
TEST_F(RefusedFilesMemoryTest, JunkCannotSpendTheRetriesOfWhatTheSiteMayMend)
{
    using Why = RefusedFiles::Why;
    RefusedFiles memory;
    const QStringList junk = names(500);
    for (const QString &name : junk)
        memory.refused(name, kMask, Why::Content);
    const QStringList mendable = names(3, QStringLiteral("site"));
    for (const QString &name : mendable)
        memory.refused(name, kMask, Why::Address);
    const QStringList all = junk + mendable;
    // An hour of cycles 15 seconds apart, the junk always due and spending its budget as fast
    // as it is earned: the files the site may mend are tried at each of their due times.
    int junkRetries = 0;
    QList<int> mendableRetries(mendable.size(), 0);
    for (int cycle = 0; cycle < 240; ++cycle) {
        clock.advance(15);
        memory.startCycle();
        const QList<Decision> d = memory.plan({kMask}, listing(all, 10));
        for (qsizetype i = 0; i < d.size(); ++i) {
            if (d.at(i) != Decision::Retry)
                continue;
            const bool site = i >= junk.size();
            if (site)
                ++mendableRetries[i - junk.size()];
            else
                ++junkRetries;
            memory.refused(all.at(i), kMask, site ? Why::Address : Why::Content);
        }
    }
    EXPECT_LE(junkRetries, RefusedFiles::kRetriesPerCycle + RefusedFiles::kRetriesPerHour);
    // Due at the next cycle, then 2, 4, 8 and 16 minutes after each retry: five in the hour.
    EXPECT_EQ(mendableRetries, QList<int>(mendable.size(), 5));
}

// Another site puts ten junk files under new names every 15 seconds, named to come first in the
// listing. The document was refused because its header named a taxpayer number the site's data
// did not hold yet; the site mends it at some moment into the flood.
TEST_F(RefusedFilesMemoryTest, AFloodOfNewNamesKeepsNoMendedFileWaiting)
{
    constexpr qint64 kCycle = 15;
    for (const qint64 mended : {120, 10 * 60, 40 * 60, 3 * 3600}) {
        SCOPED_TRACE(mended);
        const qint64 start = clock.now().toSecsSinceEpoch();
        RefusedFiles memory;
        const QString document = QStringLiteral("E0012R0034T0101N000000000001.plw");
        QStringList junk;
        qint64 dueAt = 0; // when the document may be tried again
        std::optional<qint64> firstChance; // its first due retry after the mend
        std::optional<qint64> taken;
        const int cycles = int((mended + 2 * RefusedFiles::kLongestWaitSeconds) / kCycle);
        for (int cycle = 0; cycle < cycles && !taken; ++cycle) {
            const qint64 t = clock.now().toSecsSinceEpoch() - start;
            for (int i = 0; i < 10; ++i)
                junk.append(
                    QStringLiteral("E0000R0034T0101N%1.plw").arg(junk.size(), 12, 10, QChar(u'0')));
            QStringList listed = junk;
            listed.append(document);
            memory.startCycle();
            const QList<Decision> d = memory.plan({kMask}, listing(listed, 4));
            for (qsizetype i = 0; i < junk.size(); ++i)
                if (d.at(i) != Decision::Wait)
                    memory.refused(junk.at(i), kMask);
            if (t >= mended && t >= dueAt && !firstChance)
                firstChance = t;
            if (d.last() != Decision::Wait) {
                if (t >= mended) {
                    taken = t;
                    memory.forget(document);
                } else {
                    memory.refused(document, kMask, RefusedFiles::Why::Address);
                    dueAt = t + RefusedFiles::waitAfter(memory.refusals(document));
                }
            }
            clock.advance(kCycle);
        }
        ASSERT_TRUE(taken) << "never tried again after the mend";
        ASSERT_TRUE(firstChance);
        // At its first due retry after the mend, at worst the cycle after.
        EXPECT_LE(*taken, *firstChance + kCycle) << *firstChance;
        EXPECT_GE(junk.size(), 100);
    }
}

TEST_F(RefusedFilesMemoryTest, DueFilesAreTriedInTurnTheOneLeftUntriedLongestFirst)
{
    RefusedFiles memory;
    // Junk refused six times an hour ago, then a file refused once: all are due, and the
    // cycle's budget takes the ones left untried longest.
    const QStringList old = names(20, QStringLiteral("old"));
    for (const QString &name : old)
        for (int i = 0; i < 6; ++i)
            memory.refused(name, kMask);
    clock.advance(RefusedFiles::kLongestWaitSeconds);
    const QString recent = QStringLiteral("a-refused-once");
    memory.refused(recent, kMask);
    QStringList all = old;
    all.append(recent);
    const int retries[] = {RefusedFiles::kRetriesPerCycle, RefusedFiles::kRetriesPerCycle, 5};
    for (int cycle = 0; cycle < 3; ++cycle) {
        // Long enough apart for the budget to be whole again at each, and for no file tried
        // here to be due again.
        clock.advance(RefusedFiles::kRetriesPerCycle * 3600 / RefusedFiles::kRetriesPerHour);
        memory.startCycle();
        const QList<Decision> d = memory.plan({kMask}, listing(all, 1000));
        EXPECT_EQ(count(d, Decision::Retry), retries[cycle]) << cycle;
        // The old ones in turn, each once, before the one tried since.
        for (int i = 0; i < RefusedFiles::kRetriesPerCycle; ++i) {
            const qsizetype k = cycle * RefusedFiles::kRetriesPerCycle + i;
            if (k < old.size()) {
                EXPECT_EQ(d.at(k), Decision::Retry) << cycle << ' ' << k;
            }
        }
        EXPECT_EQ(d.last() == Decision::Retry, cycle == 2) << cycle;
        for (qsizetype i = 0; i < d.size(); ++i)
            if (d.at(i) == Decision::Retry)
                memory.refused(all.at(i), kMask);
    }
}

// A long cycle earns as it goes, but its listings together take no more than a cycle's worth,
// in files and in bytes.
TEST_F(RefusedFilesMemoryTest, ACyclesListingsTakeNoMoreThanACyclesWorthTogether)
{
    const QString otherMask = QStringLiteral("E????R0035T????N????????????.plw");
    const struct
    {
        qint64 cost;
        int first; // what the first listing takes
    } cases[] = {{1024, RefusedFiles::kRetriesPerCycle},
                 {RefusedFiles::kRetryBytesPerCycle / 4, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cost);
        RefusedFiles memory;
        const QStringList first = names(RefusedFiles::kRetriesPerCycle, QStringLiteral("first"));
        const QStringList second = names(RefusedFiles::kRetriesPerCycle, QStringLiteral("second"));
        for (const QString &name : first)
            memory.refused(name, kMask);
        for (const QString &name : second)
            memory.refused(name, otherMask);
        clock.advance(1);
        memory.startCycle();
        EXPECT_EQ(count(memory.plan({kMask}, listing(first, c.cost)), Decision::Retry), c.first);
        // The same cycle, an hour later.
        clock.advance(RefusedFiles::kLongestWaitSeconds);
        EXPECT_EQ(count(memory.plan({otherMask}, listing(second, c.cost)), Decision::Retry), 0);
    }
}

// A file its purse cannot pay for yet keeps its turn: the cheaper files due after it wait too,
// so that a stream of small junk never keeps a large file from its retry.
TEST_F(RefusedFilesMemoryTest, ADueFileItsPurseCannotPayForYetKeepsItsTurn)
{
    const QString otherMask = QStringLiteral("E????R0035T????N????????????.plw");
    RefusedFiles memory;
    const QString large = QStringLiteral("large");
    const QString small = QStringLiteral("small");
    memory.refused(large, kMask);
    clock.advance(1);
    memory.refused(small, kMask);
    const QStringList others = names(RefusedFiles::kRetriesPerCycle, QStringLiteral("other"));
    for (const QString &name : others)
        memory.refused(name, otherMask);
    // Another listing's retries spend the purse, files and bytes.
    clock.advance(1);
    memory.startCycle();
    ASSERT_EQ(count(memory.plan({otherMask}, listing(others, 4 * 1024 * 1024)), Decision::Retry),
              RefusedFiles::kRetriesPerCycle);
    // Thirty seconds earn a file and about a megabyte: enough for the small file, not for the
    // large one, whose turn comes first.
    const QList<RefusedFiles::Listed> files = {{large, 20 * 1024 * 1024}, {small, 1024}};
    clock.advance(30);
    memory.startCycle();
    EXPECT_EQ(memory.plan({kMask}, files), QList<Decision>({Decision::Wait, Decision::Wait}));
    // Once the purse has earned it, the large file goes first.
    clock.advance(RefusedFiles::kLongestWaitSeconds);
    memory.startCycle();
    EXPECT_EQ(memory.plan({kMask}, files), QList<Decision>({Decision::Retry, Decision::Retry}));
}

TEST_F(RefusedFilesMemoryTest, AClockSetBackNeitherEarnsNorHoldsTheBudget)
{
    RefusedFiles memory;
    const QStringList junk = names(300);
    for (const QString &name : junk)
        memory.refused(name, kMask);
    ASSERT_EQ(retriesOf(memory, junk, 1), RefusedFiles::kRetriesPerCycle);
    EXPECT_EQ(retriesOf(memory, junk, 1), 0); // 15 seconds earn half a file
    // Set back a day: the time it went back earns nothing, and the budget earns again from
    // the new time at once, rather than from a day later.
    clock.advance(-24 * 3600);
    memory.startCycle();
    EXPECT_EQ(count(memory.plan({kMask}, listing(junk, 10)), Decision::Retry), 0);
    EXPECT_EQ(retriesOf(memory, junk, 2), 1);
    clock.advance(RefusedFiles::kLongestWaitSeconds);
    EXPECT_EQ(retriesOf(memory, junk, 1), RefusedFiles::kRetriesPerCycle);
}

TEST_F(RefusedFilesMemoryTest, NoWaitIsLongerThanTheLongestWhenTheClockGoesBack)
{
    RefusedFiles memory;
    const QString name = QStringLiteral("E0099R0034T0101N000000000001.plw");
    for (int i = 0; i < 10; ++i)
        memory.refused(name, kMask);
    const QList<RefusedFiles::Listed> one = {{name, 1000}};
    memory.startCycle();
    clock.advance(RefusedFiles::kLongestWaitSeconds - 1);
    EXPECT_EQ(memory.plan({kMask}, one), QList<Decision> {Decision::Wait});
    // Set back a week: its wait would end a week from now.
    clock.advance(-7 * 24 * 3600);
    memory.startCycle();
    EXPECT_EQ(memory.plan({kMask}, one), QList<Decision> {Decision::Retry});
}

TEST_F(RefusedFilesMemoryTest, TheBudgetOutlivesARestart)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Dravik.refused"));
    const QStringList junk = names(300);
    {
        RefusedFiles memory;
        memory.useFile(path);
        for (const QString &name : junk)
            memory.refused(name, kMask);
        ASSERT_EQ(retriesOf(memory, junk, 1), RefusedFiles::kRetriesPerCycle);
        ASSERT_TRUE(memory.save());
    }
    // Started again a minute later, then an hour later: what was spent is not whole again
    // because the program started again, only as time earns it.
    for (const qint64 later : {60, 3600}) {
        clock.advance(later);
        RefusedFiles started;
        started.useFile(path);
        started.startCycle();
        const int retried = count(started.plan({kMask}, listing(junk, 10)), Decision::Retry);
        EXPECT_EQ(retried, later == 60 ? 2 : RefusedFiles::kRetriesPerCycle) << later;
        ASSERT_TRUE(started.save());
    }
}

TEST_F(RefusedFilesMemoryTest, TheFileKeepsTenThousandNamesAndTheRestOfItsListingWaits)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Dravik.refused"));
    for (const qsizetype n : {RefusedFiles::kMostNames, RefusedFiles::kMostNames + 1}) {
        QFile::remove(path);
        QStringList all;
        for (qsizetype i = 0; i < n; ++i)
            all.append(QStringLiteral("E0099R0034T0101N%1.plw").arg(i, 12, 10, QChar(u'0')));
        {
            RefusedFiles memory;
            memory.useFile(path);
            memory.startCycle();
            EXPECT_EQ(count(memory.plan({kMask}, listing(all, 64)), Decision::New), n);
            for (const QString &name : all)
                memory.refused(name, kMask);
            ASSERT_TRUE(memory.save());
            // In the run every name the listing shows is remembered.
            clock.advance(15);
            memory.startCycle();
            const QList<Decision> d = memory.plan({kMask}, listing(all, 64));
            EXPECT_EQ(count(d, Decision::New), 0) << n;
            EXPECT_EQ(count(d, Decision::Retry), RefusedFiles::kRetriesPerCycle) << n;
            for (qsizetype i = 0; i < d.size(); ++i)
                if (d.at(i) == Decision::Retry)
                    memory.refused(all.at(i), kMask);
            ASSERT_TRUE(memory.save());
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        EXPECT_EQ(std::count_if(lines.cbegin(), lines.cend(),
                                [](const QByteArray &l) {
                                    return l.count('\t') == 9 && !l.startsWith("budget\t");
                                }),
                  std::min(n, RefusedFiles::kMostNames))
            << n;
        EXPECT_LE(f.size(), RefusedFiles::kMostFileBytes);

        // Started again, once the budget is whole: none comes back as new, and the cycle's
        // budget holds, while a document put meanwhile is new.
        clock.advance(RefusedFiles::kLongestWaitSeconds);
        RefusedFiles started;
        started.useFile(path);
        started.startCycle();
        QStringList more = all;
        more.append(QStringLiteral("E0099R0034T0101N999999999999.plw"));
        const QList<Decision> d = started.plan({kMask}, listing(more, 64));
        EXPECT_EQ(count(d, Decision::New), 1) << n;
        EXPECT_EQ(d.last(), Decision::New) << n;
        // A name the file kept only as a digest is judged once more, from a purse of its own.
        EXPECT_EQ(count(d, Decision::Retry),
                  RefusedFiles::kRetriesPerCycle + (n > RefusedFiles::kMostNames ? 1 : 0))
            << n;
        // Once the listing was read, a name it did not show is new.
        clock.advance(15);
        started.startCycle();
        more.append(QStringLiteral("E0012R0034T0101N000000000001.plw"));
        EXPECT_EQ(started.plan({kMask}, listing(more, 64)).last(), Decision::New) << n;
    }
}

// A quarter of a million junk names listed with their sizes and times, far more than the file
// keeps whole: after a restart, a document put while the program was stopped, or a junk name
// written anew since, is new, and the rest is judged once more from a purse of its own.
TEST_F(RefusedFilesMemoryTest, AFloodBeyondWhatTheFileKeepsWholeLeavesANewNameNewAfterARestart)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Dravik.refused"));
    QStringList junk;
    for (int i = 0; i < 250000; ++i)
        junk.append(QStringLiteral("E0000R0034T0101N%1.plw").arg(i, 12, 10, QChar(u'0')));
    QList<RefusedFiles::Listed> listed = told(junk, 4);
    {
        RefusedFiles memory;
        memory.useFile(path);
        memory.startCycle();
        ASSERT_EQ(count(memory.plan({kMask}, listed), Decision::New), junk.size());
        for (const RefusedFiles::Listed &file : std::as_const(listed))
            memory.refused(file.name, kMask, refusalOf(file));
        ASSERT_TRUE(memory.save());
    }
    EXPECT_LE(QFileInfo(path).size(), RefusedFiles::kMostFileBytes);
    clock.advance(3600);
    RefusedFiles started;
    started.useFile(path);
    EXPECT_TRUE(started.notes().isEmpty());
    // Put while the program was stopped: a document, and one junk file written anew (one of
    // those the file did not keep whole).
    constexpr qsizetype kRewritten = 200000;
    ASSERT_FALSE(started.contains(junk.at(kRewritten)));
    listed[kRewritten] = {junk.at(kRewritten), 5, 5, QStringLiteral("20261214140000")};
    listed.append(told({QStringLiteral("E0012R0034T0101N000000000001.plw")}, 900));
    started.startCycle();
    const QList<Decision> d = started.plan({kMask}, listed);
    EXPECT_EQ(d.last(), Decision::New);
    EXPECT_EQ(d.at(kRewritten), Decision::New);
    EXPECT_EQ(count(d, Decision::New), 2);
    EXPECT_EQ(count(d, Decision::Retry), RefusedFiles::kRetriesPerCycle);
}

TEST_F(RefusedFilesMemoryTest, ANameTheSiteMayMendIsKeptWholeBeforeJunkSeenLater)
{
    // The site's document was refused for its address, then more junk than the file keeps came
    // under names that sort first: after a restart it is still retried once the site mends its
    // data, which only a name kept whole, with what its header named, can tell.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Dravik.refused"));
    const QString document = QStringLiteral("E0012R0034T0101N000000000001.plw");
    const QStringList junk = names(int(RefusedFiles::kMostNames) + 10, QStringLiteral("E0000"));
    const Polled before {QStringLiteral("0034"), QStringLiteral("508000000")};
    const Polled mended {QStringLiteral("0034"), QStringLiteral("509000001")};
    const QList<RefusedFiles::Listed> listed = told(junk + QStringList {document});
    {
        RefusedFiles memory;
        memory.useFile(path);
        memory.startCycle();
        memory.plan({kMask, before}, told({document}));
        RefusedFiles::Refusal refusal = refusalOf(told({document}).first(), Why::Address);
        refusal.headerCode = QStringLiteral("0012");
        refusal.headerTaxpayer = QStringLiteral("509000001");
        memory.refused(document, kMask, refusal);
        clock.advance(15);
        memory.startCycle();
        memory.plan({kMask, before}, listed);
        for (const RefusedFiles::Listed &file : listed.mid(0, junk.size()))
            memory.refused(file.name, kMask, refusalOf(file));
        ASSERT_TRUE(memory.save());
    }
    clock.advance(RefusedFiles::kLongestWaitSeconds);
    RefusedFiles started;
    started.useFile(path);
    EXPECT_EQ(started.refusals(document), 1);
    started.startCycle();
    EXPECT_EQ(started.plan({kMask, before}, listed).last(), Decision::Wait);
    clock.advance(15);
    started.startCycle();
    EXPECT_EQ(started.plan({kMask, mended}, listed).last(), Decision::Retry);
}

TEST_F(RefusedFilesMemoryTest, ANameAListingShowsIsNeverForgottenForOneNoneShows)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Dravik.refused"));
    const QString otherMask = QStringLiteral("E????R0035T????N????????????.plw");
    QStringList others;
    for (qsizetype i = 0; i < RefusedFiles::kMostNames; ++i)
        others.append(QStringLiteral("E0099R0035T0101N%1.plw").arg(i, 12, 10, QChar(u'0')));
    {
        RefusedFiles memory;
        memory.useFile(path);
        // Seen one after another, the first longest ago.
        for (const QString &name : others) {
            memory.refused(name, otherMask);
            clock.advance(1);
        }
        ASSERT_TRUE(memory.save());
    }
    // In the next run only the site's own listing is made: its new refusals take the place of
    // the other listing's names seen longest ago.
    RefusedFiles started;
    started.useFile(path);
    const QStringList mine = names(50);
    clock.advance(15);
    started.startCycle();
    started.plan({kMask}, listing(mine, 10));
    for (const QString &name : mine)
        started.refused(name, kMask);
    ASSERT_TRUE(started.save());
    for (const QString &name : mine)
        EXPECT_TRUE(started.contains(name));
    const auto kept = [&](const QStringList &names) {
        return std::count_if(names.cbegin(), names.cend(),
                             [&](const QString &n) { return started.contains(n); });
    };
    EXPECT_EQ(kept(others), RefusedFiles::kMostNames - mine.size());
    EXPECT_FALSE(started.contains(others.first())); // seen longest ago

    // Both listings made: every name they show is kept, whatever their number.
    clock.advance(15);
    started.startCycle();
    QStringList shown = others.mid(mine.size());
    started.plan({otherMask}, listing(shown, 10));
    const QStringList more = names(100, QStringLiteral("more"));
    started.plan({kMask}, listing(mine + more, 10));
    for (const QString &name : more)
        started.refused(name, kMask);
    ASSERT_TRUE(started.save());
    EXPECT_EQ(kept(shown), shown.size());
    EXPECT_EQ(kept(mine + more), mine.size() + more.size());
}

TEST_F(RefusedFilesMemoryTest, AListingCutShortForgetsNoNameItDidNotShow)
{
    RefusedFiles memory;
    const QStringList refused = names(3);
    for (const QString &name : refused)
        memory.refused(name, kMask);
    memory.startCycle();
    memory.plan({kMask, {}, false}, listing(refused.mid(0, 1), 10));
    for (const QString &name : refused)
        EXPECT_TRUE(memory.contains(name)) << name.toStdString();
    // A complete listing that no longer shows them: gone from the server.
    memory.plan({kMask}, listing(refused.mid(0, 1), 10));
    EXPECT_TRUE(memory.contains(refused.at(0)));
    EXPECT_FALSE(memory.contains(refused.at(1)));
    EXPECT_FALSE(memory.contains(refused.at(2)));
}

TEST_F(RefusedFilesMemoryTest, TheMemoryIsAPrivateFileThatOutlivesTheProgramAndForgetsGoneNames)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Dravik.refused"));
    const QString otherMask = QStringLiteral("E????R0035T????N????????????.plw");
    {
        RefusedFiles memory;
        memory.useFile(path);
        memory.refused(QStringLiteral("a"), kMask);
        memory.refused(QStringLiteral("b"), kMask);
        memory.refused(QStringLiteral("b"), kMask);
        memory.refused(QStringLiteral("c"), otherMask);
        const testing_support::ScopedUmask umask(022);
        EXPECT_TRUE(memory.save());
    }
    EXPECT_EQ(testing_support::fileMode(path), 0600);

    RefusedFiles started;
    started.useFile(path);
    EXPECT_EQ(started.refusals(QStringLiteral("a")), 1);
    EXPECT_EQ(started.refusals(QStringLiteral("b")), 2);
    // "b" waits; "a" was refused once and is due; "a" is no longer listed under its mask.
    started.startCycle();
    EXPECT_EQ(started.plan({kMask}, listing({QStringLiteral("b")}, 10)),
              QList<Decision> {Decision::Wait});
    EXPECT_FALSE(started.contains(QStringLiteral("a")));
    EXPECT_TRUE(started.contains(QStringLiteral("c"))); // another listing's
    ASSERT_TRUE(started.save());

    RefusedFiles again;
    again.useFile(path);
    EXPECT_FALSE(again.contains(QStringLiteral("a")));
    EXPECT_EQ(again.refusals(QStringLiteral("b")), 2);

    // A file that is not the program's memory is an empty memory.
    for (const QByteArray &junk : {QByteArray("not ours\nb\t2\t0\t0\tm\n"),
                                   QByteArray("Dravik refused transfer files 1\nb\tx\t0\t0\n"),
                                   QByteArray(5 * 1024 * 1024, 'x')}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(junk);
        f.close();
        RefusedFiles read;
        read.useFile(path);
        EXPECT_FALSE(read.contains(QStringLiteral("b")));
    }
}

// The receive cycle against a real server with files it refuses.
class RefusedFilesTest : public JunkOnTheServer
{
protected:
    void grow(const QString &name)
    {
        QFile f(caminhoNoServidor(name));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("x");
    }
    // Where the site's program keeps what it remembers of refused files: its folder, which
    // holds its embedded database.
    QString memoryOf(const Site &site) const
    {
        return QDir(site.db.folder()).filePath(QStringLiteral("Dravik.refused"));
    }
};

TEST_F(RefusedFilesTest, ADocumentRefusedForTheSitesOwnDataIsTakenInOnceTheSiteMendsIt)
{
    // The site's programs have the wrong taxpayer number for the client: the header names
    // neither the polled code nor that number.
    Deliveries docs("0012", "0034", QStringLiteral("509000001"), QString::fromLatin1(Chave));
    docs.add(a.db, 3);
    send(a);
    const QString first = noServidor().value(0);
    b.db.exec("update ClientesPLW set Contribuinte='508000000' where Codigo='0034'");
    receive(b);
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(logCount("Ficheiro " + first + " não validado!"), 1);
    EXPECT_EQ(logCount("Não Foi Possível Receber o Ficheiro " + first), 1);
    // What the site may mend is said under the refusal.
    EXPECT_EQ(notifier.log.value(notifier.log.indexOf("Ficheiro " + first + " não validado!") + 1),
              "O cabeçalho do pacote não traz o código 0034 nem o contribuinte 508000000 com que "
              "este posto o procurou");

    // Mended by the site's programs: the next cycle takes them in.
    ASSERT_TRUE(b.db.exec("update ClientesPLW set Contribuinte='509000001' where Codigo='0034'"));
    receive(b);
    const Deliveries::Check check = docs.check(a.db, b.db);
    EXPECT_TRUE(check.allDelivered()) << check.problems.join(u'\n').toStdString();
    EXPECT_EQ(commands("RETR", first), 2);
    EXPECT_EQ(logCount("Ficheiro " + first + " não validado!"), 1);
}

TEST_F(RefusedFilesTest, ARefusedFileIsFetchedAgainOnlyOnceTheListingShowsItChanged)
{
    const QString name = junkName(1);
    junk(name, 5000);
    receive(b);
    // Each refusal says why, its cause in Portuguese, then the cycle's line.
    const qsizetype at = notifier.log.indexOf("Não Foi Possível Receber o Ficheiro " + name);
    EXPECT_TRUE(notifier.log.value(at - 2).startsWith("321 - "))
        << notifier.log.join('\n').toStdString();
    EXPECT_EQ(notifier.log.value(at - 1), "O pacote não é um ficheiro zip");
    // Unchanged, it is not fetched again, however long it stays.
    for (int cycle = 0; cycle < 3; ++cycle) {
        clock.advance(RefusedFiles::kLongestWaitSeconds);
        receive(b);
    }
    EXPECT_EQ(downloads(name), 1);
    // Written anew at the same size: the listing's time tells the change. Then a byte longer.
    junk(name, 5000, 2);
    changedLater(name);
    receive(b);
    EXPECT_EQ(downloads(name), 2);
    receive(b);
    EXPECT_EQ(downloads(name), 2);
    junk(name, 5001, 3);
    receive(b);
    EXPECT_EQ(downloads(name), 3);
    EXPECT_EQ(logCount("Não Foi Possível Receber o Ficheiro " + name), 3);
    EXPECT_EQ(noServidor(), QStringList {name});
}

TEST_F(RefusedFilesTest, FilesGrowingByAByteEachCycleCostNoMoreThanTheHoursBudget)
{
    constexpr qint64 kJunkSize = 19 * 1024 * 1024;
    constexpr int kJunk = 5;
    for (int i = 1; i <= kJunk; ++i)
        junk(junkName(i), kJunkSize, i);
    Deliveries docs("0012", "0034", kContribuinte34, QString::fromLatin1(Chave));
    // An hour of cycles every 30 seconds; each cycle another site adds a byte to each file.
    for (int cycle = 0; cycle < 120; ++cycle) {
        if (cycle % 40 == 10) {
            docs.add(a.db, 2);
            send(a);
        }
        receive(b);
        for (int i = 1; i <= kJunk; ++i)
            grow(junkName(i));
        clock.advance(30);
    }
    const Deliveries::Check check = docs.check(a.db, b.db);
    EXPECT_TRUE(check.allDelivered()) << check.problems.join(u'\n').toStdString();
    const QHash<QString, qsizetype> retr = commands("RETR");
    const QHash<QString, qsizetype> size = commands("SIZE");
    qsizetype junkDownloads = 0;
    for (int i = 1; i <= kJunk; ++i)
        junkDownloads += retr.value(junkName(i));
    // Each once when it was new, then the retries the hour's bytes allow, and those a cycle may
    // take at once.
    const qsizetype bound =
        kJunk + (RefusedFiles::kRetryBytesPerCycle + RefusedFiles::kRetryBytesPerHour) / kJunkSize;
    EXPECT_GT(junkDownloads, kJunk);
    EXPECT_LE(junkDownloads, bound);
    EXPECT_LE(bytesSent(),
              (kJunk + 1) * (kJunkSize + 200) + RefusedFiles::kRetryBytesPerCycle
                  + RefusedFiles::kRetryBytesPerHour + docs.count() * TransferLimits::kSendLimit);
    for (int i = 1; i <= kJunk; ++i)
        EXPECT_EQ(size.value(junkName(i)), 0);
}

TEST_F(RefusedFilesTest, AServerThatListsNoSizesAndLiesInSizeCostsNoSizeCommands)
{
    QFile(caminhoNoServidor(".nolistsize")).open(QIODevice::WriteOnly);
    QFile(caminhoNoServidor(".sizelie")).open(QIODevice::WriteOnly);
    const QString large = junkName(1);
    junk(large, TransferLimits::kMaximumSize + 1024 * 1024);
    Deliveries docs("0012", "0034", kContribuinte34, QString::fromLatin1(Chave));
    docs.add(a.db, 2);
    send(a);
    for (int cycle = 0; cycle < 60; ++cycle) {
        receive(b);
        clock.advance(60);
    }
    const Deliveries::Check check = docs.check(a.db, b.db);
    EXPECT_TRUE(check.allDelivered()) << check.problems.join(u'\n').toStdString();
    // Stopped at the largest package each time, and fetched on the waits alone.
    const qsizetype downloads = commands("RETR", large);
    EXPECT_GE(downloads, 2);
    EXPECT_LE(downloads, 1 + RefusedFiles::kRetryBytesPerHour / TransferLimits::kMaximumSize);
    EXPECT_LE(downloads, 7); // at most the waits of its first hour
    EXPECT_EQ(commands("SIZE", large), 0);
    EXPECT_EQ(logCount(QStringLiteral("O ficheiro %1 tem mais de %2 bytes e não será recebido.")
                           .arg(large)
                           .arg(TransferLimits::kMaximumSize)),
              downloads);
}

TEST_F(RefusedFilesTest, ThousandsOfJunkFilesWithoutSizesAreNotFetchedAgainAtEachStart)
{
    QFile(caminhoNoServidor(".nolistsize")).open(QIODevice::WriteOnly);
    constexpr int kJunk = 2000;
    for (int i = 1; i <= kJunk; ++i)
        junk(junkName(i), 1024, i);
    Deliveries docs("0012", "0034", kContribuinte34, QString::fromLatin1(Chave));
    docs.add(a.db, 2);
    send(a);
    receive(b);
    ASSERT_EQ(total(commands("RETR")), kJunk + docs.count());
    // An hour of cycles every minute.
    for (int cycle = 1; cycle < 60; ++cycle) {
        clock.advance(60);
        receive(b);
    }
    docs.add(a.db, 2);
    send(a);
    const qsizetype hour = total(commands("RETR")) - kJunk - docs.count();
    EXPECT_LE(hour, RefusedFiles::kRetryBytesPerHour / TransferLimits::kMaximumSize);
    EXPECT_GE(hour, 1);

    // Started again: the junk is remembered, and its budget too.
    const qsizetype before = total(commands("RETR"));
    for (int start = 0; start < 3; ++start)
        receiveAfterRestart(b);
    EXPECT_LE(total(commands("RETR")) - before, 2 + 3 * 1);
    const Deliveries::Check check = docs.check(a.db, b.db);
    EXPECT_TRUE(check.allDelivered()) << check.problems.join(u'\n').toStdString();
    const QHash<QString, qsizetype> size = commands("SIZE");
    for (int i = 1; i <= kJunk; ++i)
        ASSERT_EQ(size.value(junkName(i)), 0);

    // A name the server no longer lists is forgotten.
    QFile::remove(caminhoNoServidor(junkName(1)));
    receive(b);
    RefusedFiles memory;
    memory.useFile(memoryOf(b));
    EXPECT_FALSE(memory.contains(junkName(1)));
    EXPECT_TRUE(memory.contains(junkName(2)));
}

} // namespace
