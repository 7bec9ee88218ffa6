#include "TransferSitesFixture.h"

#include "client/core/CycleContext.h"
#include "client/core/CycleRunner.h"
#include "client/transfer/PollList.h"
#include "client/transfer/TransferLimits.h"
#include "client/transfer/TransferPackage.h"
#include "support/dialup/FakeDialer.h"
#include "support/files/TestFiles.h"
#include "support/sntp/SntpResponder.h"

#include "platform/zip/ZipArchive.h"
#include "runtime/CodePage1252.h"
#include "support/standalone/StandaloneSteps.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <functional>
#include <utility>

using namespace util;
using namespace dravik;

namespace {

const QString TextoA = QStringLiteral("0012Factura 17 de Dezembro\r\nTotal: 1.234,56 € çãõ");
const QString Contribuinte34 = QStringLiteral("501234567");

using testing_support::noise;

class TransferCyclesTest : public TransferSitesFixture
{
protected:
    void SetUp() override
    {
        TransferSitesFixture::SetUp();
        b.db.addClient("0034", Contribuinte34);
        a.db.addClient("0012", "509999999");
    }

    // The site's rows can no longer be marked sent, as on a locked database.
    static bool lockTheMarking(Site &site)
    {
        return site.db.exec("create trigger trancada before update on FicheirosEnviar when "
                            "new.Enviada='S' begin select raise(abort, 'database is locked'); "
                            "end");
    }

    // How many times the log said that the row cannot be sent.
    qsizetype refusalsSaid(int numero) const
    {
        return notifier.log
            .filter(
                QStringLiteral("O documento com NumRegisto %1 não pode ser enviado").arg(numero))
            .size();
    }

    // Site A's pending document for 0034 with one attachment.
    int documentoDeA()
    {
        testing_support::OutboxRow row = documento("0012", "0034", "0101", Contribuinte34, TextoA);
        row.Modulo = 7;
        row.NomeFicheiro1 = "nota.pdf";
        row.Anexo1 = anexo;
        return a.db.addOutboxRow(row);
    }

    // Three of A's documents sent: their names on the server.
    QStringList tresEnviados()
    {
        for (int i = 0; i < 3; ++i)
            documentoDeA();
        send(a);
        return noServidor();
    }

    // The names of the documents B stored, in the order it stored them.
    QStringList recebidosEmB() const
    {
        return b.db
            .scalar("select group_concat(RecebidaNomeFicheiro, ' ') from (select "
                    "RecebidaNomeFicheiro from FicheirosRecebe order by NumRegisto)")
            .toString()
            .split(u' ', Qt::SkipEmptyParts);
    }

    QByteArray anexo = noise(70000, 1);
    Site a;
    Site b;
};

INSTANTIATE_TEST_SUITE_P(Servers, TransferCyclesTest, TransferCyclesTest::serverKinds(),
                         TransferCyclesTest::kindName);

TEST_P(TransferCyclesTest, ADocumentTravelsFromSiteAToSiteBAndASecondPairOfCyclesChangesNothing)
{
    const int numero = documentoDeA();
    const QString nome = QStringLiteral("E0012R0034T0101N%1.plw").arg(numero, 12, 10, QChar('0'));

    send(a);
    EXPECT_EQ(noServidor(), QStringList {nome});
    const auto enviadas = a.db.rows("select * from FicheirosEnviar");
    ASSERT_EQ(enviadas.size(), 1);
    EXPECT_EQ(enviadas[0]["Enviada"].toString(), "S");
    EXPECT_EQ(enviadas[0]["EnviadaData"].toString(), "2026-12-07");
    EXPECT_EQ(enviadas[0]["EnviadaNomeFicheiro"].toString(), nome);
    EXPECT_EQ(enviadas[0]["Tentativas"].toInt(), 1);
    EXPECT_EQ(enviadas[0]["Resposta"].toInt(), 0);
    EXPECT_TRUE(notifier.status.contains("Enviando Ficheiro " + nome.left(28)));

    QList<RemoteFile> espelho;
    b.engine.setFileListHandler([&espelho](const QList<RemoteFile> &list) { espelho = list; });
    receive(b);
    ASSERT_EQ(espelho.size(), 1);
    EXPECT_EQ(espelho[0].FileName, nome);
    EXPECT_TRUE(notifier.status.contains("Extraindo Lista de Transacções para o Código:0034"));
    EXPECT_TRUE(notifier.status.contains("A Efectuar Download (Ficheiro 1 de 1)"));
    const auto recebidas = b.db.rows("select * from FicheirosRecebe");
    ASSERT_EQ(recebidas.size(), 1) << notifier.log.join('\n').toStdString();
    const QVariantMap &r = recebidas[0];
    EXPECT_EQ(r["Emissor"].toString(), "0012");
    EXPECT_EQ(r["Receptor"].toString(), "0034");
    EXPECT_EQ(r["Data"].toString(), "");
    EXPECT_FALSE(r["Data"].isNull());
    EXPECT_EQ(r["NumDocumento"].toString(), "");
    EXPECT_EQ(r["Tipo"].toString(), "0101");
    EXPECT_EQ(decifrar(r["Conteudo"].toString()), TextoA);
    // Enciphered again at the receiver: a new envelope, not the sender's text.
    EXPECT_NE(r["Conteudo"].toString(), cifrar(TextoA));
    EXPECT_EQ(r["Recebida"].toString(), "S");
    EXPECT_EQ(r["RecebidaData"].toString(), "2026-12-07");
    EXPECT_EQ(r["RecebidaNomeFicheiro"].toString(), nome);
    EXPECT_EQ(r["Processada"].toString(), "N");
    EXPECT_EQ(r["Contribuinte"].toString(), Contribuinte34);
    EXPECT_EQ(r["IntegracaoAutomatica"].toString(), "N");
    EXPECT_EQ(r["Modulo"].toInt(), 7);
    EXPECT_EQ(r["NomeFicheiro1"].toString(), "nota.pdf");
    EXPECT_EQ(r["Anexo1"].toByteArray(), anexo);
    EXPECT_EQ(r["NomeFicheiro2"].toString(), "");
    EXPECT_TRUE(r["Anexo2"].isNull());
    EXPECT_EQ(noServidor(), QStringList {"x_" + nome});
    EXPECT_EQ(b.db.scalar("select Erro_Comunicacao from Actividade").toInt(), 0);

    const qsizetype linhas = notifier.log.size();
    send(a);
    receive(b);
    EXPECT_EQ(noServidor(), QStringList {"x_" + nome});
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 1);
    EXPECT_EQ(a.db.scalar("select Tentativas from FicheirosEnviar").toInt(), 1);
    EXPECT_EQ(notifier.log.mid(linhas), QStringList {});
}

TEST_P(TransferCyclesTest, TheSchedulersCycleFrameRunsTheEngine)
{
    documentoDeA();
    testing_support::FakeDialer dialer;
    const SchedulerFlags flags;
    use(a);
    EXPECT_EQ(CycleRunner(a.engine, dialer, flags).run({}), CycleOutcome::Completed);
    use(b);
    EXPECT_EQ(CycleRunner(b.engine, dialer, flags).run({}), CycleOutcome::Completed);
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 1);
    EXPECT_EQ(notifier.log.filter("Processo Iniciado a 07-12-2026 às 14:30").size(), 2);
    EXPECT_EQ(notifier.log.filter("Processo Terminado a 07-12-2026 às 14:30").size(), 2);
    EXPECT_EQ(notifier.log.size(), 4) << notifier.log.join('\n').toStdString();
}

TEST_P(TransferCyclesTest, AFileFetchedAgainIsADuplicateAndIsOnlyMarkedFetched)
{
    documentoDeA();
    send(a);
    receive(b);
    const QString nome = noServidor().value(0).mid(2);
    // The same document put back on the server, as a sender whose row was not marked would.
    ASSERT_TRUE(QFile::copy(caminhoNoServidor("x_" + nome), caminhoNoServidor(nome)));
    receive(b);
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 1);
    EXPECT_EQ(noServidor(), QStringList {"x_" + nome});
}

