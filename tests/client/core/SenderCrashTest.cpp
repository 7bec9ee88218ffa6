// The sending site's real program killed (SIGKILL) between an upload's rename on the server and
// the commit that marks its row sent: started again, it sends the row again under the same
// name, and the receiver must store each document once, whatever its type.
#include "BuildFolders.h"
#include "TransferSitesFixture.h"

#include "platform/ipc/CloseChannel.h"
#include "support/twosites/SiteFolder.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <csignal>
#include <functional>

using namespace util;

namespace {

const QString Contribuinte34 = QStringLiteral("501234567");
// The program's own transfer folders: what a site sends lands where the others fetch.
const QString PastaServidor = QStringLiteral("lixo/plwreceive");

// Site A's program, run from the folder of its database.
class Sender
{
public:
    explicit Sender(QString folder)
        : m_folder(std::move(folder))
    {
        m_process.setProcessEnvironment(testing_support::programEnvironment());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~Sender()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    Sender(const Sender &) = delete;
    Sender &operator=(const Sender &) = delete;

    bool start()
    {
        m_process.start(m_folder + QStringLiteral("/Dravik"), {});
        return m_process.waitForStarted();
    }
    // Waits until done() holds, while the program runs, for at most limitMs.
    bool runsUntil(const std::function<bool()> &done, int limitMs)
    {
        const QDeadlineTimer deadline(limitMs);
        while (!done()) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForFinished(20);
        }
        return true;
    }
    // As a crash would: the program hears nothing of it.
    void kill()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(20000);
    }
    // Through the close channel, as the updater ends it.
    bool close()
    {
        return platform::CloseChannel::postClose(QStringLiteral("Dravikactualiza"), m_folder + u'/')
            && m_process.waitForFinished(90000) && m_process.exitStatus() == QProcess::NormalExit;
    }
    std::string output() { return QString::fromLocal8Bit(m_process.readAll()).toStdString(); }

private:
    QString m_folder;
    QProcess m_process;
};

class SenderCrashTest : public TransferSitesFixture
{
protected:
    void SetUp() override
    {
        TransferSitesFixture::SetUp();
        // B fetches from the folder A's program sends to.
        QDir root(server->rootPath());
        QDir(server->pathOf(QStringLiteral("lixo"))).removeRecursively();
        ASSERT_TRUE(root.mkpath(PastaServidor));
        globals().FtpPastaRecepcao = PastaServidor;
        a.db.addClient("0012", "509999999");
        b.db.addClient("0034", Contribuinte34);
        ASSERT_TRUE(testing_support::makeSiteFolder(a.db.folder(),
                                                    QString::fromUtf8(BuildFolders::kProgramDir),
                                                    *server, QString::fromLatin1(Chave)));
    }

    QStringList naPastaDoServidor() const
    {
        return QDir(server->pathOf(PastaServidor)).entryList(QDir::Files, QDir::Name);
    }
    QString enviada(const QString &tipo) const
    {
        return a.db.scalar("select Enviada from FicheirosEnviar where Tipo='" + tipo + "'")
            .toString();
    }
    int recebidos(const QString &tipo) const
    {
        return b.db.scalar("select count(*) from FicheirosRecebe where Tipo='" + tipo + "'")
            .toInt();
    }

    // Starts A's program and kills it once the rename of the upload whose name matches pattern
    // is done on the server, before the program hears of it: the name.
    QString killDuringTheRenameOf(const QString &pattern)
    {
        server->holdRenameTo(pattern);
        Sender sender(a.db.folder());
        EXPECT_TRUE(sender.start());
        const bool held = sender.runsUntil([&] { return !server->heldRename().isEmpty(); }, 120000);
        sender.kill();
        const QString name = server->heldRename();
        server->releaseRename();
        EXPECT_TRUE(held) << sender.output();
        return name;
    }

    Site a;
    Site b;
};

