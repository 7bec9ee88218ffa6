// Two sites exchange many documents both ways over several cycles while the FTP server fails at
// random: connections dropped, refusals (of transfers, listings, renames, removals, sizes,
// transfer types and folders), transfers cut short with 426, renames done whose reply is lost,
// the server ended and started again. The documents' sizes are drawn over the whole range a
// site sends, from a few bytes to packages near the send limit. Whatever the faults do to the
// order of the work, every document must end up in its receiver's inbox exactly once with its
// own text and attachments, and every file on the server must end up fetched.
//
// By hand, other plans: DRAVIK_RANDOM_FAULTS="seed=2 rate=0.06 commands=* documents=200" (faults
// on every command the server gets), or "seed=5 rate=0.3 commands=TYPE kinds=error documents=60
// text=500000-2000000 attachment=307200" (only TYPE refused, large documents), and "mode=strict"
// or "autorename"; the run prints its figures.
#include "Deliveries.h"
#include "TransferSitesFixture.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// What the server does wrong and what the sites send.
struct Plan
{
    Mode mode = Mode::Overwrite;
    quint32 seed = 0;
    double rate = kFaultRate;
    QStringList commands; // those the faults fall on; empty: the plan's own
    QStringList kinds; // of faults; empty: all
    int documentsAToB = kDocumentsAToB; // a batch
    int documentsBToA = kDocumentsBToA;
    // Documents of a text of this many characters (drawn between the two) and one attachment
    // of this size, in place of sizes drawn over the whole range.
    qint64 textFrom = 0;
    qint64 textTo = 0;
    int attachment = 0;
};

// A plan from DRAVIK_RANDOM_FAULTS, "key=value" pairs apart by blanks.
Plan planByHand(const QString &text)
{
    Plan plan;
    for (const QString &pair : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString key = pair.section(u'=', 0, 0);
        const QString value = pair.section(u'=', 1);
        if (key == QStringLiteral("seed"))
            plan.seed = value.toUInt();
        else if (key == QStringLiteral("rate"))
            plan.rate = value.toDouble();
        else if (key == QStringLiteral("commands"))
            plan.commands = value.split(u',');
        else if (key == QStringLiteral("kinds"))
            plan.kinds = value.split(u',');
        else if (key == QStringLiteral("documents"))
            plan.documentsAToB = plan.documentsBToA = value.toInt() / (2 * kBatches);
        else if (key == QStringLiteral("text")) {
            plan.textFrom = value.section(u'-', 0, 0).toLongLong();
            plan.textTo = value.section(u'-', 1).toLongLong();
        } else if (key == QStringLiteral("attachment"))
            plan.attachment = value.toInt();
        else if (key == QStringLiteral("mode"))
            plan.mode = value == QStringLiteral("strict") ? Mode::Strict
                : value == QStringLiteral("autorename")   ? Mode::AutoRename
                                                          : Mode::Overwrite;
    }
    return plan;
}

class RandomFaults : public TransferSites
{
protected:
    void start(const Plan &plan)
    {
        m_plan = plan;
        m_server = std::make_unique<testing_support::FtpTestServer>(plan.mode);
        useServer(*m_server);
        a.db.addClient("0012", Contribuinte12);
        b.db.addClient("0034", Contribuinte34);
    }
    void TearDown() override
    {
        if (m_server)
            m_server->stopFaults();
    }
    void add(Deliveries &docs, testing_support::SiteDatabase &sender, int n,
             QRandomGenerator &random)
    {
        if (m_plan.attachment == 0) {
            docs.addDrawn(sender, n, random);
            return;
        }
        for (int i = 0; i < n; ++i) {
            const int id = docs.count() + 1;
            Deliveries::Document d;
            d.texto = docs.text(
                m_plan.textFrom + qint64(random.bounded(m_plan.textTo - m_plan.textFrom + 1)), id);
            d.nomes[0] = QStringLiteral("anexo%1.bin").arg(id);
            d.anexos[0] = testing_support::noise(m_plan.attachment, id + 1000 * int(m_plan.seed));
            docs.add(sender, d);
        }
    }
    void run();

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

    Plan m_plan;
    std::unique_ptr<testing_support::FtpTestServer> m_server;
    Site a;
    Site b;
    Deliveries toB {QStringLiteral("0012"), QStringLiteral("0034"), Contribuinte34,
                    QString::fromLatin1(Chave)};
    Deliveries toA {QStringLiteral("0034"), QStringLiteral("0012"), Contribuinte12,
                    QString::fromLatin1(Chave)};
};

void RandomFaults::run()
{
    const quint32 seed = m_plan.seed;
    server->startFaults(seed, m_plan.rate, m_plan.commands, m_plan.kinds);
    QRandomGenerator sizes(seed);
    for (int n = 0; n < kFaultyCycles; ++n) {
        if (n < kBatches) {
            add(toB, a.db, m_plan.documentsAToB, sizes);
            add(toA, b.db, m_plan.documentsBToA, sizes);
        }
        cycle();
    }
    server->stopFaults();
    const QStringList faultsDone = server->faultsDone();
    const int faults = int(faultsDone.size());
    const auto faultsOn = [&](const char *command) {
        return faultsDone.filter(QLatin1Char(' ') + QLatin1String(command) + QLatin1Char(' '))
            .size();
    };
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
    std::printf("%s (of them on TYPE %d, on SIZE %d)\n", qPrintable(figures), int(faultsOn("TYPE")),
                int(faultsOn("SIZE")));
    RecordProperty("figures", figures.toStdString());

    // The run must have been a real one: faults of every kind the server makes.
    if (m_plan.commands.isEmpty()) {
        EXPECT_GE(faults, 20) << server->faultsDone().join(u'\n').toStdString();
    }
    EXPECT_TRUE(ab.allDelivered()) << (ab.problems + notifier.log).join(u'\n').toStdString();
    EXPECT_TRUE(ba.allDelivered()) << ba.problems.join(u'\n').toStdString();
    EXPECT_EQ(notFetched(), QStringList {});
}

class RandomFaultsTest : public RandomFaults,
                         public ::testing::WithParamInterface<std::tuple<Mode, quint32>>
{
};

TEST_P(RandomFaultsTest, EveryDocumentArrivesOnceWithItsOwnContent)
{
    Plan plan;
    plan.mode = std::get<0>(GetParam());
    plan.seed = std::get<1>(GetParam());
    start(plan);
    run();
}

using RandomFaultsByHand = RandomFaults;

TEST_F(RandomFaultsByHand, EveryDocumentArrivesOnceWithItsOwnContent)
{
    const char *plan = std::getenv("DRAVIK_RANDOM_FAULTS");
    if (plan == nullptr)
        GTEST_SKIP() << "run by hand with DRAVIK_RANDOM_FAULTS (see the file's head)";
    start(planByHand(QString::fromLocal8Bit(plan)));
    run();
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
