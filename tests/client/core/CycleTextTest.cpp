// The cycles' failure lines say when a folder they write in has no room left: a write that failed
// for want of room may report no more than that it failed. Only an error of room is called a
// full disk.
#include "client/core/CycleText.h"
#include "ChildLines.h"
#include "client/core/CycleRunner.h"
#include "client/core/SchedulerFlags.h"
#include "client/core/TransferCycle.h"
#include "client/transfer/TransferPackage.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "support/TestChild.h"
#include "support/TestDoubles.h"
#include "support/dialup/FakeDialer.h"
#include "support/process/SmallFileSystem.h"
#include "support/zip/RawZip.h"

#include "runtime/RtError.h"
#include "runtime/Services.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

using namespace testing_support;
using namespace dravik;

namespace {

const char *const kFolderVariable = "DRAVIK_TEST_ROOM_FOLDER";
const QString kPackage = QStringLiteral("E0012R0034T0101N000000000042.plw");

// One failed write into the site database, logged as the cycles log it.
void failToStore(ado::Connection &connection)
{
    try {
        connection.Execute(QStringLiteral("insert into Documentos values (randomblob(4000000))"));
        ADD_FAILURE() << "four megabytes went into a small file system";
    } catch (const rt::Error &e) {
        CycleText::LogError(e);
    }
}

// A package unpacked where there is no room for its files, logged as the cycles log it.
void failToUnpack(const QString &folder)
{
    try {
        TransferPackage package(kPackage, folder);
        package.Unpack();
        ADD_FAILURE() << "a package's files went into a small file system";
    } catch (const rt::Error &e) {
        CycleText::LogError(e);
    }
}

// A cycle whose sending fails as the step says.
class FailingCycle final : public TransferCycle
{
public:
    explicit FailingCycle(std::function<void()> send)
        : m_send(std::move(send))
    {
    }
    void SendFiles(CycleContext &) override { m_send(); }
    void ReceiveFiles(CycleContext &) override { }
    void CloseFtpSession() override { }
    bool PendingFilesExist(CycleContext &) override { return false; }

private:
    std::function<void()> m_send;
};

// The process that the next test starts on a small file system holding the site database and a
// package, running two cycles through the cycle frame: in the first a row that does not fit, a
// package that does not, another row a minute later; in the second one more row. Each log line
// but the cycles' start and end on standard output.
TEST_CHILD(CycleTextChild, StoresOnAFullDisk)
{
    const QString folder = qEnvironmentVariable(kFolderVariable);
    ASSERT_FALSE(folder.isEmpty());
    RecordingNotifier notifier;
    rt::ScopedNotifier scopedNotifier(&notifier);
    FixedClock clock;
    rt::ScopedClock scopedClock(&clock);
    CycleText::SetWatchedFolders({folder});

    ado::Connection connection;
    connection.setProgramFolder(folder);
    connection.Open(QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;"
                                   "Initial Catalog=Parlow;Data Source=sqlite:"));
    FakeDialer dialer;
    const SchedulerFlags flags;
    FailingCycle first([&] {
        failToStore(connection);
        failToUnpack(folder);
        clock.advance(61);
        failToStore(connection);
    });
    CycleRunner(first, dialer, flags).run(CyclePlan());
    FailingCycle second([&] { failToStore(connection); });
    CycleRunner(second, dialer, flags).run(CyclePlan());
    CycleText::SetWatchedFolders({});
    QStringList lines;
    for (const QString &line : notifier.log) {
        if (!line.startsWith(QLatin1String("Processo ")))
            lines << line;
    }
    printChildLines(lines);
}

TEST(CycleTextTest, AFailureOnAFullDiskSaysSoAndNamesTheFolderOnceACycle)
{
    QTemporaryDir site;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "cheia");
        db.setDatabaseName(site.filePath(QStringLiteral("Parlow.sqlite")));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("create table Documentos (Dados blob)")));
        db.close();
    }
    QSqlDatabase::removeDatabase("cheia");
    // Bytes that do not compress: unpacked, they need as much room again.
    QByteArray attachment(640 * 1024, Qt::Uninitialized);
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(attachment.data()),
                                   attachment.size() / 4);
    ASSERT_TRUE(writeRawZip(site.filePath(kPackage), {{"anexo.pdf", attachment}}));

    QProcess child;
    QString why;
    if (!startOnSmallFileSystem(child, "CycleTextChild.StoresOnAFullDisk", kFolderVariable,
                                site.path(), 256, &why))
        GTEST_SKIP() << why.toStdString();
    const QStringList lines = childLines(child);
    const QString full = QStringLiteral("Não há espaço em disco neste computador");
    const QString note = QStringLiteral("Não há espaço livre em \"%1\".").arg(site.path());
    // Each failure is the system's line and its cause; the first of each cycle names the
    // folder, the later ones of that cycle do not, however much later they come.
    ASSERT_EQ(lines.size(), 10) << lines.join('\n').toStdString()
                                << child.readAllStandardError().toStdString();
    for (const int failure : {0, 5, 7})
        EXPECT_TRUE(lines.at(failure).startsWith("-2147")) << lines.at(failure).toStdString();
    EXPECT_TRUE(lines.at(3).startsWith("57 - Zip - Não foi possível escrever "))
        << lines.at(3).toStdString();
    // The package's write carries the system's reason, so it too is told as a full disk.
    EXPECT_TRUE(lines.at(3).endsWith(": No space left on device")) << lines.at(3).toStdString();
    for (const int cause : {1, 4, 6, 8})
        EXPECT_EQ(lines.at(cause), full);
    EXPECT_EQ(lines.at(2), note);
    EXPECT_EQ(lines.at(9), note);
}

// With room, a failure names no folder, and a bare I/O error is no full disk.
TEST(CycleTextTest, AFailureWithRoomNamesNoFolder)
{
    QTemporaryDir folder;
    if (QStorageInfo(folder.path()).bytesAvailable() < CycleText::kLowRoom)
        GTEST_SKIP() << "the temporary folder itself is short of room";
    RecordingNotifier notifier;
    rt::ScopedNotifier scopedNotifier(&notifier);
    CycleText::SetWatchedFolders({folder.path(), folder.path() + "/nao-existe"});
    CycleText::BeginCycle();
    CycleText::LogError(-2147217900, QStringLiteral("disk I/O error"));
    CycleText::LogFailure(QStringLiteral("Não Foi Possível Receber o Ficheiro X"));
    CycleText::SetWatchedFolders({});
    EXPECT_EQ(notifier.log,
              (QStringList {QStringLiteral("-2147217900 - disk I/O error"),
                            QStringLiteral("Erro de leitura ou escrita no disco da base de dados"),
                            QStringLiteral("Não Foi Possível Receber o Ficheiro X")}));
}

} // namespace
