#pragma once

#include "RefusedFilesPolicy.h"

#include <QList>
#include <QtGlobal>
#include <array>
#include <utility>

namespace dravik {

// What the retries of refused files may take, in files and in bytes, from each purse: at most a
// cycle's worth at once, and over time an hour's worth an hour. The hour's budget is earned as
// the hour goes (a file every 30 seconds), up to a cycle's worth put by, so that a stream of
// changes that spends it as fast as it comes still leaves a retry at most 30 seconds away. Each
// reason of refusal has a purse of its own, and so have the names not yet judged under the
// memory's rule: what junk refused for one reason spends, the files of another still have. A
// transfer given up for its slowness costs its time rather than its bytes: one is tried again
// in a cycle at most.
class RefusedFilesBudgets
{
public:
    static constexpr int kRetriesPerCycle = 8;
    static constexpr qint64 kRetryBytesPerCycle = 32 * 1024 * 1024;
    static constexpr int kRetriesPerHour = 120;
    static constexpr qint64 kRetryBytesPerHour = 160 * 1024 * 1024;

    enum class Purse { Content, Address, Unjudged };
    static constexpr int kPurses = 3;
    static Purse purseOf(const RefusedName &name)
    {
        if (!name.judged)
            return Purse::Unjudged;
        return name.kind == RefusalKind::Address ? Purse::Address : Purse::Content;
    }

    // What a purse has earned and not spent, in 3600ths of a file and of a byte (an hour's
    // budget earns so much a second).
    struct Credit
    {
        qint64 files = 0;
        qint64 bytes = 0;
    };

    // The start of a cycle: its budget is whole again.
    void startCycle();
    // Earns what the time since the last earning brings, up to a cycle's worth put by; the first
    // earning of a budget that was never earned gives a cycle's worth.
    void earn(qint64 at);
    // Takes a retry of this cost from the purse; false, and nothing taken, when the purse cannot
    // pay for it yet.
    bool pay(Purse purse, qint64 cost);
    // Takes the cycle's one retry of a transfer given up for its slowness; false when it was
    // taken.
    bool takeSlowTurn() { return !std::exchange(m_slowTurnTaken, true); }

    // When it last earned (0: never), and what each purse holds: what a restart keeps.
    qint64 earnedAt() const { return m_earnedAt; }
    Credit credit(Purse purse) const { return m_purses.at(std::size_t(purse)).credit; }
    // What a restart read back, each purse's credit held within what it may keep; a purse the
    // list does not reach (one the file's form did not have) has a cycle's worth.
    void restore(qint64 earnedAt, const QList<Credit> &credits);

private:
    struct Spending
    {
        int cycleRetries = 0;
        qint64 cycleBytes = 0;
        Credit credit;
    };
    std::array<Spending, kPurses> m_purses {};
    qint64 m_earnedAt = 0;
    bool m_slowTurnTaken = false; // in this cycle
};

} // namespace dravik