INSTANTIATE_TEST_SUITE_P(Servers, SenderCrashTest, SenderCrashTest::serverKinds(),
                         SenderCrashTest::kindName);

} // namespace

TEST_P(SenderCrashTest, EveryTypeKilledBetweenItsRenameAndItsMarkingIsStoredOnce)
{
    auto anexado = documento("0012", "0034", "0101", Contribuinte34, "0012Factura 1");
    anexado.NomeFicheiro1 = "nota.pdf";
    anexado.Anexo1 = QByteArray(20000, 'n');
    a.db.addOutboxRow(anexado);
    a.db.addOutboxRow(documento("0012", "0034", "9001", Contribuinte34, "0012 resposta"));
    a.db.addOutboxRow(documento("0012", "0034", "9900", Contribuinte34, "0012 versão 3.2"));
    a.db.addOutboxRow(documento("0000", "0000", "9000", "505555555", "0000?"));
    a.db.addOutboxRow(documento("0012", "0034", "0101", Contribuinte34, "0012Factura 2"));

    // Killed with the reply renamed on the server and its row not yet marked sent.
    const QString resposta = killDuringTheRenameOf(QStringLiteral("E0012R0034T9001N\\d{12}\\.plw"));
    ASSERT_FALSE(resposta.isEmpty());
    ASSERT_TRUE(naPastaDoServidor().contains(resposta));
    ASSERT_EQ(enviada("9001"), "N");
    receive(b);
    EXPECT_EQ(recebidos("9001"), 1);

    const QString aviso = killDuringTheRenameOf(QStringLiteral("E0012R0034T9900N\\d{12}\\.plw"));
    ASSERT_FALSE(aviso.isEmpty());
    ASSERT_EQ(enviada("9900"), "N");
    // The reply went again under its name, after B had taken it.
    EXPECT_TRUE(naPastaDoServidor().contains(resposta))
        << naPastaDoServidor().join(' ').toStdString();
    receive(b);
    EXPECT_TRUE(b.flags.UpdateAvailable);
    b.flags.UpdateAvailable = false;

    const QString pedido = killDuringTheRenameOf(QStringLiteral("E0000R0000T9000N\\d{12}\\.plw"));
    ASSERT_FALSE(pedido.isEmpty());
    ASSERT_EQ(enviada("9000"), "N");
    EXPECT_TRUE(naPastaDoServidor().contains(aviso)) << naPastaDoServidor().join(' ').toStdString();
    receive(b);

    // Started once more, it sends the rest and is ended as the updater ends it.
    {
        Sender sender(a.db.folder());
        ASSERT_TRUE(sender.start());
        EXPECT_TRUE(sender.runsUntil(
            [&] {
                return a.db.scalar("select count(*) from FicheirosEnviar where Enviada='N'").toInt()
                    == 0;
            },
            120000))
            << sender.output();
        EXPECT_TRUE(sender.close()) << sender.output();
    }
    receive(b);

    // The request was asked once: one file under the name it first went with.
    EXPECT_EQ(naPastaDoServidor().filter("T9000N"), QStringList {pedido});
    EXPECT_EQ(
        a.db.scalar("select EnviadaNomeFicheiro from FicheirosEnviar where Tipo='9000'").toString(),
        pedido);
    // Each document stored once.
    EXPECT_EQ(recebidos("9001"), 1);
    EXPECT_EQ(recebidos("9900"), 1);
    EXPECT_EQ(recebidos("0101"), 2);
    EXPECT_EQ(
        b.db.scalar("select count(distinct RecebidaNomeFicheiro) from FicheirosRecebe").toInt(), 4);
    EXPECT_EQ(b.db.scalar("select NomeFicheiro1 from FicheirosRecebe where Tipo='0101' and "
                          "Anexo1 is not null")
                  .toString(),
              "nota.pdf");
    EXPECT_FALSE(b.flags.UpdateAvailable);
    EXPECT_EQ(notifier.log.filter("não foi guardado").size(), 0)
        << notifier.log.join('\n').toStdString();
}
