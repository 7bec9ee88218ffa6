// The memory of refused files through the real receive cycle and test server: a flood of junk
// under new names keeps no mended document waiting, a listing of more refused names than the
// memory keeps fetches no more than the retries' budget, a passing failure is no refusal, names
// keep their "%", what the memory finds or fails to write is said in the cycle's log, and a
// refused package's failure mail gives its cause.
#include "Deliveries.h"
#include "JunkOnTheServer.h"

#include "client/core/CommunicationState.h"
#include "client/transfer/RefusedFiles.h"
#include "client/transfer/TransferLimits.h"
#include "support/smtpsink/SmtpSink.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>

using namespace dravik;

namespace {

class RefusedFilesCycleTest : public JunkOnTheServer
{
protected:
    QString memoryOf(const Site &site) const
    {
        return QDir(site.db.folder()).filePath(QStringLiteral("Dravik.refused"));
    }
    qsizetype junkDownloads(const QString &prefix) const
    {
        const QHash<QString, qsizetype> retr = commands(QStringLiteral("RETR"));
        qsizetype n = 0;
        for (auto it = retr.cbegin(); it != retr.cend(); ++it)
            if (it.key().startsWith(prefix))
                n += it.value();
        return n;
    }
};

// What another site floods the listing with: files that are no package, real packages made
// with the network's key whose header names neither this site's code nor its taxpayer number,
// or half of each.
enum class Junk { Content, Keyed, Both };

class FloodTest : public RefusedFilesCycleTest, public ::testing::WithParamInterface<Junk>
{
protected:
    // A short document of another site, which names it in its header.
    static Deliveries::Document keyedJunk(int n)
    {
        Deliveries::Document d;
        d.texto = QStringLiteral("0001lixo %1").arg(n);
        return d;
    }
};

TEST_P(FloodTest, AMendedDocumentIsStoredAtTheFirstCycleAfterTheMend)
{
    // The site's programs have the wrong taxpayer number for the client; they mend it 10
    // minutes in. Meanwhile another site puts ten junk files under new names every 15 seconds
    // (twenty times what the retries may take), named to come first in the listing.
    constexpr qint64 kCycle = 15;
    constexpr qint64 kMended = 600;
    Deliveries docs("0012", "0034", QStringLiteral("509000001"), QString::fromLatin1(Chave));
    docs.add(a.db, 1);
    send(a);
    const QString document = noServidor().value(0);
    ASSERT_TRUE(b.db.exec("update ClientesPLW set Contribuinte='508000000' where Codigo='0034'"));
    Deliveries keyed("0001", "0034", QStringLiteral("509000002"), QString::fromLatin1(Chave));
    int junkFiles = 0;
    std::optional<qint64> storedAt;
    for (qint64 t = 0; t <= kMended + 180 && !storedAt; t += kCycle) {
        for (int i = 0; i < 10; ++i, ++junkFiles) {
            if (GetParam() == Junk::Content || (GetParam() == Junk::Both && i % 2 == 0))
                junk(QStringLiteral("E0000R0034T0101N%1.plw").arg(junkFiles, 12, 10, QChar(u'0')),
                     4, junkFiles);
            else
                keyed.add(a.db, keyedJunk(junkFiles));
        }
        send(a);
        if (t == kMended) {
            ASSERT_TRUE(
                b.db.exec("update ClientesPLW set Contribuinte='509000001' where Codigo='0034'"));
        }
        receive(b);
        if (stored() > 0)
            storedAt = t;
        clock.advance(kCycle);
    }
    ASSERT_TRUE(storedAt) << "not stored 3 minutes after the mend; tried " << downloads(document)
                          << " times";
    EXPECT_EQ(*storedAt, kMended);
    const Deliveries::Check check = docs.check(a.db, b.db);
    EXPECT_TRUE(check.allDelivered()) << check.problems.join(u'\n').toStdString();
    // Tried when it came and after the mend, and never in between: nothing changed.
    EXPECT_EQ(downloads(document), 2);
    // The junk cost each new name once: it never changed, and nothing of the site came to name
    // what its headers named.
    EXPECT_EQ(junkDownloads(QStringLiteral("E0000")) + junkDownloads(QStringLiteral("E0001")),
              junkFiles);
}

INSTANTIATE_TEST_SUITE_P(Junk, FloodTest, ::testing::Values(Junk::Keyed, Junk::Both),
                         [](const ::testing::TestParamInfo<Junk> &info) {
                             return std::string(info.param == Junk::Keyed ? "MadeWithTheKey"
                                                                          : "HalfOfEachKind");
                         });

TEST_F(RefusedFilesCycleTest, SquattedNamesReplacedByTheRealUploadsAreStoredAtTheNextCycle)
{
    // Another site puts junk under the names site A will send its next documents under (the
    // names are the rows' numbers), an hour before A sends them.
    const QStringList squatted = {QStringLiteral("E0012R0034T0101N000000000001.plw"),
                                  QStringLiteral("E0012R0034T0101N000000000002.plw"),
                                  QStringLiteral("E0012R0034T0101N000000000003.plw")};
    for (int i = 0; i < squatted.size(); ++i)
        junk(squatted.at(i), 100 + i, i + 1);
    for (int cycle = 0; cycle < 12; ++cycle) {
        receive(b);
        clock.advance(300);
    }
    ASSERT_EQ(downloads(squatted.first()), 1);
    // A sends: its uploads replace the junk under the same names.
    Deliveries docs("0012", "0034", kContribuinte34, QString::fromLatin1(Chave));
    docs.add(a.db, 3);
    send(a);
    ASSERT_EQ(noServidor(), squatted);
    clock.advance(15);
    receive(b);
    const Deliveries::Check check = docs.check(a.db, b.db);
    EXPECT_TRUE(check.allDelivered()) << check.problems.join(u'\n').toStdString();
}

TEST_F(RefusedFilesCycleTest, AFileRefusedForTheSitesDataIsRetriedAtOnceBesideAFirstFormMemory)
{
    // The previous version's memory holds 2,000 names the listing still shows, without the
    // reason of their refusal.
    constexpr int kOld = 2000;
    const QString mask = QStringLiteral("E????R0034T????N????????????.plw");
    const QByteArray t = QByteArray::number(clock.now().toSecsSinceEpoch());
    QByteArray memory = "Dravik refused transfer files 1\n";
    for (int i = 1; i <= kOld; ++i) {
        junk(junkName(i), 4, i);
        memory += junkName(i).toUtf8() + '\t' + QByteArray::number(1 + i % 7) + '\t' + t + '\t' + t
            + '\t' + mask.toUtf8() + '\n';
    }
    {
        QFile f(memoryOf(b));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(memory);
    }
    Deliveries docs("0012", "0034", QStringLiteral("509000001"), QString::fromLatin1(Chave));
    docs.add(a.db, 1);
    send(a);
    ASSERT_TRUE(b.db.exec("update ClientesPLW set Contribuinte='508000000' where Codigo='0034'"));
    receive(b);
    ASSERT_EQ(stored(), 0);
    // The old names are judged once more, a purse's worth at a time.
    EXPECT_EQ(junkDownloads(QStringLiteral("E0099")), RefusedFiles::kRetriesPerCycle);
    // Mended: taken in at the next cycle, as beside a memory of the present form.
    ASSERT_TRUE(b.db.exec("update ClientesPLW set Contribuinte='509000001' where Codigo='0034'"));
    clock.advance(15);
    receive(b);
    const Deliveries::Check check = docs.check(a.db, b.db);
    EXPECT_TRUE(check.allDelivered()) << check.problems.join(u'\n').toStdString();
    EXPECT_LE(junkDownloads(QStringLiteral("E0099")), RefusedFiles::kRetriesPerCycle + 1);
    // Judged, an old name is kept with its reason, and fetched again only once it changes.
    RefusedFiles kept;
    kept.useFile(memoryOf(b));
    clock.advance(RefusedFiles::kLongestWaitSeconds);
    receive(b);
    const qsizetype judged = junkDownloads(QStringLiteral("E0099"));
    QFile f(memoryOf(b));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    EXPECT_TRUE(written.startsWith("Dravik refused transfer files 3\n"));
    EXPECT_EQ(written.count("\tcontent\t"), judged);
    EXPECT_EQ(written.count("\tunjudged\t"), kOld - judged);
}

TEST_F(RefusedFilesCycleTest, AListingOfMoreRefusedNamesThanTheMemoryKeepsFetchesWithinTheBudget)
{
    // The memory is full: 10,000 junk names refused before, due again. The listing holds 400
    // more, 64 bytes each, listed with their sizes, all named to come before the site's
    // documents.
    constexpr int kRemembered = int(RefusedFiles::kMostNames);
    constexpr int kJunk = kRemembered + 400;
    const QString mask = QStringLiteral("E????R0034T????N????????????.plw");
    const QByteArray seen = QByteArray::number(clock.now().toSecsSinceEpoch());
    const auto floodName = [](int i) {
        return QStringLiteral("E0000R0034T0101N%1.plw").arg(i, 12, 10, QChar(u'0'));
    };
    QByteArray memory = "Dravik refused transfer files 2\n";
    for (int i = 1; i <= kJunk; ++i) {
        junk(floodName(i), 64, i);
        if (i <= kRemembered)
            memory += floodName(i).toUtf8() + "\t1\t" + seen + '\t' + seen + '\t' + mask.toUtf8()
                + "\tcontent\n";
    }
    {
        QFile f(memoryOf(b));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(memory);
    }
    Deliveries docs("0012", "0034", kContribuinte34, QString::fromLatin1(Chave));
    docs.add(a.db, 2);
    send(a);
    const QString junkPrefix = QStringLiteral("E0000");

    // The first pass takes the new names (and the retries' share of the old ones).
    receive(b);
    const qsizetype firstPass = junkDownloads(junkPrefix);
    EXPECT_LE(firstPass, 400 + RefusedFiles::kRetriesPerCycle);
    EXPECT_GE(firstPass, 400);
    // Then a cycle every 30 seconds: only the retries' budget, whatever is listed.
    qsizetype before = firstPass;
    for (int cycle = 1; cycle <= 20; ++cycle) {
        clock.advance(30);
        if (cycle == 10) {
            docs.add(a.db, 1);
            send(a);
        }
        receive(b);
        const qsizetype now = junkDownloads(junkPrefix);
        ASSERT_LE(now - before, RefusedFiles::kRetriesPerCycle) << "cycle " << cycle;
        before = now;
    }
    EXPECT_LE(before - firstPass, RefusedFiles::kRetriesPerHour);
    Deliveries::Check check = docs.check(a.db, b.db);
    EXPECT_TRUE(check.allDelivered()) << check.problems.join(u'\n').toStdString();

    // The file keeps no more than its cap, and a restart fetches no more than the budget.
    QFile f(memoryOf(b));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_EQ(std::count_if(lines.cbegin(), lines.cend(),
                            [](const QByteArray &l) {
                                return l.count('\t') == 9 && !l.startsWith("budget\t");
                            }),
              RefusedFiles::kMostNames);
    // A document put while the program was stopped is new at the first cycle after the
    // start: the names the file could not keep whole, listed before it, are not.
    docs.add(a.db, 1);
    send(a);
    for (int start = 0; start < 3; ++start) {
        clock.advance(30);
        receiveAfterRestart(b);
        const qsizetype now = junkDownloads(junkPrefix);
        EXPECT_LE(now - before, RefusedFiles::kRetriesPerCycle) << "start " << start;
        before = now;
        check = docs.check(a.db, b.db);
        EXPECT_TRUE(check.allDelivered()) << check.problems.join(u'\n').toStdString();
    }
    // Real documents still arrive.
    docs.add(a.db, 2);
    send(a);
    clock.advance(30);
    receive(b);
    check = docs.check(a.db, b.db);
    EXPECT_TRUE(check.allDelivered()) << check.problems.join(u'\n').toStdString();
}

TEST_F(RefusedFilesCycleTest, ACycleSaysItsFirstRefusalsLineByLineAndTheRestByTheirCount)
{
    constexpr int kJunk = 40;
    for (int i = 1; i <= kJunk; ++i)
        junk(junkName(i), 100 + i, i);
    // A document that fails, not refused, is said whatever the junk.
    ASSERT_TRUE(b.db.exec("create trigger NoInbox before insert on FicheirosRecebe "
                          "begin select raise(abort, 'a caixa de entrada está fechada'); end"));
    Deliveries docs("0012", "0034", kContribuinte34, QString::fromLatin1(Chave));
    docs.add(a.db, 1);
    send(a);
    const QString document = noServidor().value(0);
    receive(b);
    const QStringList said = notifier.log.filter(QStringLiteral("Não Foi Possível Receber"));
    ASSERT_EQ(said.size(), TransferLimits::kRefusalsSaidInFull + 1)
        << said.join(u'\n').toStdString();
    EXPECT_TRUE(said.contains("Não Foi Possível Receber o Ficheiro " + document));
    EXPECT_EQ(logCount(QStringLiteral("Mais %1 ficheiros foram recusados neste ciclo e ficam no "
                                      "servidor.")
                           .arg(kJunk - TransferLimits::kRefusalsSaidInFull)),
              1);
    // Each of them a few lines: the log of a cycle stays short whatever the flood.
    EXPECT_LE(notifier.log.size(), 3 * (TransferLimits::kRefusalsSaidInFull + 1) + 3)
        << notifier.log.join(u'\n').toStdString();
    // Every refusal is remembered, said or counted.
    RefusedFiles memory;
    memory.useFile(memoryOf(b));
    for (int i = 1; i <= kJunk; ++i)
        EXPECT_EQ(memory.refusals(junkName(i)), 1) << i;

    ASSERT_TRUE(b.db.exec("drop trigger NoInbox"));
    notifier.log.clear();
    receive(b);
    EXPECT_TRUE(docs.check(a.db, b.db).allDelivered());
    EXPECT_EQ(notifier.log.filter(QStringLiteral("ficheiros foram recusados")), QStringList {});
}

class PassingFailureTest : public RefusedFilesCycleTest,
                           public ::testing::WithParamInterface<const char *>
{
};

TEST_P(PassingFailureTest, ADownloadThatFailsOnTheWayIsNoRefusal)
{
    Deliveries docs("0012", "0034", kContribuinte34, QString::fromLatin1(Chave));
    docs.add(a.db, 1);
    send(a);
    const QString name = noServidor().value(0);
    const QString line = "Não Foi Possível Receber o Ficheiro " + name;
    // Two cycles in a row the download fails: the document is not refused, so nothing makes it
    // wait for the next.
    for (int cycle = 0; cycle < 2; ++cycle) {
        server->failOnce(QString::fromLatin1(GetParam()), QStringLiteral("RETR"),
                         QRegularExpression::escape(name));
        receive(b);
        EXPECT_EQ(stored(), 0);
        EXPECT_EQ(logCount(line), cycle + 1) << notifier.log.join(u'\n').toStdString();
        RefusedFiles memory;
        memory.useFile(memoryOf(b));
        EXPECT_FALSE(memory.contains(name));
    }
    receive(b);
    const Deliveries::Check check = docs.check(a.db, b.db);
    EXPECT_TRUE(check.allDelivered()) << check.problems.join(u'\n').toStdString();
    EXPECT_EQ(downloads(name), 3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PassingFailureTest, ::testing::Values("drop", "error"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

TEST_F(RefusedFilesCycleTest, NamesWithPercentSignsKeepThemInTheLogAndTheMemory)
{
    // Two names the listing's mask lets through, each holding "%1", "%2" and "%%".
    const QString damaged = QStringLiteral("E%1%2R0034T%%01N000000000001.plw");
    const QString swapped = QStringLiteral("E%2%1R0034T0101N00000000%%%1.plw");
    junk(damaged, 5000, 1);
    junk(swapped, 3000, 2);
    bool done = false;
    b.engine.setFileListHandler([&](const QList<RemoteFile> &list) {
        if (!done && list.size() == 2) {
            done = true;
            junk(swapped, 9000, 3);
        }
    });
    receive(b);
    b.engine.setFileListHandler({});
    const QStringList log = notifier.log;
    EXPECT_EQ(logCount("Não Foi Possível Receber o Ficheiro " + damaged), 1)
        << log.join(u'\n').toStdString();
    EXPECT_EQ(logCount("O ficheiro " + swapped + " tem mais de 3000 bytes e não será recebido."), 1)
        << log.join(u'\n').toStdString();
    EXPECT_EQ(logCount("Não Foi Possível Receber o Ficheiro " + swapped), 1);

    // The swapped file is listed changed and refused again; the damaged one, unchanged, waits.
    // Started again, both wait, under their own names.
    receive(b);
    EXPECT_EQ(downloads(damaged), 1);
    EXPECT_EQ(downloads(swapped), 2);
    receiveAfterRestart(b);
    EXPECT_EQ(downloads(damaged), 1);
    EXPECT_EQ(downloads(swapped), 2);
    RefusedFiles memory;
    memory.useFile(memoryOf(b));
    EXPECT_EQ(memory.refusals(damaged), 1);
    EXPECT_EQ(memory.refusals(swapped), 2);
}

TEST_F(RefusedFilesCycleTest, WhatTheMemoryFindsInPlaceOfItsFileIsSaidInTheCyclesLog)
{
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("elsewhere.txt"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("another program's\n");
    }
    ASSERT_TRUE(QFile::link(target, memoryOf(b)));
    const QString name = junkName(1);
    junk(name, 5000);
    const QString found = QStringLiteral("O ficheiro \"%1\" é uma ligação simbólica: não foi lido, "
                                         "e a memória dos ficheiros recusados não será guardada "
                                         "nele.")
                              .arg(memoryOf(b));
    const QString notSaved = QStringLiteral("Não foi possível guardar a memória dos ficheiros "
                                            "recusados em \"%1\": é uma ligação simbólica.")
                                 .arg(memoryOf(b));
    for (int cycle = 1; cycle <= 3; ++cycle) {
        junk(name, 5000 + cycle, cycle); // a change to save at each cycle
        receive(b);
        // Found once, and the failed saves said once in the run.
        EXPECT_EQ(logCount(found), 1) << notifier.log.join(u'\n').toStdString();
        EXPECT_EQ(logCount(notSaved), 1);
    }
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("another program's\n"));
    EXPECT_TRUE(QFileInfo(memoryOf(b)).isSymLink());

    // Its cause changes: said again, once.
    ASSERT_TRUE(QFile::remove(memoryOf(b)));
    ASSERT_TRUE(QDir().mkdir(memoryOf(b)));
    for (int cycle = 1; cycle <= 2; ++cycle) {
        junk(name, 6000 + cycle, cycle);
        receive(b);
    }
    EXPECT_EQ(logCount(QStringLiteral("Não foi possível guardar a memória dos ficheiros recusados "
                                      "em \"%1\": é uma pasta.")
                           .arg(memoryOf(b))),
              1)
        << notifier.log.join(u'\n').toStdString();
}

// The failure mail of a refused package gives its cause, as the log does.
class RefusedPackageMailTest : public RefusedFilesCycleTest
{
protected:
    static void SetUpTestSuite() { sink = std::make_unique<testing_support::SmtpSink>(); }
    static void TearDownTestSuite() { sink.reset(); }
    void SetUp() override
    {
        RefusedFilesCycleTest::SetUp();
        // The run's record of the documents it mailed starts anew: each test is a run.
        communicationState() = CommunicationState();
        ASSERT_TRUE(sink->isRunning()) << sink->error().toStdString();
        util::ProgramGlobals &g = util::globals();
        g.SmtpServer = QStringLiteral("127.0.0.1:%1").arg(sink->port());
        g.SmtpFrom = QStringLiteral("dravik@loja.pt");
        g.SmtpTo = QStringLiteral("sede@parlow.pt");
        g.SmtpLogin.clear();
        g.SmtpPassword.clear();
        mailsBefore = sink->messages().size();
    }
    QList<testing_support::SmtpSink::Message> newMails() const
    {
        return sink->messages().mid(mailsBefore);
    }
    // The mail's "Causa:" line, empty when it has none.
    static QString causeIn(const testing_support::SmtpSink::Message &mail)
    {
        for (const QString &line : mail.body.split(QRegularExpression(QStringLiteral("\\r?\\n"))))
            if (line.startsWith(QStringLiteral("Causa: ")))
                return line.mid(7);
        return {};
    }

    static inline std::unique_ptr<testing_support::SmtpSink> sink;
    qsizetype mailsBefore = 0;
};

TEST_F(RefusedPackageMailTest, ADamagedPackagesMailSaysWhy)
{
    const QString name = junkName(1);
    junk(name, 5000);
    receive(b);
    const qsizetype at = notifier.log.indexOf("Não Foi Possível Receber o Ficheiro " + name);
    ASSERT_GE(at, 2) << notifier.log.join(u'\n').toStdString();
    ASSERT_EQ(notifier.log.at(at - 1), "O pacote não é um ficheiro zip");
    const auto mails = newMails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_TRUE(mails[0].body.startsWith("Não Foi Possível Receber o Ficheiro " + name));
    EXPECT_EQ(causeIn(mails[0]), notifier.log.at(at - 1) + " — " + notifier.log.at(at - 2));
}

TEST_F(RefusedPackageMailTest, AForeignHeadersMailSaysWhy)
{
    Deliveries docs("0012", "0034", QStringLiteral("509000001"), QString::fromLatin1(Chave));
    docs.add(a.db, 1);
    send(a);
    const QString name = noServidor().value(0);
    receive(b);
    const auto mails = newMails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_TRUE(mails[0].body.startsWith("Não Foi Possível Receber o Ficheiro " + name));
    EXPECT_EQ(causeIn(mails[0]),
              "O cabeçalho do pacote não traz o código 0034 nem o contribuinte "
              "501234567 com que este posto o procurou");
}

// A document the database refuses is no refusal of the file: its mail says why all the same.
TEST_F(RefusedPackageMailTest, ADocumentTheDatabaseRefusesMailsWhy)
{
    ASSERT_TRUE(b.db.exec("create trigger NoInbox before insert on FicheirosRecebe "
                          "begin select raise(abort, 'a caixa de entrada está fechada'); end"));
    Deliveries docs("0012", "0034", kContribuinte34, QString::fromLatin1(Chave));
    docs.add(a.db, 1);
    send(a);
    const QString name = noServidor().value(0);
    receive(b);
    const qsizetype at =
        notifier.log.indexOf("Ficheiro " + name + " não Inserido na base de dados!");
    ASSERT_GE(at, 0) << notifier.log.join(u'\n').toStdString();
    ASSERT_TRUE(notifier.log.value(at + 1).contains("a caixa de entrada está fechada"))
        << notifier.log.join(u'\n').toStdString();
    const auto mails = newMails();
    ASSERT_EQ(mails.size(), 1) << notifier.log.join(u'\n').toStdString();
    EXPECT_TRUE(mails[0].body.startsWith("Não Foi Possível Receber o Ficheiro " + name));
    EXPECT_TRUE(causeIn(mails[0]).contains("a caixa de entrada está fechada"))
        << causeIn(mails[0]).toStdString();
    // Not refused: tried again at the next cycle, and stored once the database takes it.
    ASSERT_TRUE(b.db.exec("drop trigger NoInbox"));
    receive(b);
    const Deliveries::Check check = docs.check(a.db, b.db);
    EXPECT_TRUE(check.allDelivered()) << check.problems.join(u'\n').toStdString();
}

} // namespace