TEST_P(TransferCyclesTest, AnEmptyTaxpayerNumberShiftsTheHeaderFields)
{
    // Header "0034||0|7": the flag's "0" becomes the taxpayer number, the module 7 the flag.
    testing_support::OutboxRow row = documento("0012", "0034", "0101", "", "0034 sem contribuinte");
    row.Modulo = 7;
    a.db.addOutboxRow(row);
    send(a);
    receive(b);
    const auto recebidas = b.db.rows("select * from FicheirosRecebe");
    ASSERT_EQ(recebidas.size(), 1) << notifier.log.join('\n').toStdString();
    EXPECT_EQ(recebidas[0]["IntegracaoAutomatica"].toString(), "S");
    EXPECT_EQ(recebidas[0]["Modulo"].toInt(), 1);
    EXPECT_EQ(recebidas[0]["Contribuinte"].toString(), Contribuinte34);
}

TEST_P(TransferCyclesTest, ADeliveryReceiptDatesTheSentRowAndIsNotStored)
{
    documentoDeA();
    send(a);
    // B's first outbox row has A's document's number: its receipt, sender and receiver swapped.
    b.db.addOutboxRow(
        documento("0034", "0012", "9902", "509999999", "08-12-2026\r\n10:15\r\nrecebido"));
    send(b);
    receive(a);

    const auto enviadas = a.db.rows("select DataEntrega, HoraEntrega from FicheirosEnviar");
    ASSERT_EQ(enviadas.size(), 1);
    EXPECT_EQ(enviadas[0]["DataEntrega"].toString(), "08-12-2026");
    EXPECT_EQ(enviadas[0]["HoraEntrega"].toString(), "10:15");
    EXPECT_EQ(a.db.scalar("select count(*) from FicheirosRecebe").toInt(), 0);
    EXPECT_TRUE(noServidor().contains("x_E0034R0012T9902N000000000001.plw"))
        << noServidor().join(' ').toStdString();
}

// A receipt without the delivery time (its header and one line) is an error: the sent row
// keeps no half date, and the receipt stays on the server to be fetched again.
TEST_P(TransferCyclesTest, AReceiptOfFewerThanThreeLinesDatesNothingAndStays)
{
    documentoDeA();
    send(a);
    b.db.addOutboxRow(documento("0034", "0012", "9902", "509999999", "08-12-2026"));
    send(b);
    receive(a);

    const auto enviadas = a.db.rows("select DataEntrega, HoraEntrega from FicheirosEnviar");
    ASSERT_EQ(enviadas.size(), 1);
    EXPECT_TRUE(enviadas[0]["DataEntrega"].toString().isEmpty());
    EXPECT_TRUE(enviadas[0]["HoraEntrega"].toString().isEmpty());
    EXPECT_EQ(a.db.scalar("select count(*) from FicheirosRecebe").toInt(), 0);
    EXPECT_TRUE(noServidor().contains("E0034R0012T9902N000000000001.plw"))
        << noServidor().join(' ').toStdString();
    EXPECT_TRUE(logHas("Não Foi Possível Receber o Ficheiro E0034R0012T9902N000000000001.plw"))
        << notifier.log.join('\n').toStdString();
}

TEST_P(TransferCyclesTest, ARepliesSetsTheAnswerAndTakesTheRequestOffThePollList)
{
    testing_support::OutboxRow pedido = documento("0000", "0000", "9000", Contribuinte34, "0000?");
    a.db.addOutboxRow(pedido);
    use(a);
    EXPECT_EQ(testing_support::BuildPollList(), "0012:509999999;0000:" + Contribuinte34 + ";");
    send(a);
    const QString nomePedido =
        a.db.scalar("select EnviadaNomeFicheiro from FicheirosEnviar").toString();
    ASSERT_EQ(nomePedido.size(), 32);
    EXPECT_EQ(nomePedido.mid(16, 9), Contribuinte34);

    // The reply carries the request's number (written by another program of the network).
    b.db.addOutboxRow(documento("0034", "0000", "9001", "1", "0000 resposta"));
    b.db.exec("update FicheirosEnviar set NumRegisto=" + nomePedido.mid(16, 12));
    send(b);
    const QString nomeResposta = "E0034R0000T9001N" + nomePedido.mid(16);
    ASSERT_TRUE(noServidor().contains(nomeResposta));

    receive(a);
    EXPECT_EQ(a.db.scalar("select Resposta from FicheirosEnviar").toInt(), 1);
    const auto recebidas = a.db.rows("select * from FicheirosRecebe");
    ASSERT_EQ(recebidas.size(), 1);
    EXPECT_EQ(recebidas[0]["Tipo"].toString(), "9001");
    EXPECT_EQ(recebidas[0]["Contribuinte"].toString(), Contribuinte34);
    EXPECT_EQ(decifrar(recebidas[0]["Conteudo"].toString()), "0000 resposta");
    use(a);
    EXPECT_EQ(testing_support::BuildPollList(), "0012:509999999;");
    EXPECT_EQ(testing_support::PendingRequestList(), "");
    EXPECT_TRUE(noServidor().contains("x_" + nomeResposta));
}

TEST_P(TransferCyclesTest, EachPendingRequestsRepliesAreStoredUnderItsOwnTaxpayerNumber)
{
    const QStringList contribuintes {"501111111", "502222222"};
    for (const QString &c : contribuintes)
        a.db.addOutboxRow(documento("0000", "0000", "9000", c, "0000?"));
    send(a);
    const auto pedidos =
        a.db.rows("select EnviadaNomeFicheiro from FicheirosEnviar order by NumRegisto");
    ASSERT_EQ(pedidos.size(), 2);
    use(a);
    EXPECT_EQ(testing_support::BuildPollList(), "0012:509999999;0000:501111111;0000:502222222;");

    for (const QVariantMap &p : pedidos) {
        const QString numero = p["EnviadaNomeFicheiro"].toString().mid(16, 12);
        b.db.addOutboxRow(documento("0034", "0000", "9001", "1", "0000 resposta " + numero));
        b.db.exec("update FicheirosEnviar set NumRegisto=" + numero + " where Enviada='N'");
        send(b);
    }
    receive(a);

    const auto recebidas =
        a.db.rows("select Contribuinte, Conteudo from FicheirosRecebe order by NumRegisto");
    ASSERT_EQ(recebidas.size(), 2) << notifier.log.join('\n').toStdString();
    for (const QVariantMap &r : recebidas) {
        const QString numero = decifrar(r["Conteudo"].toString()).mid(14);
        EXPECT_EQ(r["Contribuinte"].toString(), numero.left(9));
    }
    EXPECT_EQ(a.db.scalar("select count(*) from FicheirosEnviar where Resposta=1").toInt(), 2);
}

TEST_P(TransferCyclesTest, AnUpdateNoticeIsStoredAndRaisesTheFlagOnce)
{
    b.db.addOutboxRow(documento("0000", "0012", "9900", "", "0000 versão 3.1"));
    send(b);
    receive(a);
    EXPECT_TRUE(a.flags.UpdateAvailable);
    EXPECT_EQ(a.db.scalar("select Tipo from FicheirosRecebe").toString(), "9900");

    a.flags.UpdateAvailable = false;
    receive(a);
    EXPECT_FALSE(a.flags.UpdateAvailable);
    EXPECT_EQ(a.db.scalar("select count(*) from FicheirosRecebe").toInt(), 1);
}

// The sender stops between its uploads' renames and the marking of their rows (its database
// refuses the marking, leaving what a crash there leaves), starts again and sends the same rows
// again under the same names.
TEST_P(TransferCyclesTest, RowsSentAgainAfterACrashAreStoredOnceAndARequestIsAskedOnce)
{
    a.db.addOutboxRow(documento("0012", "0034", "9001", Contribuinte34, "0012 resposta"));
    a.db.addOutboxRow(documento("0012", "0034", "9900", Contribuinte34, "0012 versão 3.2"));
    a.db.addOutboxRow(documento("0000", "0000", "9000", "505555555", "0000?"));
    documentoDeA();
    ASSERT_TRUE(lockTheMarking(a));
    send(a);
    const QStringList primeiros = noServidor();
    ASSERT_EQ(primeiros.size(), 4) << notifier.log.join('\n').toStdString();
    const QStringList pedido = primeiros.filter("T9000N");
    ASSERT_EQ(pedido.size(), 1);
    receive(b);
    EXPECT_TRUE(b.flags.UpdateAvailable);
    b.flags.UpdateAvailable = false;

    ASSERT_TRUE(a.db.exec("drop trigger trancada"));
    {
        use(a);
        TransferEngine startedAgain;
        CycleContext context(CycleSettings::FromGlobals());
        startedAgain.SendFiles(context);
        startedAgain.CloseFtpSession();
        testing_support::EndCycleCommunicationState();
    }
    EXPECT_EQ(a.db.scalar("select count(*) from FicheirosEnviar where Enviada='N'").toInt(), 0);
    // The request went again under its own name: one request, not two.
    EXPECT_EQ(noServidor().filter("T9000N"), pedido);
    EXPECT_EQ(
        a.db.scalar("select EnviadaNomeFicheiro from FicheirosEnviar where Tipo='9000'").toString(),
        pedido[0]);

    receive(b);
    for (const char *tipo : {"9001", "9900", "0101"}) {
        EXPECT_EQ(b.db.scalar(QStringLiteral("select count(*) from FicheirosRecebe where Tipo='%1'")
                                  .arg(tipo))
                      .toInt(),
                  1)
            << tipo;
    }
    EXPECT_FALSE(b.flags.UpdateAvailable);
    EXPECT_EQ(notifier.log.filter("não foi guardado").size(), 0)
        << notifier.log.join('\n').toStdString();
}

