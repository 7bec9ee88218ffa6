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
