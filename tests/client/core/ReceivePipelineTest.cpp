// The receive cycle fetches files ahead of the one it stores: each download belongs to its file,
// whatever the listing, the stops and the faults of the server do to the order of work.
#include "Deliveries.h"
#include "StopAtStatus.h"
#include "TransferSitesFixture.h"

#include "client/transfer/TransferLimits.h"
#include "platform/zip/ZipArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace dravik;

namespace {

const QString Contribuinte34 = QStringLiteral("501234567");

class ReceivePipelineTest : public TransferSitesFixture
{
protected:
    void SetUp() override
    {
        TransferSitesFixture::SetUp();
        b.db.addClient("0034", Contribuinte34);
        a.db.addClient("0012", "509999999");
    }
    void TearDown() override { server->stopFaults(); }

    // Names on the server that no receiver has fetched yet.
    QStringList notFetched() const
    {
        return noServidor().filter(QRegularExpression(QStringLiteral("^E")));
    }
    std::string problems() const
    {
        return (docs.check(a.db, b.db).problems + notifier.log).join(u'\n').toStdString();
    }

    Deliveries docs {QStringLiteral("0012"), QStringLiteral("0034"), Contribuinte34,
                     QString::fromLatin1(Chave)};
    Site a;
    Site b;
};

INSTANTIATE_TEST_SUITE_P(Servers, ReceivePipelineTest, ReceivePipelineTest::serverKinds(),
                         ReceivePipelineTest::kindName);

TEST_P(ReceivePipelineTest, AListingThatStartsWithOwedRenamesStoresEveryFileUnderItsOwnName)
{
    // Three documents stored whose renames the server refuses: their names are owed a rename.
    docs.add(a.db, 3);
    send(a);
    const QStringList owed = noServidor();
    ASSERT_EQ(owed.size(), 3);
    for (const QString &name : owed)
        ASSERT_TRUE(QDir().mkpath(caminhoNoServidor("x_" + name)));
    receive(b);
    ASSERT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 3) << problems();

    // The next listing starts with them, and many files come after.
    for (const QString &name : owed)
        ASSERT_TRUE(QDir().rmdir(caminhoNoServidor("x_" + name)));
    docs.add(a.db, 14);
    send(a);
    ASSERT_EQ(notFetched().size(), 17);
    ASSERT_EQ(notFetched().mid(0, 3), owed);
    receive(b);

    const Deliveries::Check check = docs.check(a.db, b.db);
    EXPECT_TRUE(check.allDelivered()) << problems();
    EXPECT_EQ(notFetched(), QStringList {}) << problems();
    EXPECT_EQ(notifier.log.filter(QStringLiteral("Não Foi Possível Receber")), QStringList {});
}

TEST_P(ReceivePipelineTest, AStopWhileTheStatusSaysDownloadingEndsTheCycleAndLosesNothing)
{
    docs.add(a.db, 8);
    send(a);
    ASSERT_EQ(notFetched().size(), 8);
    {
        // The system's end, as the signal handler raises it.
        const StopAtStatus stop(notifier, b.signalled, QStringLiteral("A Efectuar Download"));
        receive(b);
    }
    // The stop came before the first file's download started: nothing was taken in.
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 0);
    EXPECT_EQ(notFetched().size(), 8);

    b.signalled = false;
    receive(b);
    EXPECT_TRUE(docs.check(a.db, b.db).allDelivered()) << problems();
    EXPECT_EQ(notFetched(), QStringList {});
}

TEST_P(ReceivePipelineTest, AStopAtALaterFileKeepsTheFilesAheadOnTheServer)
{
    docs.add(a.db, 8);
    send(a);
    {
        const StopAtStatus stop(notifier, b.flags.EndRequested, QStringLiteral("(Ficheiro 3 de"));
        receive(b);
    }
    // The document in hand when the stop came is stored, like those before it; those fetched
    // ahead of it stay on the server.
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 3) << problems();
    EXPECT_EQ(notFetched().size(), 5);
    b.flags.EndRequested = false;
    receive(b);
    EXPECT_TRUE(docs.check(a.db, b.db).allDelivered()) << problems();
}

