#include "support/TestDoubles.h"
#include "util/EDiv.h"
#include "util/PausaEspera.h"

#include <gtest/gtest.h>

using namespace util;

using namespace testing_support;

namespace {

// A clock that only moves when Espera sleeps: every pause is recorded and moves it.
class EsperaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PausaEspera::set([this](int ms) {
            pauses.push_back(ms);
            clock.set(clock.now().addMSecs(ms));
        });
    }
    void TearDown() override { PausaEspera::set({}); }

    FixedClock clock;
    rt::ScopedClock scopedClock {&clock};
    std::vector<int> pauses;
    EDiv ediv;
};

} // namespace

TEST_F(EsperaTest, WaitsForWholeSecondBoundariesWithoutSpinning)
{
    struct Case
    {
        int startMsec;
        std::int16_t nsec;
        qint64 expectedWaitMs;
    };
    // Just before a boundary a wait of 2 is a little over one second, just after one it is
    // about two; 0 and less return at once.
    const Case cases[] = {
        {900, 2, 1100}, {0, 2, 2000}, {1, 2, 1999}, {500, 1, 500},
        {0, 1, 1000},   {0, 0, 0},    {700, -3, 0}, {999, 60, 59001},
    };
    for (const Case &c : cases) {
        const QDateTime start(QDate(2026, 12, 7), QTime(23, 59, 58, c.startMsec));
        clock.set(start);
        pauses.clear();
        ediv.Espera(c.nsec);
        EXPECT_EQ(start.msecsTo(clock.now()), c.expectedWaitMs)
            << "start ms " << c.startMsec << " NSec " << c.nsec;
        // One sleep per second boundary at most: the processor is not kept busy.
        EXPECT_LE(pauses.size(), size_t(std::max<int>(c.nsec, 0)));
    }
}

TEST_F(EsperaTest, ClockThatJumpsAheadEndsTheWait)
{
    clock.set(QDateTime(QDate(2026, 12, 7), QTime(10, 0, 0, 250)));
    PausaEspera::set([this](int ms) {
        pauses.push_back(ms);
        clock.advance(3600); // e.g. the system time is corrected during the wait
    });
    ediv.Espera(5);
    EXPECT_EQ(pauses.size(), 1u);
}