// Replies are written by other sites: one must not close an ordinary document, nor a request
// whose sender it is not addressed to.
TEST_P(TransferCyclesTest, AReplyTouchesOnlyTheRequestItAnswers)
{
    a.db.addOutboxRow(documento("0000", "0000", "9000", Contribuinte34, "0000?"));
    const int numero = documentoDeA();
    send(a);
    const QString numeroPedido =
        a.db.scalar("select EnviadaNomeFicheiro from FicheirosEnviar where Tipo='9000'")
            .toString()
            .mid(16, 12);
    const auto responder = [this](const QString &receptor, const QString &numeroRespondido) {
        b.db.exec("delete from FicheirosEnviar");
        b.db.addOutboxRow(documento("0034", receptor, "9001", "1", "0000 resposta"));
        b.db.exec("update FicheirosEnviar set NumRegisto=" + numeroRespondido
                  + " where Enviada='N'");
        send(b);
        receive(a);
    };
    const auto resposta = [this](const QString &where) {
        return a.db.scalar("select Resposta from FicheirosEnviar where " + where).toInt();
    };
    responder("0012", QString::number(numero));
    responder("0012", numeroPedido);
    EXPECT_EQ(resposta(QStringLiteral("NumRegisto=%1").arg(numero)), 0);
    EXPECT_EQ(resposta("Tipo='9000'"), 0);
    use(a);
    EXPECT_NE(testing_support::PendingRequestList(), "");

    responder("0000", numeroPedido);
    EXPECT_EQ(resposta("Tipo='9000'"), 1);
    EXPECT_EQ(resposta(QStringLiteral("NumRegisto=%1").arg(numero)), 0);
}

// A number another document already holds: the duplicate rule keeps the stored one, and the
// operator is told when the new one differs.
TEST_P(TransferCyclesTest, ADifferentDocumentUnderAStoredNameIsNamedInTheLog)
{
    const int numero = documentoDeA();
    send(a);
    receive(b);
    const QString nome = QStringLiteral("E0012R0034T0101N%1.plw").arg(numero, 12, 10, QChar('0'));
    ASSERT_EQ(noServidor(), QStringList {"x_" + nome});

    a.db.exec("update FicheirosEnviar set Enviada='N', Conteudo='" + cifrar("0012 outro texto")
              + "'");
    send(a);
    receive(b);
    EXPECT_EQ(notifier.log.filter(nome)
                  .filter("não foi guardado: um documento diferente já tem o "
                          "mesmo número")
                  .size(),
              1)
        << notifier.log.join('\n').toStdString();
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 1);
    EXPECT_EQ(decifrar(b.db.scalar("select Conteudo from FicheirosRecebe").toString()), TextoA);
    EXPECT_EQ(noServidor(), QStringList {"x_" + nome});
}

// The listing tells each file's size: the progress bar moves towards it, and a package larger
// than any sender may send is never downloaded.
TEST_P(TransferCyclesTest, ListedSizesMoveTheProgressAndKeepOversizedJunkOnTheServer)
{
    documentoDeA();
    send(a);
    const QString nome = noServidor().value(0);
    const qint64 tamanho = QFileInfo(caminhoNoServidor(nome)).size();
    const QString lixo = "E0099R0034T0101N000000000777.plw";
    QFile f(caminhoNoServidor(lixo));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(TransferLimits::kMaximumSize + 1));
    f.close();

    QList<RemoteFile> espelho;
    b.engine.setFileListHandler([&espelho](const QList<RemoteFile> &list) { espelho = list; });
    notifier.progressCalls.clear();
    receive(b);
    receive(b);
    ASSERT_EQ(espelho.size(), 1); // the second listing: only the junk is left
    EXPECT_EQ(espelho[0].FileSize, TransferLimits::kMaximumSize + 1);
    EXPECT_TRUE(notifier.progressCalls.contains(std::pair<qint64, qint64>(tamanho, tamanho)))
        << notifier.progressCalls.size();
    EXPECT_EQ(noServidor(), QStringList({lixo, "x_" + nome}));
    // Said when it came, and again only once the listing shows it changed.
    EXPECT_EQ(logCount("O ficheiro " + lixo + " tem mais de 20 MB e não será recebido."), 1);
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 1);
}

TEST_P(TransferCyclesTest, AStoredFileWhoseRenameFailsIsNotStoredAgainWhileTheProgramRuns)
{
    b.db.addOutboxRow(documento("0000", "0012", "9900", "", "0000 versão 3.1"));
    send(b);
    const QString nome = noServidor().value(0);
    // The name the file should take is held by a folder: the rename is refused.
    ASSERT_TRUE(QDir().mkpath(caminhoNoServidor("x_" + nome)));

    receive(a);
    receive(a);
    EXPECT_EQ(a.db.scalar("select count(*) from FicheirosRecebe").toInt(), 1);
    EXPECT_EQ(logCount("Não Foi Possível Renomear o Ficheiro " + nome), 2);

    // Once the server lets it, the owed rename happens and nothing is stored.
    ASSERT_TRUE(QDir().rmdir(caminhoNoServidor("x_" + nome)));
    receive(a);
    EXPECT_EQ(a.db.scalar("select count(*) from FicheirosRecebe").toInt(), 1);
    EXPECT_TRUE(QFileInfo(caminhoNoServidor("x_" + nome)).isFile());
}

TEST_P(TransferCyclesTest, AnUnreachableServerRecordsOneFailureAndTouchesNoRow)
{
    documentoDeA();
    globals().FtpHost = "127.0.0.1:1";
    send(a);
    EXPECT_EQ(a.db.scalar("select Enviada from FicheirosEnviar").toString(), "N");
    EXPECT_EQ(a.db.scalar("select count(*) from Actividade").toInt(), 1);
    EXPECT_EQ(a.db.scalar("select Erro_Comunicacao from Actividade").toInt(), 1);
    EXPECT_TRUE(a.db.scalar("select Erro_Comunicacao_Descricao from Actividade")
                    .toString()
                    .startsWith("Erro de Ligação FTP 07-12-2026"));
    EXPECT_EQ(logCount("Não Foi Estabelecida Ligação com o Site de FTP!"), 1);
    EXPECT_TRUE(notifier.status.contains("Não Foi Estabelecida Ligação!"));

    receive(b);
    EXPECT_EQ(b.db.scalar("select Erro_Comunicacao from Actividade").toInt(), 1);
    EXPECT_EQ(logCount("Não Foi Estabelecida Ligação com o Site de FTP!"), 2);
    EXPECT_TRUE(notifier.status.contains("Não Foi Estabelecida Ligação"));
}

TEST_P(TransferCyclesTest, ATransferFolderThatCannotBeReachedSendsAndFetchesNothing)
{
    documentoDeA();
    globals().FtpPastaEnvio = pasta + "/falta";
    globals().FtpPastaRecepcao = pasta + "/falta";
    send(a);
    receive(b);
    EXPECT_EQ(a.db.scalar("select Enviada from FicheirosEnviar").toString(), "N");
    EXPECT_EQ(noServidor(), QStringList {});
    EXPECT_TRUE(QDir(server->rootPath()).entryList(QDir::Files).isEmpty());
    const QString linha = "Não Foi Possível Aceder à Pasta " + pasta + "/falta no Site de FTP!";
    EXPECT_EQ(logCount(linha), 2);
    EXPECT_EQ(a.db.scalar("select Erro_Comunicacao from Actividade").toInt(), 1);
    EXPECT_EQ(b.db.scalar("select Erro_Comunicacao from Actividade").toInt(), 1);
}

