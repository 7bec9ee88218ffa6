// SQLite's online backup, and which database files this program holds open.
#include "platform/ado/SqliteBackup.h"
#include "SqliteFixture.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/QtSqlBackend.h"
#include "platform/ado/Recordset.h"

#include "support/files/TestFiles.h"

#include <QFile>

namespace {

class SqliteCopy : public SqliteFixture
{
protected:
    void SetUp() override
    {
        SqliteFixture::SetUp();
        prepare([](QSqlQuery &q) {
            ASSERT_TRUE(q.exec("create table T (x integer)"));
            ASSERT_TRUE(q.exec("insert into T values (1), (2)"));
        });
    }
    int rows(const QString &path)
    {
        int n = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "count");
            db.setDatabaseName(path);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            if (q.exec("select count(*) from T") && q.next())
                n = q.value(0).toInt();
        }
        QSqlDatabase::removeDatabase("count");
        return n;
    }
};

} // namespace

TEST_F(SqliteCopy, CopiesAWholeDatabaseWhileAConnectionUsesIt)
{
    ado::Connection c;
    open(c);
    c.BeginTrans();
    c.Execute("insert into T values (3)"); // not committed: not in the copy
    const QString copy = dir.filePath("copy.dat");
    ado::SqliteBackup::copy(file(), copy);
    EXPECT_EQ(rows(copy), 2);
    c.CommitTrans();
    // A copy over an earlier one replaces it.
    ado::SqliteBackup::copy(file(), copy);
    EXPECT_EQ(rows(copy), 3);
}

TEST_F(SqliteCopy, ANewCopyIsTheOwnersAloneAndAnOldOneKeepsItsMode)
{
    // A copy holds the site's documents, attachments included.
    const testing_support::ScopedUmask siteMask(022);
    const QString fresh = dir.filePath("fresh.dat");
    ado::SqliteBackup::copy(file(), fresh);
    EXPECT_EQ(testing_support::fileMode(fresh), 0600);

    const QString shared = dir.filePath("shared.dat");
    ado::SqliteBackup::copy(file(), shared);
    ASSERT_TRUE(
        QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ado::SqliteBackup::copy(file(), shared);
    EXPECT_EQ(testing_support::fileMode(shared), 0640);
    EXPECT_EQ(rows(shared), 2);
}

TEST_F(SqliteCopy, FailuresRaiseAndLeaveTheTargetAsItWas)
{
    const QString copy = dir.filePath("copy.dat");
    ado::SqliteBackup::copy(file(), copy);
    EXPECT_THROW(ado::SqliteBackup::copy(dir.filePath("none.sqlite"), copy), rt::Error);
    QFile garbage(dir.filePath("garbage.dat"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    EXPECT_THROW(ado::SqliteBackup::copy(garbage.fileName(), copy), rt::Error);
    EXPECT_EQ(rows(copy), 2);
    EXPECT_FALSE(QFile::exists(dir.filePath("none.sqlite")));
}

TEST_F(SqliteCopy, KnowsWhichFilesThisProgramHoldsOpen)
{
    EXPECT_FALSE(ado::QtSqlBackend::isSqliteFileOpen(file()));
    {
        ado::Connection first;
        ado::Connection second;
        open(first);
        open(second);
        EXPECT_TRUE(ado::QtSqlBackend::isSqliteFileOpen(file()));
        // The same file by another path.
        EXPECT_TRUE(ado::QtSqlBackend::isSqliteFileOpen(dir.path() + "/./site.sqlite"));
        first.Close();
        EXPECT_TRUE(ado::QtSqlBackend::isSqliteFileOpen(file()));
    }
    EXPECT_FALSE(ado::QtSqlBackend::isSqliteFileOpen(file()));
}

// A database file the program makes holds the site's documents: it and the -wal and -shm
// SQLite makes beside it are the owner's alone, whatever the mask (even one that takes the
// owner's own rights); a file or link already there is never taken over.
TEST_F(SqliteFixture, ANewDatabaseFileAndItsLogsAreTheOwnersAlone)
{
    int n = 0;
    for (const mode_t mask : {mode_t(022), mode_t(0), mode_t(0277)}) {
        const testing_support::ScopedUmask siteMask(mask);
        const QString name = QString("new%1").arg(++n);
        const QString path = dir.filePath(name + ".sqlite");
        ado::QtSqlBackend::createSqliteFile(path, ado::ErrCommandFailed);
        EXPECT_EQ(testing_support::fileMode(path), 0600) << mask;
        ado::Connection c;
        c.setProgramFolder(dir.path());
        c.Open("Provider=SQLOLEDB.1;User ID=sa;Initial Catalog=" + name + ";Data Source=sqlite:",
               QString(), "secret");
        c.Execute("create table T (x text)");
        c.BeginTrans();
        c.Execute("insert into T values ('anexo')");
        for (const char *suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(testing_support::fileMode(path + suffix), 0600) << mask << suffix;
        c.CommitTrans();
    }

    const QString taken = dir.filePath("taken.sqlite");
    testing_support::writeFile(taken, "theirs");
    ASSERT_TRUE(
        QFile::setPermissions(taken, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const QString link = dir.filePath("link.sqlite");
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere.sqlite"), link));
    for (const QString &path : {taken, link})
        EXPECT_THROW(ado::QtSqlBackend::createSqliteFile(path, ado::ErrCommandFailed), rt::Error)
            << path.toStdString();
    EXPECT_EQ(testing_support::readFile(taken), "theirs");
    EXPECT_EQ(testing_support::fileMode(taken), 0604);
    EXPECT_FALSE(QFile::exists(dir.filePath("elsewhere.sqlite")));
}