TEST_P(ReceivePipelineTest, ADroppedConnectionFailsOneFileOnceAndTheOthersStillCome)
{
    docs.add(a.db, 10);
    send(a);
    const QStringList names = notFetched();
    ASSERT_EQ(names.size(), 10);
    // The connection drops as the third file is asked for.
    server->failOnce(QStringLiteral("drop"), QStringLiteral("RETR"),
                     QRegularExpression::escape(names.at(2)));
    receive(b);

    const QString linha = "Não Foi Possível Receber o Ficheiro " + names.at(2);
    EXPECT_EQ(logCount(linha), 1) << problems();
    const qsizetype at = notifier.log.indexOf(linha);
    ASSERT_GE(at, 0);
    // The cause follows on the next line, and no other file failed with it.
    EXPECT_FALSE(notifier.log.value(at + 1).isEmpty());
    EXPECT_EQ(notifier.log.filter(QStringLiteral("Não Foi Possível Receber")).size(), 1);
    EXPECT_EQ(notifier.log.filter(QStringLiteral("Not connected")), QStringList {});
    EXPECT_EQ(notFetched(), QStringList {names.at(2)});
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 9);

    receive(b);
    EXPECT_TRUE(docs.check(a.db, b.db).allDelivered()) << problems();
    EXPECT_EQ(notFetched(), QStringList {});
}

TEST_P(ReceivePipelineTest, AConnectionThatCannotBeMadeAgainEndsTheDownloadsWithOneLine)
{
    docs.add(a.db, 10);
    send(a);
    const QStringList names = notFetched();
    // The server ends as the fourth file is asked for, and stays down.
    server->failOnce(QStringLiteral("die"), QStringLiteral("RETR"),
                     QRegularExpression::escape(names.at(3)));
    receive(b);

    EXPECT_EQ(notifier.log.filter(QStringLiteral("Não Foi Possível Receber")),
              QStringList {"Não Foi Possível Receber o Ficheiro " + names.at(3)})
        << problems();
    EXPECT_EQ(logCount("Não Foi Estabelecida Ligação com o Site de FTP!"), 1) << problems();
    // The file's line comes first, then the connection's: the stored files' renames, which
    // find the server gone, come after it.
    EXPECT_LT(notifier.log.indexOf("Não Foi Possível Receber o Ficheiro " + names.at(3)),
              notifier.log.indexOf("Não Foi Estabelecida Ligação com o Site de FTP!"))
        << problems();
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 3);
    EXPECT_EQ(b.db.scalar("select Erro_Comunicacao from Actividade").toInt(), 1);

    // The stored files' renames happen once the server is back.
    ASSERT_TRUE(server->ensureRunning());
    receive(b);
    EXPECT_TRUE(docs.check(a.db, b.db).allDelivered()) << problems();
    EXPECT_EQ(notFetched(), QStringList {});
}

TEST_P(ReceivePipelineTest, ARenameWhoseReplyIsLostIsNotStoredAgain)
{
    docs.add(a.db, 6);
    send(a);
    const QStringList names = notFetched();
    server->failOnce(QStringLiteral("lost-reply"), QStringLiteral("RNTO"),
                     "x_" + QRegularExpression::escape(names.at(1)));
    receive(b);
    receive(b);
    EXPECT_TRUE(docs.check(a.db, b.db).allDelivered()) << problems();
    EXPECT_EQ(notFetched(), QStringList {});
}

TEST_P(ReceivePipelineTest, AnAttachmentBeyondTheSecondIsNamedAndTheDocumentStoredWithTwo)
{
    docs.add(a.db, 3); // the third carries two attachments
    send(a);
    const QString name = notFetched().value(2);
    // The same package with one more attachment after its two.
    QTemporaryDir unpacked;
    const platform::UnzipResult files =
        platform::ZipArchive::extract(caminhoNoServidor(name), unpacked.path());
    ASSERT_TRUE(files.ok) << files.error.toStdString();
    ASSERT_EQ(files.files.size(), 3);
    const QString third = unpacked.filePath(QStringLiteral("c3.bin"));
    ASSERT_TRUE(QFile::copy(files.files.at(2), third));
    ASSERT_TRUE(
        platform::ZipArchive::pack(caminhoNoServidor(name), files.files + QStringList {third}));

    receive(b);
    EXPECT_TRUE(docs.check(a.db, b.db).allDelivered()) << problems();
    EXPECT_EQ(logCount("O ficheiro " + name + " trazia o anexo c3.bin, que não foi guardado."), 1)
        << problems();
    EXPECT_EQ(notFetched(), QStringList {});
}

} // namespace