TEST_P(TransferCyclesTest, AStopRequestEndsTheCycleBeforeTheNextDocument)
{
    documentoDeA();
    documentoDeA();
    a.flags.EndRequested = true;
    send(a);
    EXPECT_EQ(a.db.scalar("select count(*) from FicheirosEnviar where Enviada='N'").toInt(), 2);
    a.flags.EndRequested = false;
    send(a);
    EXPECT_EQ(noServidor().size(), 2);
    b.flags.EndRequested = true;
    receive(b);
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 0);
}

TEST_P(TransferCyclesTest, NothingToSendOrPollMakesNoConnection)
{
    globals().FtpHost = "127.0.0.1:1";
    Site vazio;
    send(vazio);
    receive(vazio);
    EXPECT_EQ(vazio.db.scalar("select count(*) from Actividade").toInt(), 0);
    EXPECT_EQ(notifier.log, QStringList {});
    EXPECT_EQ(notifier.status, QStringList {});
}

TEST_P(TransferCyclesTest, AFileThatFailsValidationIsLoggedAndStaysOnTheServer)
{
    // Neither the system code, nor B's code, nor B's taxpayer number in the header.
    a.db.addOutboxRow(documento("0012", "0034", "0101", "999999999", "0012 alheio"));
    send(a);
    const QString nome = noServidor().value(0);
    receive(b);
    EXPECT_TRUE(logHas("Ficheiro " + nome + " não validado!"));
    EXPECT_TRUE(logHas("Não Foi Possível Receber o Ficheiro " + nome));
    EXPECT_EQ(noServidor(), QStringList {nome});
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 0);
    EXPECT_TRUE(b.db.scalar("select Erro_Comunicacao_Descricao from Actividade")
                    .toString()
                    .startsWith("Não Foi Possível Receber o Ficheiro E0012"));

    // Not tried again while neither the file nor the site's data changes; it still counts as
    // a file not received.
    receive(b);
    receive(b);
    EXPECT_EQ(logCount("Ficheiro " + nome + " não validado!"), 1);
    EXPECT_EQ(logCount("Não Foi Possível Receber o Ficheiro " + nome), 1);
    EXPECT_EQ(noServidor(), QStringList {nome});
    EXPECT_EQ(b.db.scalar("select Erro_Comunicacao from Actividade").toInt(), 1);
}

TEST_P(TransferCyclesTest, AFileWhoseHeaderDoesNotReadIsRefusedAndLeftOnTheServer)
{
    // Written by a sender that did not check its rows: the text has no header line.
    const QString nome = QStringLiteral("E0012R0034T0101N000000000077.plw");
    QTemporaryDir pasta;
    const QString texto = pasta.path() + "/E0012R0034T0101N000000000077.txt";
    QFile f(texto);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(rt::toCp1252(cifrar("sem cabeçalho")));
    f.close();
    QString erro;
    ASSERT_TRUE(platform::ZipArchive::pack(caminhoNoServidor(nome), {texto}, &erro))
        << erro.toStdString();

    // Fetched again only once it changes.
    receive(b);
    receive(b);
    receive(b);
    EXPECT_EQ(notifier.log.filter("5 - ").size(), 1) << notifier.log.join('\n').toStdString();
    EXPECT_EQ(logCount("Não Foi Possível Receber o Ficheiro " + nome), 1);
    EXPECT_EQ(noServidor(), QStringList {nome});
}

TEST_P(TransferCyclesTest, AFailedInsertRollsBackAndLeavesTheFileOnTheServer)
{
    // The row goes in, its attachment is refused: the row must go too.
    ASSERT_TRUE(b.db.exec("create trigger recusa before update on FicheirosRecebe when "
                          "new.Anexo1 is not null begin select raise(abort, 'recusado'); end"));
    documentoDeA();
    send(a);
    const QString nome = noServidor().value(0);

    receive(b);
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 0);
    // The system's line, then why: the database's own words.
    const qsizetype at =
        notifier.log.indexOf("Ficheiro " + nome + " não Inserido na base de dados!");
    ASSERT_GE(at, 0) << notifier.log.join('\n').toStdString();
    EXPECT_TRUE(notifier.log.value(at + 1).endsWith(" - recusado"))
        << notifier.log.join('\n').toStdString();
    EXPECT_EQ(noServidor(), QStringList {nome});

    // The same for a notice: no flag without a stored row.
    testing_support::OutboxRow aviso = documento("0000", "0034", "9900", "", "0000 versão 3.1");
    aviso.NomeFicheiro1 = "leia.txt";
    aviso.Anexo1 = "novidades";
    a.db.addOutboxRow(aviso);
    send(a);
    receive(b);
    EXPECT_FALSE(b.flags.UpdateAvailable);
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 0);
}

// Reports what the receive cycle has marked fetched on the server but not committed, each
// time it turns to the next file.
class RenameBeforeCommitWatch final : public rt::Notifier
{
public:
    explicit RenameBeforeCommitWatch(std::function<QStringList()> check)
        : m_check(std::move(check))
    {
    }
    int messageBox(const QString &, const QString &, int) override { return rt::mb::Ok; }
    void logLine(const QString &text, int) override { log.append(text); }
    void statusText(const QString &text) override
    {
        if (text.startsWith(QStringLiteral("A Efectuar Download")))
            uncommitted += m_check();
    }
    void progress(qint64, qint64) override { }

    QStringList log;
    QStringList uncommitted;

private:
    std::function<QStringList()> m_check;
};

TEST_P(TransferCyclesTest, AFileIsMarkedFetchedOnlyOnceItsDocumentIsCommitted)
{
    for (int i = 0; i < 5; ++i)
        documentoDeA();
    send(a);
    // Another connection sees only what is committed.
    RenameBeforeCommitWatch watch([this] {
        QStringList uncommitted;
        for (const QString &name : noServidor()) {
            if (name.startsWith(QStringLiteral("x_"))
                && b.db.scalar(QStringLiteral("select count(*) from FicheirosRecebe where "
                                              "RecebidaNomeFicheiro='%1'")
                                   .arg(name.mid(2)))
                        .toInt()
                    != 1)
                uncommitted.append(name);
        }
        return uncommitted;
    });
    {
        const rt::ScopedNotifier installed {&watch};
        receive(b);
    }
    EXPECT_TRUE(watch.uncommitted.isEmpty()) << watch.uncommitted.join(' ').toStdString();
    EXPECT_TRUE(watch.log.isEmpty()) << watch.log.join('\n').toStdString();
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 5);
    EXPECT_EQ(noServidor().filter(QRegularExpression(QStringLiteral("^x_"))).size(), 5);
}

TEST_P(TransferCyclesTest, ADocumentThatCannotBeStoredTakesNoOtherDocumentOfItsCycleWithIt)
{
    const QStringList nomes = tresEnviados();
    ASSERT_EQ(nomes.size(), 3);
    // The middle document's row goes in, then its attachment is refused: its row must go,
    // and only its.
    ASSERT_TRUE(b.db.exec(QStringLiteral("create trigger recusa before update on FicheirosRecebe "
                                         "when new.Anexo1 is not null and "
                                         "new.RecebidaNomeFicheiro='%1' begin select "
                                         "raise(abort, 'recusado'); end")
                              .arg(nomes[1])));
    receive(b);
    EXPECT_EQ(recebidosEmB(), QStringList({nomes[0], nomes[2]}));
    EXPECT_EQ(noServidor(), QStringList({nomes[1], "x_" + nomes[0], "x_" + nomes[2]}));
    EXPECT_TRUE(logHas("Ficheiro " + nomes[1] + " não Inserido na base de dados!"));

    // Once it can be stored, the next cycle takes it in.
    ASSERT_TRUE(b.db.exec("drop trigger recusa"));
    receive(b);
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 3);
    EXPECT_EQ(noServidor(), QStringList({"x_" + nomes[0], "x_" + nomes[1], "x_" + nomes[2]}));
}

TEST_P(TransferCyclesTest, ANameWithAQuoteDoesNoHarm)
{
    const QString nome = "E0012R0034T0101N00000000'042.plw";
    QFile f(caminhoNoServidor(nome));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a package");
    f.close();

    receive(b);
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 0);
    EXPECT_EQ(b.db.scalar("select count(*) from ClientesPLW").toInt(), 1);
    EXPECT_TRUE(QFileInfo::exists(caminhoNoServidor(nome)));
}

