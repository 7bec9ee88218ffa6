// Backup and restore: the dump device on the server, SQLite's online backup on the
// embedded database.
#include "AdministrationFixture.h"
#include "platform/ado/Recordset.h"
#include "support/files/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace database;

using namespace util;

using testing_support::ScriptedDatabase;

namespace {

// Scripts a server where sp_helpfile lists the Parlow files and no BackParlow device exists yet,
// so a backup has to register the device.
class Backup : public Administration
{
protected:
    void SetUp() override
    {
        Administration::SetUp();
        // The data file's path ends in blanks, and the expected device path
        // "...\\MSSQL\\backup\\BackParlow.dat" shows that none of them reach the device.
        db->on("sp_helpfile",
               ScriptedDatabase::rows(
                   {"name", "fileid", "filename"},
                   {{"Parlow_Log", rt::Variant(2),
                     "C:\\Program Files\\Microsoft SQL Server\\MSSQL\\Data\\Parlow_Log.LDF"},
                    {"Parlow_Data", rt::Variant(1),
                     "C:\\Program Files\\Microsoft SQL Server\\MSSQL\\Data\\Parlow_Data.MDF   "}}));
        // An empty answer means no device is registered under that name.
        db->on("select * from sysdevices where name=N'BackParlow'",
               ScriptedDatabase::empty({"name", "phyname"}));
    }
};

// Runs against an embedded SQLite database under a temporary AppPath: "sqlite:data" places Parlow
// there, with table T holding 1 and 2, and backups go to data/backup.
class EmbeddedBackup : public Administration
{
protected:
    void SetUp() override
    {
        Administration::SetUp();
        globals().AppPath = dir.path();
        globals().SqlServer = "sqlite:data";
        // If creation fails, the assertion ends the test before any backup runs.
        ASSERT_TRUE(sql.CreateDatabase(
            "Parlow", QString("create table T (x integer);\ninsert into T values (1), (2)")));
    }
    // Each call opens a new connection, so the block a test opens it in decides when it closes.
    std::unique_ptr<ado::Connection> open()
    {
        auto c = std::make_unique<ado::Connection>();
        EXPECT_TRUE(sql.CreateDBConnection(*c, "sqlite:data", "Parlow", "", "", 5));
        return c;
    }
    // Returns the table names and T's values joined by "|", for example "T|1,2", read through a
    // connection of its own.
    QString content()
    {
        auto c = open();
        auto rs = c->Execute("select group_concat(name) as n from sqlite_master where "
                             "type='table'");
        QString tables = rs->Fields("n").Value().toString();
        auto rows = c->Execute("select group_concat(x) as n from T");
        return tables + "|" + rows->Fields("n").Value().toString();
    }
    QTemporaryDir dir;
};

} // namespace

TEST(BackupFolder, IsTheParentOfTheDataFilesFolder)
{
    // Traced: "C:\\Program Files\\MSSQL\\Data\\Parlow.mdf" loses its file name and last folder and
    // gains "backup\\". "C:\\Parlow.mdf" gives "C:\\backup\\". A path with no separator, or an
    // empty one, gives no folder.
    const QList<std::pair<QString, QString>> cases = {
        {"C:\\Program Files\\MSSQL\\Data\\Parlow.mdf", "C:\\Program Files\\MSSQL\\backup\\"},
        {"C:\\Parlow.mdf", "C:\\backup\\"},
        {"\\\\srv\\dados\\Parlow.mdf", "\\\\srv\\backup\\"},
        {"Parlow.mdf", ""},
        {"", ""},
        // A server on Linux writes its paths with "/".
        {"/var/opt/mssql/data/Parlow.mdf", "/var/opt/mssql/backup/"},
    };
    // The path streamed after the check names the case that failed.
    for (const auto &[path, folder] : cases)
        EXPECT_EQ(CSql::BackupFolderOf(path), folder) << path.toStdString();
}

