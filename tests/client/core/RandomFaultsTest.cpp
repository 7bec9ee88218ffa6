// Two sites exchange many documents both ways over several cycles while the FTP server fails at
// random: connections dropped, refusals, transfers cut short with 426, renames done whose reply
// is lost, the server ended and started again. The documents' sizes are drawn over the whole
// range a site sends, from a few bytes to packages near the send limit. Whatever the faults do
// to the order of the work, every document must end up in its receiver's inbox exactly once
// with its own text and attachments, and every file on the server must end up fetched.
#include "Deliveries.h"
#include "TransferSitesFixture.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <tuple>

using namespace dravik;
using Mode = testing_support::FtpTestServer::Mode;

namespace {

const QString Contribuinte12 = QStringLiteral("509999999");
const QString Contribuinte34 = QStringLiteral("501234567");

// Each command of the server fails with this probability while the faults are on.
constexpr double kFaultRate = 0.06;
// Documents are added in the first cycles, so that later listings start with files whose
// renames are owed; the faults go on for some cycles more.
constexpr int kBatches = 3;
constexpr int kFaultyCycles = 8;
constexpr int kDocumentsAToB = 25;
constexpr int kDocumentsBToA = 10;
// With the server reliable again, this many cycles at most bring everything in.
constexpr int kCleanCycles = 6;

class RandomFaultsTest : public TransferSites,
                         public ::testing::WithParamInterface<std::tuple<Mode, quint32>>
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<testing_support::FtpTestServer>(std::get<0>(GetParam()));
        useServer(*m_server);
        a.db.addClient("0012", Contribuinte12);
        b.db.addClient("0034", Contribuinte34);
    }
    void TearDown() override { m_server->stopFaults(); }

    // One cycle of each site, as the program runs them: its send half, then its receive half.
    // A server a fault ended is started again before each half, as its operators would.
    void cycle()
    {
        for (Site *site : {&a, &b}) {
            ASSERT_TRUE(server->ensureRunning()) << server->errorText().toStdString();
            send(*site);
            ASSERT_TRUE(server->ensureRunning()) << server->errorText().toStdString();
            receive(*site);
        }
    }
    QStringList notFetched() const
    {
        return noServidor().filter(QRegularExpression(QStringLiteral("^E")));
    }
    bool done() const
    {
        return toB.check(a.db, b.db).allDelivered() && toA.check(b.db, a.db).allDelivered()
            && notFetched().isEmpty();
    }

    std::unique_ptr<testing_support::FtpTestServer> m_server;
    Site a;
    Site b;
    Deliveries toB {QStringLiteral("0012"), QStringLiteral("0034"), Contribuinte34,
                    QString::fromLatin1(Chave)};
    Deliveries toA {QStringLiteral("0034"), QStringLiteral("0012"), Contribuinte12,
                    QString::fromLatin1(Chave)};
};

TEST_P(RandomFaultsTest, EveryDocumentArrivesOnceWithItsOwnContent)
{
    const quint32 seed = std::get<1>(GetParam());
    server->startFaults(seed, kFaultRate);
    QRandomGenerator sizes(seed);
    for (int n = 0; n < kFaultyCycles; ++n) {
        if (n < kBatches) {
            toB.addDrawn(a.db, kDocumentsAToB, sizes);
            toA.addDrawn(b.db, kDocumentsBToA, sizes);
        }
        cycle();
    }
    server->stopFaults();
    const int faults = int(server->faultsDone().size());
    int cycles = kFaultyCycles;
    for (int n = 0; n < kCleanCycles && !done(); ++n, ++cycles)
        cycle();

    const Deliveries::Check ab = toB.check(a.db, b.db);
    const Deliveries::Check ba = toA.check(b.db, a.db);
    const QString figures =
        QStringLiteral("seed %1, %2 server: %3 documents (%4 MB, the largest of %5 bytes), %6 "
                       "faults, %7 cycles; lost %8, duplicated %9, wrong content %10, unsent %11, "
                       "not fetched %12")
            .arg(seed)
            .arg(QString::fromLatin1(testing_support::FtpTestServer::modeName(server->mode())))
            .arg(toB.count() + toA.count())
            .arg(double(toB.bytes() + toA.bytes()) / 1e6, 0, 'f', 1)
            .arg(std::max(toB.largest(), toA.largest()))
            .arg(faults)
            .arg(cycles)
            .arg(ab.lost + ba.lost)
            .arg(ab.duplicated + ba.duplicated)
            .arg(ab.wrongContent + ba.wrongContent)
            .arg(ab.unsent + ba.unsent)
            .arg(notFetched().size());
    std::printf("%s\n", qPrintable(figures));
    RecordProperty("figures", figures.toStdString());

    // The run must have been a real one: faults of every kind the server makes.
    EXPECT_GE(faults, 20) << server->faultsDone().join(u'\n').toStdString();
    EXPECT_TRUE(ab.allDelivered()) << (ab.problems + notifier.log).join(u'\n').toStdString();
    EXPECT_TRUE(ba.allDelivered()) << ba.problems.join(u'\n').toStdString();
    EXPECT_EQ(notFetched(), QStringList {});
}

std::string runName(const ::testing::TestParamInfo<std::tuple<Mode, quint32>> &info)
{
    return std::string(testing_support::FtpTestServer::modeName(std::get<0>(info.param))) + "_seed"
        + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomFaultsTest,
                         ::testing::Combine(::testing::Values(Mode::Overwrite, Mode::Strict,
                                                              Mode::AutoRename),
                                            ::testing::Values(11u, 23u, 37u)),
                         runName);

} // namespace