TEST_P(TransferCyclesTest, ARowWhosePackageCannotBeBuiltStaysPendingAndNothingIsUploaded)
{
    testing_support::OutboxRow row = documento("0012", "0034", "0101", Contribuinte34, TextoA);
    row.NomeFicheiro1 = "../fora.pdf";
    row.Anexo1 = anexo;
    a.db.addOutboxRow(row);
    documentoDeA();

    send(a);
    const auto enviadas = a.db.rows("select Enviada from FicheirosEnviar order by NumRegisto");
    ASSERT_EQ(enviadas.size(), 2);
    EXPECT_EQ(enviadas[0]["Enviada"].toString(), "N");
    EXPECT_EQ(enviadas[1]["Enviada"].toString(), "S");
    EXPECT_EQ(noServidor().size(), 1);
    EXPECT_TRUE(notifier.log.filter("Nome de anexo inválido").size() == 1)
        << notifier.log.join('\n').toStdString();
}

TEST_P(TransferCyclesTest, AFailedRenameAfterTheUploadKeepsTheRowPending)
{
    // The middle one of three: each package goes up while the next is built, and the result
    // of each upload must fall to its own row.
    const int antes = documentoDeA();
    const int numero = documentoDeA();
    const int depois = documentoDeA();
    const QString nome = QStringLiteral("E0012R0034T0101N%1.plw").arg(numero, 12, 10, QChar('0'));
    ASSERT_TRUE(QDir().mkpath(caminhoNoServidor(nome)));

    send(a);
    EXPECT_EQ(a.db.scalar("select group_concat(NumRegisto || Enviada, ' ') from (select * from "
                          "FicheirosEnviar order by NumRegisto)")
                  .toString(),
              QStringLiteral("%1S %2N %3S").arg(antes).arg(numero).arg(depois));
    EXPECT_EQ(notifier.log.filter("Não Foi Possível Enviar o Ficheiro :"),
              QStringList {"Não Foi Possível Enviar o Ficheiro :" + nome});
    EXPECT_TRUE(a.db.scalar("select Erro_Comunicacao_Descricao from Actividade")
                    .toString()
                    .startsWith("Não Foi Possível Enviar o Ficheiro :E0012"));
}

TEST_P(TransferCyclesTest, PackagesOverTheLimitsAreNotSentAndTheSiteIsToldOnce)
{
    testing_support::OutboxRow row = documento("0012", "0034", "0101", Contribuinte34, TextoA);
    row.NomeFicheiro1 = "grande.bin";
    row.Anexo1 = noise(6 * 1024 * 1024, 2);
    const int numero = a.db.addOutboxRow(row);
    const QString base = QStringLiteral("E0012R0034T0101N%1").arg(numero, 12, 10, QChar('0'));
    // Held as it is, not written again: rewriting the row would read its attachment whole.
    ASSERT_TRUE(a.db.exec("create table Escritas (n int)"));
    ASSERT_TRUE(a.db.exec("create trigger Reescrita after update on FicheirosEnviar begin "
                          "insert into Escritas values (1); end"));

    send(a);
    send(a);
    EXPECT_EQ(noServidor(), QStringList {});
    EXPECT_EQ(a.db.scalar("select Enviada from FicheirosEnviar").toString(), "N");
    EXPECT_EQ(a.db.scalar("select count(*) from Escritas").toInt(), 0);
    // Held, never sent: said once in the run, as the other rows that stay are.
    const QString retido =
        "O ficheiro " + base + " é demasiado grande para o protocolo PLW. Não será enviado";
    EXPECT_EQ(logCount(retido), 1);
    const auto avisos = a.db.rows("select * from FicheirosRecebe");
    ASSERT_EQ(avisos.size(), 1);
    EXPECT_EQ(avisos[0]["Tipo"].toString(), "4900");
    EXPECT_EQ(avisos[0]["Emissor"].toString(), "0000");
    EXPECT_EQ(avisos[0]["Receptor"].toString(), "0012");
    EXPECT_EQ(decifrar(avisos[0]["Conteudo"].toString()),
              "Ficheiro " + base + " demasiado grande.");

    // Nor at night, when it is not said again, nor promised for later; a package first held
    // at night is said so there and then, and its notice waits for the day.
    clock.set(QDateTime(QDate(2026, 12, 7), QTime(23, 30)));
    send(a);
    EXPECT_EQ(logCount(retido), 1);
    EXPECT_TRUE(notifier.log.filter("Por limitações de tamanho").isEmpty());
    EXPECT_EQ(a.db.scalar("select count(*) from FicheirosRecebe").toInt(), 1);
    const int outro = a.db.addOutboxRow(row);
    const QString baseOutro = QStringLiteral("E0012R0034T0101N%1").arg(outro, 12, 10, QChar('0'));
    send(a);
    EXPECT_EQ(logCount("O ficheiro " + baseOutro
                       + " é demasiado grande para o protocolo PLW. Não será "
                         "enviado"),
              1);
    EXPECT_EQ(a.db.scalar("select count(*) from FicheirosRecebe").toInt(), 1);
    EXPECT_EQ(noServidor(), QStringList {});

    // Above the protocol's maximum: never sent, and said so once per run, by day or night.
    a.db.exec("update FicheirosEnviar set Enviada='S'");
    a.db.exec("delete from FicheirosRecebe");
    row.Anexo1 = noise(21 * 1024 * 1024, 3);
    const int enorme = a.db.addOutboxRow(row);
    const QString baseEnorme = QStringLiteral("E0012R0034T0101N%1").arg(enorme, 12, 10, QChar('0'));
    send(a);
    clock.set(QDateTime(QDate(2026, 12, 8), QTime(10, 0)));
    send(a);
    EXPECT_EQ(
        logCount("O ficheiro " + baseEnorme + " tem mais de 20 MB e nunca poderá ser enviado."), 1);
    EXPECT_FALSE(logHas("O ficheiro " + baseEnorme
                        + " é demasiado grande para o protocolo PLW. Não será enviado"));
    EXPECT_TRUE(notifier.log.filter("Por limitações de tamanho").isEmpty());
    EXPECT_EQ(noServidor(), QStringList {});
    EXPECT_EQ(a.db.scalar("select count(*) from FicheirosRecebe").toInt(), 0);
}

// Whether it is night, when a held package's notice waits, is the time server's to say.
TEST_P(TransferCyclesTest, ALargePackagesNoticeWaitsForTheDayByTheTimeServersClock)
{
    testing_support::OutboxRow row = documento("0012", "0034", "0101", Contribuinte34, TextoA);
    row.NomeFicheiro1 = "grande.bin";
    row.Anexo1 = noise(6 * 1024 * 1024, 4);
    const int numero = a.db.addOutboxRow(row);
    const QString base = QStringLiteral("E0012R0034T0101N%1").arg(numero, 12, 10, QChar('0'));
    const QString verificando = "Verficando Hora do Servidor.";

    // The program's clock says afternoon; the time server says night.
    testing_support::SntpResponder responder({QDateTime(clock.now().date(), QTime(23, 30))});
    globals().TimeServer = responder.server();
    send(a);
    EXPECT_EQ(responder.requests(), 1);
    ASSERT_TRUE(logHas(verificando)) << notifier.log.join('\n').toStdString();
    EXPECT_EQ(notifier.colours.at(notifier.log.indexOf(verificando)), 0xFF0000);
    const QString retido =
        "O ficheiro " + base + " é demasiado grande para o protocolo PLW. Não será enviado";
    EXPECT_TRUE(logHas(retido));
    EXPECT_EQ(a.db.scalar("select count(*) from FicheirosRecebe").toInt(), 0);

    // No server answers: the program's clock decides.
    QUdpSocket nothingListens;
    nothingListens.bind(QHostAddress::LocalHost, 0);
    globals().TimeServer = QStringLiteral("127.0.0.1:%1").arg(nothingListens.localPort());
    nothingListens.close();
    notifier.log.clear();
    notifier.colours.clear();
    send(a);
    EXPECT_TRUE(logHas(verificando));
    EXPECT_FALSE(logHas(retido)) << "said once in the run";
    EXPECT_EQ(a.db.scalar("select count(*) from FicheirosRecebe").toInt(), 1);
    EXPECT_EQ(a.db.scalar("select Enviada from FicheirosEnviar").toString(), "N");
    EXPECT_EQ(noServidor(), QStringList {});
}