TEST_F(Backup, BackupRegistersTheDeviceBesideTheDataFolderOnce)
{
    // The second time the device is there.
    db->on("select * from sysdevices where name=N'BackParlow'",
           ScriptedDatabase::rows({"name", "phyname"}, {{"BackParlow", "D:\\old\\x.dat"}}));
    // An empty result means the backup succeeded.
    EXPECT_TRUE(sql.BackUpDatabase("scripted:admin", "Parlow", "sa", "pw").isEmpty());
    // The first call still gets the empty sysdevices answer and adds the device. The log shows
    // Parlow is closed before master is opened for the device and the backup.
    EXPECT_EQ(
        db->log(),
        QStringList({"<open Parlow>", "use Parlow", "sp_helpfile", "<close>", "<open master>",
                     "select * from sysdevices where name=N'BackParlow'",
                     "exec sp_addumpdevice 'disk',N'BackParlow',N'C:\\Program Files\\Microsoft "
                     "SQL Server\\MSSQL\\backup\\BackParlow.dat'",
                     "backup database Parlow to BackParlow WITH INIT", "<close>"}));
    // The pointer goes to Hourglass once and comes back to Default at the end.
    EXPECT_EQ(pointers,
              QList<BusyPointer::Pointer>(
                  {BusyPointer::Pointer::Hourglass, BusyPointer::Pointer::Default}));
    EXPECT_TRUE(notifier.boxes.isEmpty());

    // A device already there is reused with its file; blanks around the name are dropped
    // in the statements as in the device, since a bracket would keep them.
    db->clearRecorded();
    EXPECT_TRUE(sql.BackUpDatabase("scripted:admin", " Parlow ", "sa", "pw").isEmpty());
    // No sp_addumpdevice is sent, so the registered device and its file D:\old\x.dat are kept, and
    // " Parlow " is sent as Parlow.
    EXPECT_EQ(sent(),
              QStringList({"use Parlow", "sp_helpfile",
                           "select * from sysdevices where name=N'BackParlow'",
                           "backup database Parlow to BackParlow WITH INIT"}));
}

TEST_F(Backup, FailuresAreShownAndTheResultStaysEmpty)
{
    // Only the backup statement is refused, so the device is still registered before it.
    db->on("backup database Parlow to BackParlow WITH INIT",
           rejected("Cannot open backup device 'BackParlow'."));
    EXPECT_TRUE(sql.BackUpDatabase("scripted:admin", "Parlow", "sa", "pw").isEmpty());
    EXPECT_TRUE(sent().contains("exec sp_addumpdevice 'disk',N'BackParlow',N'C:\\Program "
                                "Files\\Microsoft SQL Server\\MSSQL\\backup\\BackParlow.dat'"));
    // A failure shows the error number, a carriage return and the server's text in one box.
    EXPECT_EQ(messages(), QStringList("-2147217900\rCannot open backup device 'BackParlow'."));
    // The pointer is set back to Default even when the backup fails.
    EXPECT_EQ(pointers.last(), BusyPointer::Pointer::Default);

    notifier.boxes.clear();
    // The connection now fails to open, and the box carries the login error instead.
    db->failOpen(ado::ErrLoginFailed, "Login failed for user 'sa'.");
    EXPECT_TRUE(sql.BackUpDatabase("scripted:admin", "Parlow", "sa", "bad").isEmpty());
    EXPECT_EQ(messages(), QStringList("-2147217843\rLogin failed for user 'sa'."));
}

TEST_F(Backup, RestoreReplacesFromTheGivenFolderAndSaysSo)
{
    // The folder is put straight before BackParlow.dat, so the caller gives the trailing
    // separator. Only master is opened, and the leading blank in the name is dropped.
    sql.RestoreSQLDatabase("scripted:admin", " Parlow", "sa", "pw", "D:\\cópias\\");
    EXPECT_EQ(db->log(),
              QStringList({"<open master>",
                           "restore database Parlow from "
                           "Disk=N'D:\\cópias\\BackParlow.dat' WITH REPLACE",
                           "<close>"}));
    ASSERT_EQ(notifier.boxes.size(), 1);
    EXPECT_EQ(notifier.boxes[0].text, "Os Dados Foram Repostos!");
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::Information);

    db->clearRecorded();
    notifier.boxes.clear();
    // The pattern matches any restore statement, whatever folder it names.
    db->onPattern("^restore",
                  rejected("Exclusive access could not be obtained because the "
                           "database is in use."));
    // With no folder given, the restore names the file alone.
    sql.RestoreSQLDatabase("scripted:admin", "Parlow", "sa", "pw");
    EXPECT_EQ(sent(),
              QStringList("restore database Parlow from Disk=N'BackParlow.dat' WITH "
                          "REPLACE"));
    EXPECT_EQ(messages(),
              QStringList("-2147217900\rExclusive access could not be obtained "
                          "because the database is in use."));
    // Success shows an Information box and failure a Critical one.
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::Critical);
}

