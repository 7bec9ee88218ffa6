// What a hostile or broken server can make the receive cycle download: never more than the
// listed size or the largest package, and a refused or damaged file again only once it changed
// (or, where the listing tells no size, after a wait), within the retries' budget.
#include "Deliveries.h"
#include "JunkOnTheServer.h"

#include "client/transfer/RefusedFiles.h"
#include "client/transfer/TransferLimits.h"

#include <QDir>
#include <QFile>

using namespace dravik;

namespace {

class ReceiveBoundsTest : public JunkOnTheServer, public ::testing::WithParamInterface<bool>
{
};

TEST_F(ReceiveBoundsTest, AFileSwappedAfterTheListingComesDownNoFurtherThanItsListedSize)
{
    Deliveries docs("0012", "0034", kContribuinte34, QString::fromLatin1(Chave));
    docs.add(a.db, 1);
    send(a);
    const QString name = noServidor().value(0);
    const qint64 listed = QFileInfo(caminhoNoServidor(name)).size();
    constexpr qint64 kSwapped = 60 * 1024 * 1024;
    // Swapped once the listing has been read, before the download.
    bool swapped = false;
    b.engine.setFileListHandler([&](const QList<RemoteFile> &list) {
        if (!swapped && !list.isEmpty()) {
            swapped = true;
            junk(name, kSwapped);
        }
    });
    receive(b);
    b.engine.setFileListHandler({});

    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(downloads(name), 1);
    // The client stopped reading at the listed size: the server got rid of a small part only.
    EXPECT_LT(bytesSent(name), kSwapped / 4) << bytesSent(name);
    EXPECT_EQ(logCount(QStringLiteral("O ficheiro %1 tem mais de %2 bytes e não será recebido.")
                           .arg(name)
                           .arg(listed)),
              1)
        << notifier.log.join(u'\n').toStdString();

    // Listed at its new size, it is larger than any package: not fetched at all, and said
    // again only when the listing shows it changed.
    receive(b);
    EXPECT_EQ(downloads(name), 1);
    const QString tooLarge = "O ficheiro " + name + " tem mais de 20 MB e não será recebido.";
    EXPECT_EQ(logCount(tooLarge), 1);
    clock.advance(RefusedFiles::kLongestWaitSeconds);
    receive(b);
    EXPECT_EQ(logCount(tooLarge), 1);
    junk(name, kSwapped + 1);
    receive(b);
    EXPECT_EQ(downloads(name), 1);
    EXPECT_EQ(logCount(tooLarge), 2);
}

TEST_F(ReceiveBoundsTest, AFileThatCameDownShortOfItsListedSizeFailsAndIsFetchedAgain)
{
    const QString name = QStringLiteral("E0099R0034T0101N000000000001.plw");
    junk(name, 5000);
    bool swapped = false;
    b.engine.setFileListHandler([&](const QList<RemoteFile> &list) {
        if (!swapped && !list.isEmpty()) {
            swapped = true;
            junk(name, 3000, 2);
        }
    });
    receive(b);
    b.engine.setFileListHandler({});
    const QString linha = "Não Foi Possível Receber o Ficheiro " + name;
    ASSERT_EQ(logCount(linha), 1) << notifier.log.join(u'\n').toStdString();
    EXPECT_TRUE(notifier.log.value(notifier.log.indexOf(linha) + 1)
                    .startsWith("O ficheiro mudou no servidor depois da listagem"));

    // A failure, not a refusal: the next cycle looks at the file as it is now.
    receive(b);
    EXPECT_EQ(downloads(name), 2);
    EXPECT_EQ(stored(), 0);
}

TEST_P(ReceiveBoundsTest, WithoutListedSizesALargeFileStopsAtTheLimitAndWaitsToBeFetchedAgain)
{
    const bool sizeAnswered = GetParam();
    QFile(caminhoNoServidor(".nolistsize")).open(QIODevice::WriteOnly);
    if (!sizeAnswered)
        QFile(caminhoNoServidor(".nosize")).open(QIODevice::WriteOnly);
    const QString name = QStringLiteral("E0099R0034T0101N000000000001.plw");
    junk(name, TransferLimits::kMaximumSize + 3 * 1024 * 1024);

    QList<RemoteFile> listing;
    b.engine.setFileListHandler([&listing](const QList<RemoteFile> &list) { listing = list; });
    receive(b);
    ASSERT_EQ(listing.size(), 1);
    EXPECT_EQ(listing[0].FileSize, 0); // the listing told no size
    EXPECT_EQ(downloads(name), 1);
    EXPECT_EQ(logCount(QStringLiteral("O ficheiro %1 tem mais de %2 bytes e não será recebido.")
                           .arg(name)
                           .arg(TransferLimits::kMaximumSize)),
              1)
        << notifier.log.join(u'\n').toStdString();

    // Tried again at the next cycle, then not before its wait is over.
    receive(b);
    receive(b);
    EXPECT_EQ(downloads(name), 2);
    EXPECT_EQ(logCount("Não Foi Possível Receber o Ficheiro " + name), 2);
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(server->logText().count(QStringLiteral("<- SIZE ")), 0);
}

INSTANTIATE_TEST_SUITE_P(SizeCommand, ReceiveBoundsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "answered" : "unknown");
                         });

TEST_F(ReceiveBoundsTest, JunkIsFetchedAgainOnlyOnceItChangedAndNoFasterThanTheRetriesBudget)
{
    constexpr int kJunk = 200;
    QStringList names;
    for (int i = 1; i <= kJunk; ++i) {
        names.append(QStringLiteral("E0099R0034T0101N%1.plw").arg(i, 12, 10, QChar(u'0')));
        junk(names.last(), 500 + i * 13, i);
    }
    Deliveries docs("0012", "0034", kContribuinte34, QString::fromLatin1(Chave));
    docs.add(a.db, 3);
    send(a);

    // Cycles far enough apart for the retries' budget to be whole again at each; after each,
    // another site writes every other junk file anew, a byte longer.
    constexpr int kCycles = 3;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        receive(b);
        for (int i = 1; i <= kJunk; i += 2)
            junk(names.at(i - 1), 500 + i * 13 + cycle + 1, i);
        clock.advance(RefusedFiles::kLongestWaitSeconds);
    }
    EXPECT_TRUE(docs.check(a.db, b.db).allDelivered());
    qsizetype total = 0;
    for (int i = 1; i <= kJunk; ++i) {
        const QString &name = names.at(i - 1);
        const qsizetype n = downloads(name);
        ASSERT_GE(n, 1) << name.toStdString();
        // What did not change is not fetched again.
        ASSERT_LE(n, i % 2 == 1 ? 2 : 1) << name.toStdString();
        total += n;
    }
    // Each once when new; then, at each later cycle, as many as a cycle's retries may take.
    EXPECT_EQ(total, kJunk + (kCycles - 1) * RefusedFiles::kRetriesPerCycle);
    // Said line by line the first few of each cycle, the others by their count.
    EXPECT_EQ(notifier.log.filter(QStringLiteral("Não Foi Possível Receber o Ficheiro ")).size(),
              kCycles * TransferLimits::kRefusalsSaidInFull);
    EXPECT_TRUE(logHas(QStringLiteral("Mais %1 ficheiros foram recusados neste ciclo e ficam no "
                                      "servidor.")
                           .arg(kJunk - TransferLimits::kRefusalsSaidInFull)));
}

} // namespace
