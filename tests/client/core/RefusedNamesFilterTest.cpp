// The filter the memory of refused files keeps the names it cannot keep whole in: it holds every
// name put in it, takes a name that was not for one that was only as rarely as its room allows,
// and reads back only what it could have written.
#include "client/transfer/RefusedNamesFilter.h"

#include <gtest/gtest.h>

using namespace dravik;

namespace {

QString nameOf(int i, const char *prefix)
{
    return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i, 12, 10, QChar(u'0'));
}

TEST(RefusedNamesFilterTest, HoldsEveryNameAndTakesOthersForThemAsRarelyAsItsRoomAllows)
{
    constexpr int kNames = 100000;
    const struct
    {
        qsizetype bytesPerName;
        double mostTakenForOthers; // of names never put in
    } cases[] = {{1, 0.03}, {3, 0.0002}, {8, 0.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytesPerName);
        RefusedNamesFilter filter = RefusedNamesFilter::forNames(kNames, kNames * c.bytesPerName);
        for (int i = 0; i < kNames; ++i)
            filter.insert(nameOf(i, "E0000R0034T0101N"));
        for (int i = 0; i < kNames; ++i)
            ASSERT_TRUE(filter.contains(nameOf(i, "E0000R0034T0101N"))) << i;
        int taken = 0;
        for (int i = 0; i < kNames; ++i)
            taken += filter.contains(nameOf(i, "E0012R0034T0101N")) ? 1 : 0;
        EXPECT_LE(taken, c.mostTakenForOthers * kNames);
    }
}

TEST(RefusedNamesFilterTest, ReadsBackOnlyWhatAFilterCouldBe)
{
    RefusedNamesFilter filter = RefusedNamesFilter::forNames(10, 64);
    filter.insert(QStringLiteral("a"));
    const std::optional<RefusedNamesFilter> read =
        RefusedNamesFilter::fromBits(filter.hashes(), filter.bits());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->contains(QStringLiteral("a")));
    EXPECT_FALSE(read->contains(QStringLiteral("b")));
    EXPECT_FALSE(RefusedNamesFilter::fromBits(0, filter.bits()));
    EXPECT_FALSE(RefusedNamesFilter::fromBits(RefusedNamesFilter::kMostHashes + 1, filter.bits()));
    EXPECT_FALSE(RefusedNamesFilter::fromBits(filter.hashes(), QByteArray(7, '\xff')));
    // An empty filter holds nothing.
    EXPECT_FALSE(RefusedNamesFilter().contains(QStringLiteral("a")));
}

} // namespace
