// What a hostile or broken server can make the receive cycle download: never more than the
// listed size or the largest package, and a refused or damaged file only once while it stays as
// it was.
#include "Deliveries.h"
#include "TransferSitesFixture.h"

#include "client/transfer/TransferLimits.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace dravik;

namespace {

const QString Contribuinte34 = QStringLiteral("501234567");

class ReceiveBoundsTest : public TransferSites, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        useServer(m_server);
        b.db.addClient("0034", Contribuinte34);
        a.db.addClient("0012", "509999999");
    }

    // Writes a file of this many bytes that is no package into the shared folder.
    void junk(const QString &name, qint64 size, int seed = 1)
    {
        QFile f(caminhoNoServidor(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray block = testing_support::noise(1024 * 1024, seed);
        for (qint64 left = size; left > 0; left -= block.size())
            ASSERT_TRUE(f.write(block.left(int(std::min<qint64>(left, block.size())))) > 0);
    }
    // How often the server was asked to send the file.
    qsizetype downloads(const QString &name) const
    {
        return server->logText().count(QRegularExpression(
            QStringLiteral("<- RETR ") + QRegularExpression::escape(name) + u'\n'));
    }
    // The bytes the server sent in its transfers of the file.
    qint64 bytesSent(const QString &name) const
    {
        qint64 total = 0;
        const QRegularExpression line(QStringLiteral("RETR \\S*/")
                                      + QRegularExpression::escape(name)
                                      + QStringLiteral(" completed=\\d bytes=(\\d+)"));
        for (auto it = line.globalMatch(server->logText()); it.hasNext();)
            total += it.next().captured(1).toLongLong();
        return total;
    }
    qsizetype stored() const { return b.db.scalar("select count(*) from FicheirosRecebe").toInt(); }

    testing_support::FtpTestServer m_server {testing_support::FtpTestServer::Mode::Overwrite, true};
    Site a;
    Site b;
};

TEST_F(ReceiveBoundsTest, AFileSwappedAfterTheListingComesDownNoFurtherThanItsListedSize)
{
    Deliveries docs("0012", "0034", Contribuinte34, QString::fromLatin1(Chave));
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

    // Listed at its new size, it is larger than any package: not fetched at all.
    receive(b);
    EXPECT_EQ(downloads(name), 1);
    EXPECT_EQ(logCount("O ficheiro " + name + " tem mais de 20 MB e não será recebido."), 1);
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

TEST_P(ReceiveBoundsTest, WithoutListedSizesALargeFileStopsAtTheLimitAndIsNotFetchedAgain)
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

    receive(b);
    receive(b);
    EXPECT_EQ(downloads(name), 1);
    EXPECT_EQ(logCount("Não Foi Possível Receber o Ficheiro " + name), 1);
    EXPECT_EQ(stored(), 0);
}

INSTANTIATE_TEST_SUITE_P(SizeCommand, ReceiveBoundsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "answered" : "unknown");
                         });

TEST_F(ReceiveBoundsTest, JunkFilesAreFetchedOnceWhileTheyStayAsTheyWere)
{
    constexpr int kJunk = 200;
    QStringList names;
    for (int i = 1; i <= kJunk; ++i) {
        names.append(QStringLiteral("E0099R0034T0101N%1.plw").arg(i, 12, 10, QChar(u'0')));
        junk(names.last(), 500 + i * 13, i);
    }
    Deliveries docs("0012", "0034", Contribuinte34, QString::fromLatin1(Chave));
    docs.add(a.db, 3);
    send(a);

    for (int cycle = 0; cycle < 3; ++cycle)
        receive(b);
    EXPECT_TRUE(docs.check(a.db, b.db).allDelivered());
    for (const QString &name : names) {
        ASSERT_EQ(downloads(name), 1) << name.toStdString();
        ASSERT_EQ(logCount("Não Foi Possível Receber o Ficheiro " + name), 1) << name.toStdString();
    }

    // A file that changed is looked at again.
    junk(names.at(7), 4000, 99);
    receive(b);
    EXPECT_EQ(downloads(names.at(7)), 2);
    EXPECT_EQ(downloads(names.at(8)), 1);
}

} // namespace
