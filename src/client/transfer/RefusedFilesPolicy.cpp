#include "RefusedFilesPolicy.h"

#include "client/core/TransferTipo.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <algorithm>

namespace dravik {

namespace {

// A changed file: what the listing tells now differs from what it told at the refusal.
bool changed(const ListedState &kept, const ListedState &listed)
{
    return (listed.size > 0 && listed.size != kept.size)
        || (listed.time != 0 && listed.time != kept.time);
}

// The header would now pass, by the header's rule (TransferHeader::IsValidFor) for the values
// the memory kept: its code is the system's or the poll entry's, or its taxpayer number is the
// poll entry's. A value the memory could not keep names nothing.
bool passable(const RefusedName &name, const Polled &polled)
{
    const QString &code = name.headerCode;
    const QString &taxpayer = name.headerTaxpayer;
    return (!code.isEmpty() && (code == TransferTipo::CodigoSistema || code == polled.code))
        || (!taxpayer.isEmpty() && taxpayer == polled.taxpayer);
}

} // namespace

ListedState ListedState::of(qint64 size, const QString &time)
{
    ListedState state;
    state.size = std::max<qint64>(size, 0);
    if (!time.isEmpty()) {
        const QByteArray hash = QCryptographicHash::hash(time.toUtf8(), QCryptographicHash::Sha256);
        state.time = std::max<quint64>(qFromBigEndian<quint64>(hash.constData()), 1);
    }
    return state;
}

qint64 RefusedFilesPolicy::waitAfter(int refusals)
{
    if (refusals <= 1)
        return 0;
    qint64 wait = kFirstWaitSeconds;
    for (int i = 2; i < refusals && wait < kLongestWaitSeconds; ++i)
        wait *= 2;
    return std::min(wait, kLongestWaitSeconds);
}

RefusedFilesPolicy::Due RefusedFilesPolicy::due(const RefusedName &name, const ListedState &listed,
                                                const Polled &polled, qint64 now)
{
    if (!name.judged)
        return Due::Unjudged;
    // A clock set back leaves no wait longer than the longest.
    const bool waited = now >= name.notBefore || name.notBefore - now > kLongestWaitSeconds;
    if (name.kind == RefusalKind::Slow)
        return waited ? Due::BackOff : Due::No;
    if (listed.told() && changed(name.state, listed))
        return Due::Changed;
    if (name.kind == RefusalKind::Address && passable(name, polled))
        return Due::Passable;
    if (!listed.told() && waited)
        return Due::BackOff;
    return Due::No;
}

} // namespace dravik
