// A server that has gone slow on one file holds no cycle: the file's transfer ends by its
// deadline, the failure is said in Portuguese, the cycle goes on with the next file, and the
// file is remembered: tried again after a growing wait, after every other file of a cycle, and
// no more than one such file a cycle.
#include "Deliveries.h"
#include "JunkOnTheServer.h"

#include "client/transfer/RefusedFiles.h"
#include "platform/ftp/FtpSession.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>

using namespace dravik;

namespace {

class SlowServerTest : public JunkOnTheServer
{
protected:
    // A site's pace, shortened from a minute and a half of allowance to two and a half
    // seconds: the transfers of this test are small, and the trickle ends in seconds.
    static constexpr platform::FtpPace kPace {4096, 2500};

    void SetUp() override
    {
        JunkOnTheServer::SetUp();
        ftpPace = kPace;
    }

    // The names of the downloads a part of the server's log asks for, in its order.
    static QStringList retrieved(const QString &log)
    {
        QStringList names;
        const QString verb = QStringLiteral("<- RETR ");
        for (const QStringView line : QStringView(log).split(u'\n')) {
            const qsizetype at = line.indexOf(verb);
            if (at >= 0)
                names.append(line.mid(at + verb.size()).toString());
        }
        return names;
    }
    // The line after the first that says this, or an empty text.
    QString lineAfter(const QString &line) const
    {
        const qsizetype at = notifier.log.indexOf(line);
        return at < 0 ? QString() : notifier.log.value(at + 1);
    }

