#pragma once

#include <QString>
#include <QtGlobal>

namespace dravik {

// Why a file was refused, or given up.
enum class RefusalKind {
    Content, // damaged, or larger than any package: the site cannot mend it
    Address, // its header names neither the site's code nor its client's taxpayer number,
             // which the site's own data may mend
    Slow, // its transfer fell behind its pace and was given up: the server or the line may
          // mend, but nothing tells when
};

// What a listing told of a file: its size and when it last changed, each 0 when it told none.
// The time is kept as a digest of the listing's text, since it is only compared: a file whose
// size or time differs from what an earlier listing told has changed.
struct ListedState
{
    qint64 size = 0;
    quint64 time = 0;

    static ListedState of(qint64 size, const QString &time);
    bool told() const { return size > 0 || time != 0; }
};

// The code and taxpayer number a listing was made for: its poll entry's.
struct Polled
{
    QString code;
    QString taxpayer;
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
    // Refused under this program's rule, which keeps what may change: the listing's size and
    // time, and what an Address refusal's header named. A name read from an older form of the
    // memory, or known only as one refused, is not, and is judged once more.
    bool judged = false;
    ListedState state; // as listed when it was last refused
    // What the header named; empty when it named nothing the memory keeps.
    QString headerCode;
    QString headerTaxpayer;
};

// When a refused file is fetched again: only when what refused it may have changed. A content
// refusal, when the listing shows the file changed; an address refusal, when the file changed
// or the listing's poll entry now names what its header named. A listing that tells neither
// size nor time cannot show a change: there the file is fetched again after a wait that
// starts at the next cycle and doubles with each refusal, up to an hour. A transfer given up
// for its slowness is tried again on that wait, whatever the listing tells.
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

    // Why a refused name is due to be fetched again, or No.
    enum class Due {
        No,
        Unjudged, // never judged under this rule
        Changed, // the listing shows it changed
        Passable, // its header names what the listing's poll entry now names
        BackOff, // the listing tells no change, or it was given up as slow, and its wait is
                 // over
    };
    // The name as listed now (listed), by a listing made for polled, at the moment now.
    static Due due(const RefusedName &name, const ListedState &listed, const Polled &polled,
                   qint64 now);
};

} // namespace dravik
