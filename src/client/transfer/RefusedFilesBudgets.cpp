#include "RefusedFilesBudgets.h"

#include <algorithm>

namespace dravik {

namespace {

constexpr qint64 kHour = 3600;
// What the hour's budget may keep unspent: a cycle's worth, in 3600ths.
constexpr qint64 kMostFileCredit = RefusedFilesBudgets::kRetriesPerCycle * kHour;
constexpr qint64 kMostByteCredit = RefusedFilesBudgets::kRetryBytesPerCycle * kHour;

} // namespace

void RefusedFilesBudgets::startCycle()
{
    for (Spending &s : m_purses) {
        s.cycleRetries = 0;
        s.cycleBytes = 0;
    }
    m_slowTurnTaken = false;
}

void RefusedFilesBudgets::earn(qint64 at)
{
    // A new memory starts with a cycle's worth; a clock set back earns nothing for the time
    // it went back, and takes nothing away.
    // An hour fills any budget: the products stay far from the bounds of the type.
    const qint64 seconds = m_earnedAt == 0 ? kHour : std::clamp<qint64>(at - m_earnedAt, 0, kHour);
    for (Spending &s : m_purses) {
        s.credit.files = std::min(s.credit.files + seconds * kRetriesPerHour, kMostFileCredit);
        s.credit.bytes = std::min(s.credit.bytes + seconds * kRetryBytesPerHour, kMostByteCredit);
    }
    // Not written for the time alone: what was earned since the last save is earned again
    // after a restart.
    m_earnedAt = at;
}

bool RefusedFilesBudgets::pay(Purse purse, qint64 cost)
{
    Spending &s = m_purses[std::size_t(purse)];
    if (s.cycleRetries >= kRetriesPerCycle || s.cycleBytes + cost > kRetryBytesPerCycle
        || s.credit.files < kHour || s.credit.bytes < cost * kHour)
        return false;
    ++s.cycleRetries;
    s.cycleBytes += cost;
    s.credit.files -= kHour;
    s.credit.bytes -= cost * kHour;
    return true;
}

void RefusedFilesBudgets::restore(qint64 earnedAt, const QList<Credit> &credits)
{
    m_earnedAt = earnedAt;
    for (std::size_t k = 0; k < m_purses.size(); ++k) {
        const Credit kept = qsizetype(k) < credits.size()
            ? credits.at(qsizetype(k))
            : Credit {kMostFileCredit, kMostByteCredit};
        m_purses[k].credit.files = std::clamp<qint64>(kept.files, 0, kMostFileCredit);
        m_purses[k].credit.bytes = std::clamp<qint64>(kept.bytes, 0, kMostByteCredit);
    }
}

} // namespace dravik