TEST_F(EmbeddedBackup, RoundTripRestoresTheContentAndIsRefusedWhileTheDatabaseIsOpen)
{
    const QString original = content();
    EXPECT_EQ(original, "T|1,2");
    EXPECT_TRUE(sql.BackUpDatabase("sqlite:data", "Parlow", "", "").isEmpty());
    EXPECT_TRUE(notifier.boxes.isEmpty());
    // "sqlite:data" puts the backup under AppPath/data/backup.
    const QString backup = dir.filePath("data/backup/BackParlow.dat");
    ASSERT_TRUE(QFile::exists(backup));
    {
        // The block closes the connection, so content() reads the changes afterwards.
        auto c = open();
        c->Execute("delete from T where x = 1");
        c->Execute("create table Novo (y integer)");
    }
    const QString changed = content();
    EXPECT_EQ(changed, "T,Novo|2");
    {
        // While this connection holds the database open, the restore is refused, and the content
        // stays as it was changed.
        auto held = open();
        sql.RestoreSQLDatabase("sqlite:data", "Parlow", "", "");
        EXPECT_EQ(messages(),
                  QStringList("-2147217900\rExclusive access could not be obtained "
                              "because the database \"Parlow\" is in use."));
    }
    EXPECT_EQ(content(), changed);
    notifier.boxes.clear();
    // Once the held connection has closed, the same restore brings back the backed-up content.
    sql.RestoreSQLDatabase("sqlite:data", "Parlow", "", "");
    EXPECT_EQ(messages(), QStringList("Os Dados Foram Repostos!"));
    EXPECT_EQ(content(), original);

    // A later backup replaces the earlier one; a folder of the caller's is read as given.
    {
        auto c = open();
        c->Execute("insert into T values (3)");
    }
    // The name is trimmed, so this backup overwrites BackParlow.dat, and the copy made from it
    // carries the value 3.
    EXPECT_TRUE(sql.BackUpDatabase("sqlite:data", " Parlow ", "", "").isEmpty());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("elsewhere")));
    ASSERT_TRUE(QFile::copy(backup, dir.filePath("elsewhere/BackParlow.dat")));
    {
        auto c = open();
        c->Execute("delete from T");
    }
    notifier.boxes.clear();
    // Getting "1,2,3" back shows the restore read the copy in "elsewhere" and not the default
    // folder.
    sql.RestoreSQLDatabase("sqlite:data", "Parlow", "", "", dir.filePath("elsewhere") + "/");
    EXPECT_EQ(messages(), QStringList("Os Dados Foram Repostos!"));
    EXPECT_EQ(content(), "T|1,2,3");
}

TEST_F(EmbeddedBackup, MissingDatabasesAndBackupsAreReported)
{
    // A database that does not exist gives a box naming it and writes no BackNada.dat.
    EXPECT_TRUE(sql.BackUpDatabase("sqlite:data", "Nada", "", "").isEmpty());
    // A missing folder gives a box naming the file, and the database is left unchanged.
    sql.RestoreSQLDatabase("sqlite:data", "Parlow", "", "", dir.filePath("nowhere") + "/");
    ASSERT_EQ(notifier.boxes.size(), 2);
    EXPECT_TRUE(notifier.boxes[0].text.contains("Nada"));
    EXPECT_TRUE(notifier.boxes[1].text.contains("BackParlow.dat"));
    EXPECT_FALSE(QFile::exists(dir.filePath("data/backup/BackNada.dat")));
    EXPECT_EQ(content(), "T|1,2");
}
