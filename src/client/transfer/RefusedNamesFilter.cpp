#include "RefusedNamesFilter.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace dravik {

namespace {

// The bits of a name: hashes positions drawn from two 64-bit parts of its SHA-256, the same in
// every run.
template<class Each> void forEachBit(const QString &name, qint64 bits, int hashes, Each each)
{
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256);
    const quint64 first = qFromBigEndian<quint64>(hash.constData());
    const quint64 step = qFromBigEndian<quint64>(hash.constData() + 8) | 1;
    for (int i = 0; i < hashes; ++i)
        each((first + quint64(i) * step) % quint64(bits));
}

} // namespace

RefusedNamesFilter RefusedNamesFilter::forNames(qsizetype names, qsizetype bytes)
{
    RefusedNamesFilter filter;
    filter.m_bits = QByteArray(std::max<qsizetype>(bytes, 8), '\0');
    // The number of hashes that makes a name taken for another rarest, for this room a name.
    const double bitsPerName =
        double(filter.m_bits.size()) * 8 / double(std::max<qsizetype>(names, 1));
    filter.m_hashes = std::clamp(int(std::lround(bitsPerName * std::log(2.0))), 1, kMostHashes);
    return filter;
}

std::optional<RefusedNamesFilter> RefusedNamesFilter::fromBits(int hashes, const QByteArray &bits)
{
    if (hashes < 1 || hashes > kMostHashes || bits.size() < 8)
        return std::nullopt;
    RefusedNamesFilter filter;
    filter.m_bits = bits;
    filter.m_hashes = hashes;
    return filter;
}

void RefusedNamesFilter::insert(const QString &name)
{
    if (isEmpty())
        return;
    char *const bits = m_bits.data();
    forEachBit(name, qint64(m_bits.size()) * 8, m_hashes,
               [bits](quint64 bit) { bits[bit / 8] = char(bits[bit / 8] | (1 << (bit % 8))); });
}

bool RefusedNamesFilter::contains(const QString &name) const
{
    if (isEmpty())
        return false;
    bool all = true;
    forEachBit(name, qint64(m_bits.size()) * 8, m_hashes, [&](quint64 bit) {
        all = all && (m_bits.at(qsizetype(bit / 8)) & (1 << (bit % 8))) != 0;
    });
    return all;
}

} // namespace dravik
