#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace dravik {

// A set of names in a fixed room (a Bloom filter): it holds every name put in it, whatever
// their number, and takes a name that was not put in for one that was only rarely, the more
// rarely the more room each name has. The memory of refused files keeps in one the listed names
// it cannot keep whole, so that after a restart a name it does not hold is new however large
// the flood was.
class RefusedNamesFilter
{
public:
    RefusedNamesFilter() = default;
    // An empty filter for that many names in at most that many bytes (at least 8).
    static RefusedNamesFilter forNames(qsizetype names, qsizetype bytes);
    // A filter as the memory's file keeps it: its number of hashes and its bits; none when
    // they are not a filter's.
    static std::optional<RefusedNamesFilter> fromBits(int hashes, const QByteArray &bits);

    void insert(const QString &name);
    bool contains(const QString &name) const;
    bool isEmpty() const { return m_bits.isEmpty(); }
    int hashes() const { return m_hashes; }
    const QByteArray &bits() const { return m_bits; }

    // The most hashes a filter uses: past some 23 bits a name, more would not make it surer.
    static constexpr int kMostHashes = 16;

private:
    QByteArray m_bits;
    int m_hashes = 0;
};

} // namespace dravik