    static inline const QString kSlowCause =
        QStringLiteral("A transferência foi interrompida por ser demasiado lenta");
};

TEST_F(SlowServerTest, ARealPackageListedBesideATricklingFileIsStored)
{
    // 1 MiB at 4 bytes a second is three days; listed before the real package.
    const QString slow = QStringLiteral("E0001R0034T0101N000000000001.plw");
    junk(slow, 1024 * 1024);
    server->trickle(QStringLiteral("RETR"), QRegularExpression::escape(slow), 4);
    Deliveries docs("0012", "0034", kContribuinte34, QString::fromLatin1(Chave));
    docs.add(a.db, 2);
    send(a);
    ASSERT_EQ(noServidor().size(), 3) << noServidor().join(u' ').toStdString();
    ASSERT_EQ(noServidor().first(), slow);

    receive(b);
    const Deliveries::Check check = docs.check(a.db, b.db);
    EXPECT_TRUE(check.allDelivered()) << check.problems.join(u'\n').toStdString();
    const QString line = QStringLiteral("Não Foi Possível Receber o Ficheiro ") + slow;
    EXPECT_EQ(logCount(line), 1) << notifier.log.join(u'\n').toStdString();
    EXPECT_TRUE(lineAfter(line).startsWith(kSlowCause)) << lineAfter(line).toStdString();
    EXPECT_EQ(downloads(slow), 1);
    EXPECT_EQ(stored(), 2);

    // A line gone slow is remembered: the file is tried again at the next cycle, after every
    // other file, then after a wait that grows as for a refused file.
    receive(b);
    EXPECT_EQ(downloads(slow), 2);
    receive(b);
    EXPECT_EQ(downloads(slow), 2);
    clock.advance(RefusedFiles::kFirstWaitSeconds);
    receive(b);
    EXPECT_EQ(downloads(slow), 3);
    EXPECT_EQ(logCount(line), 3);
    EXPECT_EQ(stored(), 2);
}

TEST_F(SlowServerTest, SlowFilesCostACycleOneTransferAtMostAfterEveryOtherFile)
{
    // Three files that trickle at 4 bytes a second, listed before the real packages.
    QStringList slow;
    for (int i = 1; i <= 3; ++i) {
        slow.append(QStringLiteral("E0001R0034T0101N%1.plw").arg(i, 12, 10, QChar(u'0')));
        junk(slow.last(), 64 * 1024, i);
    }
    server->trickle(QStringLiteral("RETR"), QStringLiteral("E0001R0034T0101N\\d{12}\\.plw"), 4);
    Deliveries docs("0012", "0034", kContribuinte34, QString::fromLatin1(Chave));
    docs.add(a.db, 2);
    send(a);
    // Each is tried when it comes, in its place in the listing.
    receive(b);
    for (const QString &name : slow)
        EXPECT_EQ(downloads(name), 1) << name.toStdString();
    EXPECT_TRUE(docs.check(a.db, b.db).allDelivered());

    // Then at most one a cycle, after the cycle's documents.
    for (int cycle = 0; cycle < 2; ++cycle) {
        docs.add(a.db, 2);
        send(a);
        const qsizetype before = server->logText().size();
        receive(b);
        const QStringList fetched = retrieved(server->logText().mid(before));
        const Deliveries::Check check = docs.check(a.db, b.db);
        EXPECT_TRUE(check.allDelivered()) << check.problems.join(u'\n').toStdString();
        ASSERT_EQ(fetched.size(), 3) << fetched.join(u' ').toStdString();
        EXPECT_TRUE(slow.contains(fetched.last())) << fetched.join(u' ').toStdString();
        EXPECT_FALSE(slow.contains(fetched.first()));
    }
}

// A listing that drips is cut short by its bound: the cycle says so, connects again and takes
// the names read, which are files on the server; a name it did not show is not taken for gone.
TEST_F(SlowServerTest, AListingCutShortIsAFailureThatForgetsNothingAndTakesTheNamesRead)
{
    for (int i = 1; i <= 3; ++i)
        junk(junkName(i), 100 + i, i);
    receive(b);
    Deliveries docs("0012", "0034", kContribuinte34, QString::fromLatin1(Chave));
    docs.add(a.db, 2);
    send(a);
    server->trickle(QStringLiteral("MLSD"), QStringLiteral(".*"), 40);
    QStringList read;
    b.engine.setFileListHandler([&read](const QList<RemoteFile> &list) {
        if (!list.isEmpty())
            read.append(list.last().FileName);
    });
    const qsizetype loginsBefore = server->logText().count(QStringLiteral("<- USER "));
    receive(b);
    b.engine.setFileListHandler({});
    const QString cut = QStringLiteral("A Lista de Ficheiros da Pasta ") + pasta
        + QStringLiteral(" no Site de FTP Foi Interrompida: Recebem-se os Ficheiros Já Listados!");
    ASSERT_EQ(logCount(cut), 1) << notifier.log.join(u'\n').toStdString();
    // The session's cause in Portuguese on the next line, and a failure in the state record.
    EXPECT_FALSE(lineAfter(cut).isEmpty());
    EXPECT_EQ(b.db.scalar("select Erro_Comunicacao from Actividade").toInt(), 1);
    // Connected again for the names read: each document among them is stored, no other is.
    EXPECT_EQ(server->logText().count(QStringLiteral("<- USER ")), loginsBefore + 2);
    EXPECT_EQ(stored(), read.filter(QStringLiteral("E0012")).size())
        << read.join(u' ').toStdString();
    // What was refused before is still remembered, shown or not.
    RefusedFiles memory;
    memory.useFile(QDir(b.db.folder()).filePath(QStringLiteral("Dravik.refused")));
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(memory.contains(junkName(i))) << i;

    server->trickle(QStringLiteral("MLSD"), QStringLiteral(".*"), 0);
    receive(b);
    const Deliveries::Check check = docs.check(a.db, b.db);
    EXPECT_TRUE(check.allDelivered()) << check.problems.join(u'\n').toStdString();
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(downloads(junkName(i)), 1) << i;
}

TEST_F(SlowServerTest, AnUploadThatTricklesEndsAndItsRowWaits)
{
    Deliveries docs("0012", "0034", kContribuinte34, QString::fromLatin1(Chave));
    docs.add(a.db, 1);
    server->trickle(QStringLiteral("STOR"), QStringLiteral("x_.*"), 4);
    send(a);
    EXPECT_EQ(docs.check(a.db, b.db).unsent, 1);
    const auto line =
        std::find_if(notifier.log.cbegin(), notifier.log.cend(), [](const QString &l) {
            return l.startsWith(QStringLiteral("Não Foi Possível Enviar o Ficheiro :"));
        });
    ASSERT_NE(line, notifier.log.cend()) << notifier.log.join(u'\n').toStdString();
    ASSERT_NE(line + 1, notifier.log.cend());
    EXPECT_TRUE(line[1].startsWith(kSlowCause)) << line[1].toStdString();

    server->trickle(QStringLiteral("STOR"), QStringLiteral("x_.*"), 0);
    send(a);
    receive(b);
    const Deliveries::Check check = docs.check(a.db, b.db);
    EXPECT_TRUE(check.allDelivered()) << check.problems.join(u'\n').toStdString();
}

} // namespace