// By day the limit is 5 MiB itself: the largest package that fits goes, one a cipher block
// larger is held back. (Ciphered attachments grow in blocks of 8 bytes, so a package of
// exactly 5 MiB cannot be made.)
TEST_P(TransferCyclesTest, APackageUpToFiveMebibytesGoesByDayAndOneBlockMoreDoesNot)
{
    constexpr qint64 limite = 5 * 1024 * 1024;
    // The envelope's random words are written as numbers: fixed, so is their length.
    testing_support::SequenceRandom fixo({0x40000000u});
    const rt::ScopedRandom aleatorio(&fixo);
    // One attachment, cut at several lengths: its bytes do not compress, so the package grows
    // with it.
    const QByteArray bytes = noise(int(limite), 5);
    const auto pendente = [&](qint64 tamanho) {
        testing_support::OutboxRow row = documento("0012", "0034", "0101", Contribuinte34, TextoA);
        row.NomeFicheiro1 = "grande.bin";
        row.Anexo1 = bytes.left(tamanho);
        const int numero = a.db.addOutboxRow(row);
        return QStringLiteral("E0012R0034T0101N%1").arg(numero, 12, 10, QChar('0'));
    };
    const auto noServidorMede = [&](const QString &base) {
        return QFileInfo(caminhoNoServidor(base + ".plw")).size();
    };
    // From below the limit, the longest attachment whose package still fits.
    qint64 tamanho = limite - 64 * 1024;
    qint64 pacote = 0;
    for (int tentativa = 0; tentativa < 8 && limite - pacote >= 8; ++tentativa) {
        if (pacote > 0)
            tamanho += (limite - pacote) / 8 * 8;
        const QString base = pendente(tamanho);
        send(a);
        pacote = noServidorMede(base);
        ASSERT_GT(pacote, 0) << base.toStdString() << notifier.log.join(u'\n').toStdString();
    }
    ASSERT_LE(pacote, limite);
    ASSERT_GT(pacote, limite - 8);
    EXPECT_EQ(a.db.scalar("select count(*) from FicheirosEnviar where Enviada='N'").toInt(), 0);

    const QString maior = pendente(tamanho + 8);
    send(a);
    EXPECT_FALSE(QFileInfo::exists(caminhoNoServidor(maior + ".plw")));
    EXPECT_EQ(logCount("O ficheiro " + maior
                       + " é demasiado grande para o protocolo PLW. Não será enviado"),
              1);
    EXPECT_EQ(a.db.scalar("select count(*) from FicheirosEnviar where Enviada='N'").toInt(), 1);
}

} // namespace

namespace {

TEST_P(TransferCyclesTest, ALeftoverOfAnUploadCutShortNeverTakesThePackagesPlace)
{
    const int numero = documentoDeA();
    const QString nome = QStringLiteral("E0012R0034T0101N%1.plw").arg(numero, 12, 10, QChar('0'));
    // An earlier upload of this row was cut short: part of it lies under the temporary name.
    QFile parte(caminhoNoServidor("x_" + nome));
    ASSERT_TRUE(parte.open(QIODevice::WriteOnly));
    parte.write(anexo.left(5000));
    parte.close();

    send(a);
    EXPECT_EQ(a.db.scalar("select Enviada from FicheirosEnviar").toString(), "S");
    EXPECT_EQ(noServidor(), QStringList {nome});
    receive(b);
    const auto recebidas = b.db.rows("select Anexo1 from FicheirosRecebe");
    ASSERT_EQ(recebidas.size(), 1) << notifier.log.join('\n').toStdString();
    EXPECT_EQ(recebidas[0]["Anexo1"].toByteArray(), anexo);
}

TEST_P(TransferCyclesTest, PackagesOfACycleShareItsFolderButNoneOfTheirFiles)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    PackageFolders::SetWorkFolder(work.path());
    // Three documents whose attachments all carry one name, each with bytes of its own.
    QList<QByteArray> anexos;
    for (int i = 0; i < 3; ++i) {
        testing_support::OutboxRow row =
            documento("0012", "0034", "0101", Contribuinte34, TextoA + QString::number(i));
        row.NomeFicheiro1 = "nota.pdf";
        row.Anexo1 = noise(20000 + i, 10 + i);
        anexos.append(row.Anexo1);
        a.db.addOutboxRow(row);
    }
    send(a);
    receive(b);
    PackageFolders::SetWorkFolder(QString());

    const auto recebidas = b.db.rows("select Anexo1 from FicheirosRecebe order by NumRegisto");
    ASSERT_EQ(recebidas.size(), 3) << notifier.log.join('\n').toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(recebidas[i]["Anexo1"].toByteArray(), anexos[i]) << i;
    // Each half's folder went with the half: nothing of any package is left.
    EXPECT_TRUE(QDir(work.path()).isEmpty())
        << QDir(work.path()).entryList().join(' ').toStdString();
}

TEST_P(TransferCyclesTest, ARowThatCannotBeMarkedKeepsNoOtherPending)
{
    const int primeiro = documentoDeA();
    const int segundo = documentoDeA();
    const int terceiro = documentoDeA();
    // The rows of a cycle are marked in one commit; the middle one cannot be marked.
    ASSERT_TRUE(a.db.exec(QStringLiteral("create trigger trancada before update on "
                                         "FicheirosEnviar when new.Enviada='S' and "
                                         "new.NumRegisto=%1 begin select raise(abort, "
                                         "'database is locked'); end")
                              .arg(segundo)));
    send(a);
    const auto enviada = [this](int numero) {
        return a.db
            .scalar(QStringLiteral("select Enviada from FicheirosEnviar where "
                                   "NumRegisto=%1")
                        .arg(numero))
            .toString();
    };
    EXPECT_EQ(enviada(primeiro), "S");
    EXPECT_EQ(enviada(segundo), "N");
    EXPECT_EQ(enviada(terceiro), "S");
    const QStringList falhas = notifier.log.filter("não foi marcado como enviado");
    ASSERT_EQ(falhas.size(), 1) << notifier.log.join('\n').toStdString();
    EXPECT_TRUE(falhas[0].contains(QStringLiteral("NumRegisto %1 ").arg(segundo)))
        << falhas[0].toStdString();
    EXPECT_EQ(noServidor().size(), 3);
}

// The site's own triggers on the outbox see nothing of the send cycle but each document's mark:
// a guard that refuses an update leaving Enviada as it was lets both documents go, and an audit
// of every update holds exactly their two marks; the documents arrive whole.
TEST_P(TransferCyclesTest, TriggersOnTheOutboxSeeOnlyEachDocumentsMark)
{
    const QString guard = "create trigger Guarda before update of Enviada on FicheirosEnviar when "
                          "new.Enviada = old.Enviada begin select raise(abort, 'Enviada tem de "
                          "mudar'); end";
    const QString audit = "create trigger Auditoria after update on FicheirosEnviar begin insert "
                          "into Auditados values (old.NumRegisto, old.Enviada, new.Enviada); end";
    ASSERT_TRUE(a.db.exec("create table Auditados (NumRegisto int, Antes text, Depois text)"));
    const struct
    {
        const char *name;
        bool guard;
        bool audit;
    } cases[] = {{"guard", true, false}, {"audit", false, true}, {"both", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(a.db.exec("delete from Auditados"));
        if (c.guard) {
            ASSERT_TRUE(a.db.exec(guard));
        }
        if (c.audit) {
            ASSERT_TRUE(a.db.exec(audit));
        }
        const QList<int> numeros {documentoDeA(), documentoDeA()};
        QStringList nomes;
        for (const int numero : numeros)
            nomes << QStringLiteral("E0012R0034T0101N%1.plw").arg(numero, 12, 10, QChar('0'));
        send(a);
        EXPECT_EQ(noServidor(), nomes) << notifier.log.join('\n').toStdString();
        EXPECT_EQ(a.db.scalar("select count(*) from FicheirosEnviar where Enviada='N'").toInt(), 0);
        QStringList auditados;
        for (const QVariantMap &row : a.db.rows("select * from Auditados order by rowid"))
            auditados << QStringLiteral("%1 %2>%3")
                             .arg(row["NumRegisto"].toString(), row["Antes"].toString(),
                                  row["Depois"].toString());
        QStringList marcas;
        if (c.audit) {
            for (const int numero : numeros)
                marcas << QStringLiteral("%1 N>S").arg(numero);
        }
        EXPECT_EQ(auditados, marcas);
        receive(b);
        for (const QString &nome : nomes) {
            const auto recebido = b.db.rows(
                QStringLiteral("select * from FicheirosRecebe where RecebidaNomeFicheiro='%1'")
                    .arg(nome));
            ASSERT_EQ(recebido.size(), 1) << nome.toStdString();
            EXPECT_EQ(decifrar(recebido[0]["Conteudo"].toString()), TextoA);
            EXPECT_EQ(recebido[0]["Anexo1"].toByteArray(), anexo);
            QFile::remove(caminhoNoServidor("x_" + nome));
        }
        ASSERT_TRUE(a.db.exec("drop trigger if exists Guarda"));
        ASSERT_TRUE(a.db.exec("drop trigger if exists Auditoria"));
    }
}

TEST_P(TransferCyclesTest, ADocumentSentAgainAfterItsMarkingFailedReplacesItsEarlierCopy)
{
    const int numero = documentoDeA();
    const QString nome = QStringLiteral("E0012R0034T0101N%1.plw").arg(numero, 12, 10, QChar('0'));
    // The package reaches its name, then the row cannot be marked.
    ASSERT_TRUE(lockTheMarking(a));
    send(a);
    send(a);
    EXPECT_EQ(a.db.scalar("select Enviada from FicheirosEnviar").toString(), "N");
    ASSERT_TRUE(a.db.exec("drop trigger trancada"));
    send(a);
    EXPECT_EQ(a.db.scalar("select Enviada from FicheirosEnviar").toString(), "S");
    EXPECT_EQ(noServidor(), QStringList {nome});
    receive(b);
    EXPECT_EQ(noServidor(), QStringList {"x_" + nome});

    // Sent again once the site had fetched it: the receiver takes it as the duplicate it is.
    a.db.exec("update FicheirosEnviar set Enviada='N'");
    send(a);
    EXPECT_EQ(a.db.scalar("select Enviada from FicheirosEnviar").toString(), "S");
    receive(b);
    EXPECT_EQ(noServidor(), QStringList {"x_" + nome});
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 1);
    EXPECT_EQ(notifier.log.filter("Não Foi Possível").size(), 0)
        << notifier.log.join('\n').toStdString();
}

} // namespace

