// The send cycle against a server that refuses a transfer type, or answers a rename with a
// reply of another class than its own: nothing damaged or left unrenamed is marked sent, the
// failure is logged, and every document arrives with its own content once the server behaves.
#include "Deliveries.h"
#include "TransferSitesFixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace dravik;
using testing_support::FtpTestServer;
using Answer = FtpTestServer::Answer;

namespace {

const QString kContribuinte34 = QStringLiteral("501234567");
const QString kSentFailure = QStringLiteral("Não Foi Possível Enviar o Ficheiro :");

// A server of its own per test, of the kind the parameter names, since the tests make it
// misbehave.
class ServerRepliesTest : public TransferSites,
                          public ::testing::WithParamInterface<FtpTestServer::Mode>
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<FtpTestServer>(GetParam());
        useServer(*m_server);
        a.db.addClient("0012", QStringLiteral("509999999"));
        b.db.addClient("0034", kContribuinte34);
    }

    // Documents whose packages hold carriage return and line feed pairs: attachments of noise
    // of 1 MiB, which the package keeps as they are. Enciphered, they are new random bytes at each
    // run: at that size every package holds such a pair but once in some ten million runs.
    void addDocuments(int n)
    {
        for (int i = 0; i < n; ++i) {
            Deliveries::Document d;
            const int id = docs.count() + 1;
            d.texto = docs.text(1000 + 997 * id, id);
            d.nomes[0] = QStringLiteral("anexo%1.bin").arg(id);
            d.anexos[0] = testing_support::noise(1024 * 1024, id);
            docs.add(a.db, d);
        }
    }
    // The lines after each failure to send, which give its cause.
    QStringList sendFailureCauses() const
    {
        QStringList causes;
        for (qsizetype at = 0; at + 1 < notifier.log.size(); ++at) {
            if (notifier.log[at].startsWith(kSentFailure))
                causes.append(notifier.log[at + 1]);
        }
        return causes;
    }
    QStringList onServer(const QString &prefix) const
    {
        return noServidor().filter(QRegularExpression(u'^' + prefix));
    }

    std::unique_ptr<FtpTestServer> m_server;
    Site a;
    Site b;
    Deliveries docs {QStringLiteral("0012"), QStringLiteral("0034"), kContribuinte34,
                     QString::fromLatin1(Chave)};
};

INSTANTIATE_TEST_SUITE_P(Servers, ServerRepliesTest, TransferSitesFixture::serverKinds(),
                         TransferSitesFixture::kindName);

// After a refused "TYPE I" libcurl would send the next uploads of its connection in text mode,
// the server in ASCII since the cycle's listing: the server rewrites the line ends inside the
// package, confirms it, and the receiver refuses it for good as damaged.
TEST_P(ServerRepliesTest, APackageAfterARefusedTypeArrivesByteForByte)
{
    addDocuments(3);
    server->failOnce(QStringLiteral("error"), QStringLiteral("TYPE"), QStringLiteral("I"));
    send(a);
    ASSERT_EQ(server->faultsDone(), QStringList {"error TYPE I"});
    const QStringList causes = sendFailureCauses();
    ASSERT_FALSE(causes.isEmpty()) << notifier.log.join(u'\n').toStdString();
    EXPECT_TRUE(causes.first().startsWith(
        QStringLiteral("O servidor recusou o modo de transferência pedido")))
        << causes.first().toStdString();

    send(a);
    receive(b);
    const Deliveries::Check check = docs.check(a.db, b.db);
    EXPECT_TRUE(check.allDelivered()) << (check.problems + notifier.log).join(u'\n').toStdString();
    // What made text mode show: every package held such pairs.
    for (const QString &name : onServer(QStringLiteral("x_E"))) {
        QFile file(caminhoNoServidor(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("\r\n")) << name.toStdString();
    }
    EXPECT_EQ(onServer(QStringLiteral("x_E")).size(), 3);
}

// A server that answers RNTO with "150 more" or "350 more" and renames nothing: no row is
// marked sent while its package waits under a name no receiver takes, and the log says that
// the rename failed. Once the server renames again, each document arrives once.
TEST_P(ServerRepliesTest, ARenameTheServerDidNotDoMarksNothingSent)
{
    for (const char *const reply : {"150 more", "350 more"}) {
        SCOPED_TRACE(reply);
        notifier.log.clear();
        addDocuments(2);
        // The uploads' renames only: the receiver's marks go to "x_" names.
        server->answer(QStringLiteral("RNTO"), QStringLiteral("E.*"), Answer::NotDone,
                       QString::fromLatin1(reply));
        send(a);
        server->stopAnswering();
        EXPECT_EQ(docs.check(a.db, b.db).unsent, 2);
        const QStringList causes = sendFailureCauses();
        ASSERT_FALSE(causes.isEmpty()) << notifier.log.join(u'\n').toStdString();
        EXPECT_TRUE(
            causes.first().startsWith(QStringLiteral("O ficheiro foi enviado, mas não mudou de "
                                                     "nome: o servidor deu uma resposta que não "
                                                     "se esperava")))
            << causes.first().toStdString();
        EXPECT_TRUE(causes.first().endsWith(QString::fromLatin1(reply) + " (reply to RNTO)"))
            << causes.first().toStdString();

        send(a);
        receive(b);
        const Deliveries::Check check = docs.check(a.db, b.db);
        EXPECT_TRUE(check.allDelivered())
            << (check.problems + notifier.log).join(u'\n').toStdString();
        EXPECT_EQ(onServer(QStringLiteral("E")), QStringList {});
        EXPECT_EQ(onServer(QStringLiteral("x_x_")), QStringList {});
    }
}

// A send folder whose listing never ends in time (a flood, a line gone slow) is listed only in
// part: that listing cut drops its connection, and the uploads go on another, each checking for
// itself what the listing could not tell.
TEST_P(ServerRepliesTest, ASendFolderListedOnlyInPartStillTakesTheUploads)
{
    for (int i = 0; i < 20; ++i) {
        QFile junk(caminhoNoServidor(QStringLiteral("lixo%1.tmp").arg(i)));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    }
    ftpPace.listingMs = 1500;
    server->trickle(QStringLiteral("NLST"), QStringLiteral(".*"), 8);
    addDocuments(2);
    send(a);
    server->trickle(QStringLiteral("NLST"), QStringLiteral(".*"), 0);
    EXPECT_TRUE(notifier.log.contains(QStringLiteral("A Lista de Ficheiros da Pasta %1 no Site "
                                                     "de FTP Não Foi Lida Até ao Fim.")
                                          .arg(pasta)))
        << notifier.log.join(u'\n').toStdString();
    EXPECT_EQ(docs.check(a.db, b.db).unsent, 0) << notifier.log.join(u'\n').toStdString();
    receive(b);
    const Deliveries::Check check = docs.check(a.db, b.db);
    EXPECT_TRUE(check.allDelivered()) << (check.problems + notifier.log).join(u'\n').toStdString();
}

} // namespace
