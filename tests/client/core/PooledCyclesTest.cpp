#include "StopAtStatus.h"
#include "TransferSitesFixture.h"

#include "client/core/PackageFolders.h"
#include "client/transfer/PackageWorkers.h"
#include "support/files/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace dravik;

namespace {

const QString Contribuinte34 = QStringLiteral("501234567");

using testing_support::noise;

// The cycles build and open several packages at once on the package workers: the first
// document of each test carries a large attachment, so the small ones after it are ready
// first. Whatever the order they are ready in, they go up, are marked, stored and renamed in
// the order of the rows and of the listing.
class PooledCyclesTest : public TransferSitesFixture
{
protected:
    void SetUp() override
    {
        TransferSitesFixture::SetUp();
        b.db.addClient("0034", Contribuinte34);
        a.db.addClient("0012", "509999999");
        ASSERT_TRUE(work.isValid());
        // Every package of the cycles is made here, so what they leave behind shows.
        PackageFolders::SetWorkFolder(work.path());
        // The order in which A's rows are marked sent.
        ASSERT_TRUE(a.db.exec("create table Marcadas (NumRegisto integer)"));
        ASSERT_TRUE(a.db.exec("create trigger marcada after update of Enviada on FicheirosEnviar "
                              "when new.Enviada='S' and old.Enviada='N' begin insert into "
                              "Marcadas values (new.NumRegisto); end"));
    }
    void TearDown() override
    {
        PackageFolders::SetWorkFolder(QString());
        TransferSitesFixture::TearDown();
    }

    // Site A's documents for 0034: the first with a large attachment, the others small; a
    // name in bad names gets an attachment name no receiver could take (the row is refused).
    QList<int> documentos(int count, const QList<int> &badNames = {})
    {
        QList<int> numbers;
        for (int i = 0; i < count; ++i) {
            testing_support::OutboxRow row =
                documento("0012", "0034", "0101", Contribuinte34,
                          QStringLiteral("0012Documento %1\r\nLinha").arg(i));
            row.NomeFicheiro1 =
                badNames.contains(i) ? QStringLiteral("../fora.pdf") : QStringLiteral("anexo.pdf");
            row.Anexo1 = noise(i == 0 ? 3 * 1024 * 1024 : 2000 + i, i);
            anexos.append(row.Anexo1);
            numbers.append(a.db.addOutboxRow(row));
        }
        return numbers;
    }

    QList<int> marcadas() const
    {
        QList<int> numbers;
        for (const QVariantMap &r : a.db.rows("select NumRegisto from Marcadas order by rowid"))
            numbers.append(r["NumRegisto"].toInt());
        return numbers;
    }
    QList<int> pendentes() const
    {
        QList<int> numbers;
        for (const QVariantMap &r : a.db.rows(
                 "select NumRegisto from FicheirosEnviar where Enviada='N' order by NumRegisto"))
            numbers.append(r["NumRegisto"].toInt());
        return numbers;
    }
    // The server's names of A's rows, in row order.
    static QString nomeDe(int numRegisto)
    {
        return QStringLiteral("E0012R0034T0101N%1.plw").arg(numRegisto, 12, 10, QChar(u'0'));
    }
    // The files B's last listing gave, in the listing's order.
    QStringList listados() const
    {
        QStringList names;
        for (const RemoteFile &f : b.engine.FileList())
            names.append(f.FileName);
        return names;
    }
    QStringList recebidosEmB() const
    {
        QStringList names;
        for (const QVariantMap &r :
             b.db.rows("select RecebidaNomeFicheiro from FicheirosRecebe order by NumRegisto"))
            names.append(r["RecebidaNomeFicheiro"].toString());
        return names;
    }
    bool nadaDeixado() const { return QDir(work.path()).isEmpty(); }
    std::string deixado() const { return QDir(work.path()).entryList().join(' ').toStdString(); }
    std::string registo() const { return notifier.log.join('\n').toStdString(); }