namespace {

// The header's first field is the text's first four characters: a receiver cuts the header at
// the first line break, splits it at "|" and drops empty fields.
TEST_P(TransferCyclesTest, ARowWhoseHeaderNoReceiverCouldReadStaysPendingAndIsSaidOnce)
{
    const QStringList ilegiveis = {"", "00|4 texto", "\r\n0034 texto", "0\n34 texto", "003\r", "|"};
    QList<int> numeros;
    for (const QString &texto : ilegiveis)
        numeros.append(a.db.addOutboxRow(documento("0012", "0034", "0101", Contribuinte34, texto)));
    // Shorter than four characters is fine: B takes it by its taxpayer number.
    a.db.addOutboxRow(documento("0012", "0034", "0101", Contribuinte34, "12"));

    send(a);
    send(a);
    EXPECT_EQ(noServidor().size(), 1);
    EXPECT_EQ(a.db.scalar("select count(*) from FicheirosEnviar where Enviada='N'").toInt(),
              ilegiveis.size());
    for (const int numero : numeros)
        EXPECT_EQ(refusalsSaid(numero), 1) << numero;
    receive(b);
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 1);
    EXPECT_EQ(notifier.log.filter("Não Foi Possível").size(), 0)
        << notifier.log.join('\n').toStdString();
}

// The receiver lists the extracted files as "|"-joined text and trims the extracted paths.
// A row that will not go (a text no receiver could read, or not enciphered) is said once per
// run, and is no work for the server: no cycle logs in for it, and a dial-up site does not call
// out for it.
TEST_P(TransferCyclesTest, ARowThatCannotGoIsNoWorkForTheServer)
{
    const QList<int> numeros = {
        a.db.addOutboxRow(documento("0012", "0034", "0101", Contribuinte34, "")),
        a.db.addOutboxRow([] {
            testing_support::OutboxRow claro;
            claro.Conteudo = "0012 texto em claro";
            return claro;
        }())};
    const auto pending = [this] {
        use(a);
        CycleContext context(CycleSettings::FromGlobals());
        return a.engine.PendingFilesExist(context);
    };
    // Any login would fail, and say so.
    globals().FtpHost = "127.0.0.1:1";
    EXPECT_TRUE(pending()); // not yet looked at
    send(a);
    send(a);
    EXPECT_FALSE(pending());
    EXPECT_EQ(logCount("Não Foi Estabelecida Ligação com o Site de FTP!"), 0)
        << notifier.log.join('\n').toStdString();
    EXPECT_FALSE(notifier.status.contains("Efectuando Ligação ao Site FTP Tevra"));
    EXPECT_EQ(a.db.scalar("select count(*) from Actividade").toInt(), 0);
    for (const int numero : numeros)
        EXPECT_EQ(refusalsSaid(numero), 1) << numero;

    // A row that goes is work again; and a row mended goes at the next cycle.
    globals().FtpHost = server->hostPort();
    documentoDeA();
    EXPECT_TRUE(pending());
    send(a);
    EXPECT_EQ(noServidor().size(), 1);
    a.db.exec(QStringLiteral("update FicheirosEnviar set Conteudo='%1' where NumRegisto=%2")
                  .arg(cifrar("0012 corrigido"), QString::number(numeros[0])));
    send(a);
    EXPECT_EQ(noServidor().size(), 2);
    EXPECT_FALSE(pending());
}

TEST_P(TransferCyclesTest, AnAttachmentNameNoReceiverGivesBackKeepsTheRowPending)
{
    const QStringList recusados = {"fatura|17.pdf", "nota.pdf ", ":nota.pdf"};
    QList<int> numeros;
    for (const QString &nome : recusados) {
        testing_support::OutboxRow row = documento("0012", "0034", "0101", Contribuinte34, TextoA);
        row.NomeFicheiro2 = nome;
        row.Anexo2 = anexo;
        numeros.append(a.db.addOutboxRow(row));
    }
    send(a);
    send(a);
    EXPECT_EQ(noServidor(), QStringList {});
    EXPECT_EQ(a.db.scalar("select count(*) from FicheirosEnviar where Enviada='N'").toInt(), 3);
    for (qsizetype i = 0; i < numeros.size(); ++i)
        EXPECT_EQ(notifier.log
                      .filter(QStringLiteral("O documento com NumRegisto %1 não pode ser "
                                             "enviado: Nome de anexo inválido: \"%2\"")
                                  .arg(numeros[i])
                                  .arg(recusados[i]))
                      .size(),
                  1)
            << recusados[i].toStdString();
}

} // namespace

namespace {

TEST_P(TransferCyclesTest, AFolderThatCannotBeListedIsAFailureNotNothingToFetch)
{
    documentoDeA();
    send(a);
    QFile marca(caminhoNoServidor(".unreadable"));
    ASSERT_TRUE(marca.open(QIODevice::WriteOnly));
    marca.close();

    receive(b);
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 0);
    const QString linha =
        "Não Foi Possível Obter a Lista de Ficheiros da Pasta " + pasta + " no Site de FTP!";
    EXPECT_EQ(logCount(linha), 1) << notifier.log.join('\n').toStdString();
    EXPECT_EQ(b.db.scalar("select Erro_Comunicacao from Actividade").toInt(), 1);
    EXPECT_TRUE(b.db.scalar("select Erro_Comunicacao_Descricao from Actividade")
                    .toString()
                    .startsWith("Não Foi Possível Obter a Lista"));

    ASSERT_TRUE(marca.remove());
    receive(b);
    EXPECT_EQ(b.db.scalar("select count(*) from FicheirosRecebe").toInt(), 1);
}

} // namespace

namespace {

TEST_P(TransferCyclesTest, ACycleWhoseSendHalfFailedRecordsAFailureWhateverFollows)
{
    const int numero = documentoDeA();
    const QString nome = QStringLiteral("E0012R0034T0101N%1.plw").arg(numero, 12, 10, QChar('0'));
    // The final name is taken by a folder: the upload cannot get its name.
    ASSERT_TRUE(QDir().mkpath(caminhoNoServidor(nome + "/d")));
    testing_support::FakeDialer dialer;
    const SchedulerFlags flags;
    use(a);
    EXPECT_EQ(CycleRunner(a.engine, dialer, flags).run({}), CycleOutcome::Completed);
    EXPECT_EQ(a.db.scalar("select Enviada from FicheirosEnviar").toString(), "N");
    EXPECT_EQ(a.db.scalar("select Erro_Comunicacao from Actividade").toInt(), 1);
    EXPECT_TRUE(a.db.scalar("select Erro_Comunicacao_Descricao from Actividade")
                    .toString()
                    .startsWith("Não Foi Possível Enviar o Ficheiro :" + nome.left(10)));
}

} // namespace

