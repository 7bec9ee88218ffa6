// The cycles' failure lines say when a folder they write in has no room left: a database write
// that failed for want of room reports no more than the driver's "disk I/O error" or "disk is
// full".
#include "client/core/CycleText.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "support/TestChild.h"
#include "support/TestDoubles.h"
#include "support/process/SmallFileSystem.h"

#include "runtime/RtError.h"
#include "runtime/Services.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

using namespace testing_support;
using namespace dravik;

namespace {

const char *const kFolderVariable = "DRAVIK_TEST_ROOM_FOLDER";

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

// The process that the next test starts on a small file system holding the site database:
// two rows that do not fit, then another a minute later; each log line on standard output.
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
    failToStore(connection);
    failToStore(connection);
    clock.advance(61);
    failToStore(connection);
    CycleText::SetWatchedFolders({});
    for (const QString &line : notifier.log)
        std::printf("LINE=%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

TEST(CycleTextTest, AFailureOnAFullDiskSaysSoAndNamesTheFolder)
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

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kFolderVariable, site.path());
    child.setProcessEnvironment(env);
    QString why;
    if (!SmallFileSystem::start(child, site.path(), 256, QString(),
                                QCoreApplication::applicationFilePath(),
                                childArguments("CycleTextChild.StoresOnAFullDisk"), &why))
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(child.waitForFinished(60000));
    QStringList lines;
    for (const QString &line : QString::fromUtf8(child.readAllStandardOutput()).split('\n')) {
        if (line.startsWith(QLatin1String("LINE=")))
            lines << line.mid(5);
    }
    const QString note = QStringLiteral("Não há espaço livre em \"%1\".").arg(site.path());
    // Each failure is the driver's line; the first says why on the next line, the second, at
    // once after it, does not say it again; a minute later it is said again.
    ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString()
                               << child.readAllStandardError().toStdString();
    for (const int failure : {0, 2, 3})
        EXPECT_FALSE(lines.at(failure).contains(site.path())) << lines.at(failure).toStdString();
    EXPECT_EQ(lines.at(1), note);
    EXPECT_EQ(lines.at(4), note);
}

// With room, a failure is its line alone.
TEST(CycleTextTest, AFailureWithRoomIsItsLineAlone)
{
    QTemporaryDir folder;
    if (QStorageInfo(folder.path()).bytesAvailable() < CycleText::kLowRoom)
        GTEST_SKIP() << "the temporary folder itself is short of room";
    RecordingNotifier notifier;
    rt::ScopedNotifier scopedNotifier(&notifier);
    CycleText::SetWatchedFolders({folder.path(), folder.path() + "/nao-existe"});
    CycleText::LogError(-2147217900, QStringLiteral("disk I/O error"));
    CycleText::SetWatchedFolders({});
    EXPECT_EQ(notifier.log, QStringList {QStringLiteral("-2147217900 - disk I/O error")});
}

} // namespace