    QTemporaryDir work;
    QList<QByteArray> anexos;
    Site a;
    Site b;
};

INSTANTIATE_TEST_SUITE_P(Servers, PooledCyclesTest, PooledCyclesTest::serverKinds(),
                         PooledCyclesTest::kindName);

TEST_P(PooledCyclesTest, PackagesReadyOutOfOrderGoUpAndAreStoredInOrder)
{
    const QList<int> rows = documentos(12);
    send(a);
    EXPECT_EQ(marcadas(), rows) << registo();
    EXPECT_TRUE(pendentes().isEmpty());
    EXPECT_TRUE(nadaDeixado()) << deixado();
    // Each upload reached its own name in row order: the server's times say so.
    QDateTime before;
    for (const int n : rows) {
        const QFileInfo file(caminhoNoServidor(nomeDe(n)));
        ASSERT_TRUE(file.exists()) << n;
        EXPECT_GE(file.lastModified(), before) << n;
        before = file.lastModified();
    }

    receive(b);
    ASSERT_EQ(listados().size(), rows.size());
    EXPECT_EQ(recebidosEmB(), listados()) << registo();
    // Each document with its own attachment, whatever worker opened it.
    for (const int n : rows) {
        const QVariant anexo = b.db.scalar(
            QStringLiteral("select Anexo1 from FicheirosRecebe where RecebidaNomeFicheiro='%1'")
                .arg(nomeDe(n)));
        EXPECT_EQ(anexo.toByteArray(), anexos.at(rows.indexOf(n))) << n;
    }
    for (const int n : rows)
        EXPECT_TRUE(QFileInfo::exists(caminhoNoServidor("x_" + nomeDe(n)))) << n;
    EXPECT_TRUE(nadaDeixado()) << deixado();
}

TEST_P(PooledCyclesTest, ARowThatCannotBeBuiltInTheMiddleOfAGroupKeepsOnlyItselfPending)
{
    const QList<int> rows = documentos(7, {3});
    send(a);
    QList<int> enviadas = rows;
    enviadas.removeAt(3);
    EXPECT_EQ(marcadas(), enviadas) << registo();
    EXPECT_EQ(pendentes(), QList<int> {rows[3]});
    EXPECT_FALSE(QFileInfo::exists(caminhoNoServidor(nomeDe(rows[3]))));
    EXPECT_EQ(notifier.log.filter("Nome de anexo inválido").size(), 1) << registo();
    EXPECT_TRUE(nadaDeixado()) << deixado();
}

TEST_P(PooledCyclesTest, APackageThatCannotBeOpenedInTheMiddleOfAGroupStaysAloneOnTheServer)
{
    const QList<int> rows = documentos(7);
    send(a);
    const QString damaged = nomeDe(rows[3]);
    QFile f(caminhoNoServidor(damaged));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("PK\x03\x04 este pacote chegou cortado");
    f.close();

    receive(b);
    QStringList stored = listados();
    stored.removeAll(damaged);
    EXPECT_EQ(recebidosEmB(), stored) << registo();
    EXPECT_TRUE(QFileInfo::exists(caminhoNoServidor(damaged)));
    for (const QString &name : stored)
        EXPECT_TRUE(QFileInfo::exists(caminhoNoServidor("x_" + name))) << name.toStdString();
    const QStringList danificado = notifier.log.filter("Zip - Ficheiro zip danificado");
    ASSERT_EQ(danificado.size(), 1) << registo();
    EXPECT_TRUE(danificado.first().endsWith(": " + damaged));
    EXPECT_EQ(logCount("Não Foi Possível Receber o Ficheiro " + damaged), 1) << registo();
    EXPECT_TRUE(nadaDeixado()) << deixado();

    // The next cycle takes only that one again, and fails it the same way.
    receive(b);
    EXPECT_EQ(recebidosEmB(), stored);
}

// Each stop comes first as the window's end request, then as the system's end that the
// signal handler raises.
TEST_P(PooledCyclesTest, AStopDuringAPooledSendEndsItAfterTheDocumentInHand)
{
    const QList<int> rows = documentos(12);
    const struct
    {
        std::atomic<bool> *end;
        qsizetype sentBy;
    } stops[] = {{&a.flags.EndRequested, 3}, {&a.signalled, 6}};
    for (const auto &stop : stops) {
        SCOPED_TRACE(stop.sentBy);
        {
            StopAtStatus at(notifier, *stop.end,
                            "Enviando Ficheiro " + nomeDe(rows[stop.sentBy - 1]).left(28));
            send(a);
        }
        // The last went up as the stop came; those built ahead of it were dropped unsent.
        EXPECT_EQ(marcadas(), rows.mid(0, stop.sentBy)) << registo();
        EXPECT_EQ(pendentes(), rows.mid(stop.sentBy));
        QStringList sent;
        for (const int n : rows.mid(0, stop.sentBy))
            sent.append(nomeDe(n));
        EXPECT_EQ(noServidor(), sent);
        EXPECT_TRUE(nadaDeixado()) << deixado();
        *stop.end = false;
    }
    send(a);
    EXPECT_EQ(marcadas(), rows);
}

TEST_P(PooledCyclesTest, AStopDuringAPooledReceiveLeavesTheFilesAheadOnTheServer)
{
    const QList<int> rows = documentos(12);
    send(a);
    const struct
    {
        std::atomic<bool> *end;
        const char *words;
    } stops[] = {{&b.flags.EndRequested, "(Ficheiro 3 de 12)"},
                 {&b.signalled, "(Ficheiro 3 de 9)"}};
    QStringList stored;
    for (const auto &stop : stops) {
        SCOPED_TRACE(stop.words);
        {
            StopAtStatus at(notifier, *stop.end, QString::fromLatin1(stop.words));
            receive(b);
        }
        const QStringList listed = listados();
        ASSERT_EQ(listed.size(), rows.size() - stored.size());
        // The third was in hand as the stop came; those fetched or opened ahead stay unrenamed.
        stored += listed.mid(0, 3);
        EXPECT_EQ(recebidosEmB(), stored) << registo();
        for (const QString &name : listed.mid(0, 3))
            EXPECT_TRUE(QFileInfo::exists(caminhoNoServidor("x_" + name))) << name.toStdString();
        for (const QString &name : listed.mid(3))
            EXPECT_TRUE(QFileInfo::exists(caminhoNoServidor(name))) << name.toStdString();
        EXPECT_TRUE(nadaDeixado()) << deixado();
        *stop.end = false;
    }
    receive(b);
    EXPECT_EQ(recebidosEmB().size(), rows.size());
}

// Once the workers are done, every task has let go of what it held and its ended call has
// returned, though its result was ready before either: the cycles drop results untaken (and
// the engine its cycles, which ended calls reach) only then.
TEST(PackageWorkersTest, DoneMeansEveryTaskLetGoAndItsEndedCallReturned)
{
    constexpr int kTasks = 32;
    std::atomic<int> endedCalls {0};
    PackageWorkers workers;
    std::vector<std::future<int>> results;
    for (int i = 0; i < kTasks; ++i) {
        results.push_back(workers.run([i] { return i; },
                                      [&endedCalls] {
                                          std::this_thread::sleep_for(
                                              std::chrono::milliseconds(20));
                                          ++endedCalls;
                                      }));
    }
    for (int i = 0; i < kTasks; ++i)
        ASSERT_EQ(results[i].get(), i);
    workers.waitForDone();
    EXPECT_EQ(endedCalls.load(), kTasks);
}

} // namespace