namespace {

TEST_P(TransferCyclesTest, AnEmptyAttachmentArrivesEmptyNotAsNoAttachment)
{
    testing_support::OutboxRow row = documento("0012", "0034", "0101", Contribuinte34, TextoA);
    row.NomeFicheiro1 = "vazio.txt";
    row.Anexo1 = QByteArray("");
    a.db.addOutboxRow(row);
    send(a);
    receive(b);
    const auto recebidas = b.db.rows("select NomeFicheiro1, Anexo1, Anexo2 from FicheirosRecebe");
    ASSERT_EQ(recebidas.size(), 1) << notifier.log.join('\n').toStdString();
    EXPECT_EQ(recebidas[0]["NomeFicheiro1"].toString(), "vazio.txt");
    EXPECT_FALSE(recebidas[0]["Anexo1"].isNull());
    EXPECT_EQ(recebidas[0]["Anexo1"].toByteArray(), QByteArray());
    EXPECT_TRUE(recebidas[0]["Anexo2"].isNull());
}

} // namespace

namespace {

// Every FTP failure logs the system's own line and, on the next, why: in Portuguese with the
// server, then the server's reply or the connection's error; never the password.
TEST_P(TransferCyclesTest, EveryFtpFailureSaysWhyOnTheNextLine)
{
    documentoDeA();
    const QString ligacao = QStringLiteral("Não Foi Estabelecida Ligação com o Site de FTP!");
    const struct
    {
        QString host;
        QString password;
        QString pastaEnvio;
        QString linha;
        QStringList causa;
    } cases[] = {
        {server->hostPort(),
         server->password() + "errada",
         pasta,
         ligacao,
         {"O servidor recusou o utilizador ou a password (" + server->hostPort() + ") — 530"}},
        {"nao-existe.invalid",
         server->password(),
         pasta,
         ligacao,
         {"O nome do servidor não foi encontrado (nao-existe.invalid) — "}},
        {"127.0.0.1:1",
         server->password(),
         pasta,
         ligacao,
         {"O servidor recusou a ligação (127.0.0.1:1) — Couldn't connect"}},
        {server->hostPort(),
         server->password(),
         pasta + "/falta",
         "Não Foi Possível Aceder à Pasta " + pasta + "/falta no Site de FTP!",
         {"A pasta não existe no servidor, ou o acesso foi recusado (" + server->hostPort()
          + ") — 550"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        notifier.log.clear();
        globals().FtpHost = c.host;
        globals().FtpPassword = c.password;
        globals().FtpPastaEnvio = c.pastaEnvio;
        send(a);
        const qsizetype at = notifier.log.indexOf(c.linha);
        ASSERT_GE(at, 0) << notifier.log.join('\n').toStdString();
        const QString causa = notifier.log.value(at + 1);
        // In Portuguese first, then the technical text.
        for (const QString &parte : c.causa)
            EXPECT_TRUE(causa.startsWith(parte)) << causa.toStdString();
        EXPECT_TRUE(notifier.log.filter(c.password).isEmpty());
    }
    EXPECT_EQ(a.db.scalar("select Enviada from FicheirosEnviar").toString(), "N");
}

} // namespace

namespace {

// A name's "%1", "%2" and "%%" reach the log as they are, never read as places for the other
// values of the line.
TEST_P(TransferCyclesTest, NamesWithPercentSignsReachTheLogWhole)
{
    // The receiver's inbox takes the row but not its attachment.
    ASSERT_TRUE(b.db.exec("create trigger ignora before update on FicheirosRecebe begin select "
                          "raise(ignore); end"));
    testing_support::OutboxRow row = documento("0012", "0034", "0101", Contribuinte34, TextoA);
    row.NomeFicheiro1 = "a%1b%2c%%d.pdf";
    row.Anexo1 = anexo;
    a.db.addOutboxRow(row);
    send(a);
    ASSERT_EQ(noServidor().size(), 1) << notifier.log.join('\n').toStdString();
    receive(b);
    EXPECT_EQ(
        notifier.log.filter("O anexo a%1b%2c%%d.pdf foi gravado em 0 registos, e não no registo 1.")
            .size(),
        1)
        << notifier.log.join('\n').toStdString();

    // The sender's row, under a name of the same kind, that cannot be marked.
    ASSERT_TRUE(lockTheMarking(a));
    const int numero = a.db.addOutboxRow(documento("%1%2", "%%34", "0101", Contribuinte34, TextoA));
    send(a);
    const QString nome = QStringLiteral("E%1%2R%%34T0101N")
        + QStringLiteral("%1.plw").arg(numero, 12, 10, QChar('0'));
    EXPECT_TRUE(noServidor().contains(nome)) << noServidor().join(' ').toStdString();
    EXPECT_TRUE(logHas("O ficheiro " + nome + " foi enviado, mas o documento com NumRegisto "
                       + QString::number(numero) + " não foi marcado como enviado:"))
        << notifier.log.join('\n').toStdString();
}

TEST_P(TransferCyclesTest, FailuresOfTheDatabaseNameWhatTheyConcern)
{
    const int numero = documentoDeA();
    const QString nome = QStringLiteral("E0012R0034T0101N%1.plw").arg(numero, 12, 10, QChar('0'));
    ASSERT_TRUE(lockTheMarking(a));
    send(a);
    const qsizetype at = notifier.log.indexOf(
        QStringLiteral("O ficheiro %1 foi enviado, mas o documento com NumRegisto %2 não foi "
                       "marcado como enviado:")
            .arg(nome)
            .arg(numero));
    ASSERT_GE(at, 0) << notifier.log.join('\n').toStdString();
    EXPECT_TRUE(notifier.log.value(at + 1).contains("database is locked"));

    // A database file that is not there: the line says which file was looked for.
    QTemporaryDir programa;
    globals().AppPath = programa.path() + "/";
    globals().SqlServer = "sqlite:falta";
    notifier.log.clear();
    {
        CycleContext context(CycleSettings::FromGlobals());
        a.engine.SendFiles(context);
    }
    ASSERT_EQ(notifier.log.size(), 2);
    EXPECT_TRUE(notifier.log.first().startsWith("Conecção: "));
    EXPECT_TRUE(notifier.log.first().contains(programa.path() + "/falta/Parlow.sqlite"))
        << notifier.log.first().toStdString();
    EXPECT_EQ(notifier.log[1], "O ficheiro da base de dados não existe");
}

} // namespace

namespace {

TEST_P(TransferCyclesTest, ADamagedPackageIsNamedByItsNameNotItsLocalPath)
{
    const QString nome = QStringLiteral("E0012R0034T0101N000000000099.plw");
    QFile f(caminhoNoServidor(nome));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PK\x03\x04 este pacote chegou cortado");
    f.close();

    receive(b);
    const QStringList danificado = notifier.log.filter("Zip - Ficheiro zip danificado");
    ASSERT_EQ(danificado.size(), 1) << notifier.log.join('\n').toStdString();
    EXPECT_TRUE(danificado.first().endsWith(": " + nome)) << danificado.first().toStdString();
    EXPECT_FALSE(danificado.first().contains('/')) << danificado.first().toStdString();
    EXPECT_EQ(noServidor(), QStringList {nome});
}

TEST_P(TransferCyclesTest, ADamagedPackageAmongOthersIsTheOnlyOneLeftOnTheServer)
{
    // Each file downloads while the one before it is stored: what each download brought must
    // fall to its own file.
    const QStringList nomes = tresEnviados();
    ASSERT_EQ(nomes.size(), 3);
    QFile f(caminhoNoServidor(nomes[1]));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("PK\x03\x04 este pacote chegou cortado");
    f.close();

    receive(b);
    EXPECT_EQ(recebidosEmB(), QStringList({nomes[0], nomes[2]}));
    EXPECT_EQ(noServidor(), QStringList({nomes[1], "x_" + nomes[0], "x_" + nomes[2]}));
    const QStringList danificado = notifier.log.filter("Zip - Ficheiro zip danificado");
    ASSERT_EQ(danificado.size(), 1) << notifier.log.join('\n').toStdString();
    EXPECT_TRUE(danificado.first().endsWith(": " + nomes[1])) << danificado.first().toStdString();
}

} // namespace
