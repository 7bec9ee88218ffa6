#pragma once

#include <QString>
#include <QtGlobal>

namespace dravik {

// Why a file was refused.
enum class RefusalKind {
    Content, // damaged, or larger than any package: the site cannot mend it
    Address, // its header names neither the site's code nor its client's taxpayer number,
             // which the site's own data may mend
};

// What the memory of refused files keeps of one refused name.
struct RefusedName
{
    // 0: a name the file could not keep, listed again after a restart; it may have been
    // refused, so it waits its turn (first of all, as it waited since before the start).
    int refusals = 0;
    qint64 notBefore = 0; // seconds since the epoch
    qint64 lastSeen = 0;
    qint64 lastTried = 0; // when it was last fetched, or said to be too large
    QString mask; // of the listing that shows it
    RefusalKind kind = RefusalKind::Content; // the last refusal's
};

// When a refused file is fetched again.
class RefusedFilesPolicy
{
public:
    // The wait before the second retry of a name; it doubles with each refusal after that.
    static constexpr qint64 kFirstWaitSeconds = 120;
    static constexpr qint64 kLongestWaitSeconds = 3600;
    // A name no listing has shown for this long is forgotten (its listing is no longer made).
    static constexpr qint64 kForgetAfterSeconds = 30 * 24 * 3600;

    // The wait after the given number of refusals (the first: none, the next cycle).
    static qint64 waitAfter(int refusals);
    // Whether the name is due to be fetched again at the moment now.
    static bool due(const RefusedName &name, qint64 now);
};

} // namespace dravik
