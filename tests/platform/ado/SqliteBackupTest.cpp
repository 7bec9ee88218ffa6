// SQLite's online backup, which database files this program holds open, and the modes of the
// files beside a database.
#include "platform/ado/SqliteBackup.h"
#include "SqliteFixture.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/QtSqlBackend.h"
#include "platform/ado/Recordset.h"

#include "support/TestChild.h"
#include "support/files/TestFiles.h"
#include "support/process/UnprivilegedChild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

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

namespace {

using testing_support::UnprivilegedChild;

// A database in the child's folder, opened through the stand-in.
void openIn(ado::Connection &c, const QString &file)
{
    c.setProgramFolder(QFileInfo(file).absolutePath());
    c.Open("Provider=SQLOLEDB.1;User ID=sa;Initial Catalog=" + QFileInfo(file).completeBaseName()
               + ";Data Source=sqlite:",
           QString(), "secret");
}

// A new database with a table T, in write-ahead mode as the program keeps it.
void makeDatabase(const QString &file)
{
    ado::QtSqlBackend::createSqliteFile(file, ado::ErrCommandFailed);
    ado::Connection c;
    openIn(c, file);
    c.Execute("create table T (x text)");
}

// What a write into T raises; empty when it is written.
QString writeError(const QString &file)
{
    try {
        ado::Connection c;
        openIn(c, file);
        c.Execute("insert into T values ('x')");
        return {};
    } catch (const rt::Error &e) {
        return e.description();
    }
}

void setMode(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

QString childFile(const QString &name)
{
    return QDir(qEnvironmentVariable("DRAVIK_CHILD_FOLDER")).filePath(name);
}

// Run as a user that permissions bind: a database whose file could only be read for a while.
TEST_CHILD(SqliteModesChild, ReadOnlyOnce)
{
    const QString file = childFile("site.sqlite");
    makeDatabase(file);
    setMode(file, 0400);
    {
        ado::Connection c;
        openIn(c, file);
        c.Execute("select count(*) from T");
    }
    // SQLite made the two with the file's mode, and could not remove them.
    for (const char *suffix : {"-wal", "-shm"})
        ASSERT_EQ(testing_support::fileMode(file + suffix), 0400) << suffix;

    setMode(file, 0600);
    ado::Connection c;
    openIn(c, file);
    EXPECT_NO_THROW(c.Execute("insert into T values ('x')"));
    for (const char *suffix : {"-wal", "-shm"})
        EXPECT_EQ(testing_support::fileMode(file + suffix), 0600) << suffix;
}

// Run as that user: files it cannot mend itself are named, with the command that mends them.
TEST_CHILD(SqliteModesChild, NamesWhatItCannotWrite)
{
    const auto quoted = [](const QString &path) {
        return "'" + path + "'";
    };

    // Its own database file, read-only.
    const QString readOnly = childFile("readonly.sqlite");
    makeDatabase(readOnly);
    setMode(readOnly, 0400);
    QString error = writeError(readOnly);
    EXPECT_TRUE(error.startsWith("attempt to write a readonly database — ")) << error.toStdString();
    EXPECT_TRUE(error.contains("não pode ler e gravar " + quoted(readOnly))) << error.toStdString();
    EXPECT_TRUE(error.contains("chmod u+rw " + quoted(readOnly))) << error.toStdString();
    EXPECT_FALSE(error.contains("chown")) << error.toStdString();

    // The -wal and -shm another user left beside its database (prepared by the test).
    const QString theirs = childFile("theirs.sqlite");
    error = writeError(theirs);
    const QString companions = quoted(theirs + "-wal") + " " + quoted(theirs + "-shm");
    EXPECT_TRUE(error.contains("attempt to write a readonly database")) << error.toStdString();
    EXPECT_TRUE(error.contains("chown ")) << error.toStdString();
    EXPECT_TRUE(error.contains(companions + " && chmod u+rw " + companions)) << error.toStdString();
    for (const char *suffix : {"-wal", "-shm"})
        EXPECT_EQ(testing_support::fileMode(theirs + suffix), 0644) << suffix;

    // A folder in which it cannot make them.
    const QString closed = childFile("closed");
    ASSERT_TRUE(QDir().mkpath(closed));
    const QString inClosed = closed + "/site.sqlite";
    makeDatabase(inClosed);
    setMode(closed, 0555);
    error = writeError(inClosed);
    EXPECT_TRUE(error.contains("não pode criar ficheiros na pasta " + quoted(closed)))
        << error.toStdString();
    EXPECT_TRUE(error.contains("chmod u+rwx " + quoted(closed))) << error.toStdString();
    setMode(closed, 0755);
}

// A database made read-only for a while leaves its -wal and -shm read-only; once its file can
// be written again, opening it gives them the file's mode, and the site writes again.
TEST(SqliteFileModes, ADatabaseReadOnlyForAWhileIsWrittenAgainOnceItsFileIs)
{
    QString why;
    if (!UnprivilegedChild::possible(&why))
        GTEST_SKIP() << why.toStdString();
    UnprivilegedChild child;
    QString output;
    EXPECT_EQ(child.run("SqliteModesChild.ReadOnlyOnce", {}, &output), 0) << output.toStdString();
}

TEST(SqliteFileModes, WhatThisProgramCannotWriteIsNamedWithItsMend)
{
    QString why;
    if (!UnprivilegedChild::possible(&why))
        GTEST_SKIP() << why.toStdString();
    UnprivilegedChild child;
    // The child's database, with the -wal and -shm another user (root) left beside it.
    const QString theirs = QDir(child.folder()).filePath("theirs.sqlite");
    makeDatabase(theirs);
    ASSERT_TRUE(child.giveToChild(theirs));
    for (const char *suffix : {"-wal", "-shm"}) {
        testing_support::writeFile(theirs + suffix, QByteArray());
        setMode(theirs + suffix, 0644);
    }
    QString output;
    EXPECT_EQ(child.run("SqliteModesChild.NamesWhatItCannotWrite", {}, &output), 0)
        << output.toStdString();
}

} // namespace
