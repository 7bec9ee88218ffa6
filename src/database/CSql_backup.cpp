// Backup and restore: through a dump device on the server; with SQLite's online backup
// on the embedded database.
#include "CSql.h"

#include "EmbeddedDatabases.h"
#include "SqlQuote.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/QtSqlBackend.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/SqliteBackup.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "util/BusyPointer.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

#include <QDir>
#include <QFileInfo>

namespace database {

using namespace util;

namespace {

// Built once on first use and shared by both restore paths, which show it in an information box
// after the restore step returns without an error.
const QString &restoredMessage()
{
    static const QString kText = QStringLiteral("Os Dados Foram Repostos!");
    return kText;
}

} // namespace

QString CSql::BackupFolderOf(const QString &dataFilePath)
{
    // The parent of the data file's folder. Servers on Windows write "\", servers on
    // Linux "/"; each separator found keeps its own kind.
    QString folder;
    int found = 0;
    for (qsizetype i = dataFilePath.size() - 2; i >= 0 && found < 2; --i) {
        const QChar c = dataFilePath.at(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char('/')) {
            folder = dataFilePath.left(i) + c + QStringLiteral("backup") + c;
            ++found;
        }
    }
    return folder;
}

// On the server the data file is found from the database itself, then the dump device is created
// or reused from master and the backup written into it; the embedded case is handed off whole.
// Every rt::Error is reported here and the result is always an empty variant, so callers learn
// nothing of success from it.
rt::Variant CSql::BackUpDatabase(const QString &strServer, const QString &strDatabase,
                                 const QString &strUid, const QString &strPwd) const
{
    if (EmbeddedDatabases::isEmbedded(strServer)) {
        BackUpOnEmbedded(strServer, strDatabase);
        return {};
    }
    try {
        ado::Connection conn;
        OpenOrRaise(conn, strServer, strDatabase, strUid, strPwd, 0);
        const BusyPointer busy;
        // Device name and file name follow the pattern Back<trimmed name>.dat that
        // RestoreSQLDatabase rebuilds under its path, so both must change together; a database "
        // Loja " uses device BackLoja.
        const QString device = QStringLiteral("Back") + rt::trim(strDatabase);
        conn.Execute(QStringLiteral("use ") + SqlQuote::database(strDatabase));
        QString dataFile;
        // sp_helpfile lists the current database's files, which is why the use statement must run
        // first; the first file name ending in mdf, in any case and ignoring surrounding spaces,
        // is taken as the data file. If none matches, dataFile stays empty and so does the folder.
        std::unique_ptr<ado::Recordset> files = conn.Execute(QStringLiteral("sp_helpfile"));
        while (!files->Eof()) {
            const QString name = fieldText(*files, QStringLiteral("filename"));
            if (rt::trim(name).toLower().endsWith(QLatin1String("mdf"))) {
                dataFile = name;
                break;
            }
            files->MoveNext();
        }
        const QString folder = BackupFolderOf(dataFile);
        // The database's own connection is closed before the master connection opens; dump devices
        // and the backup are handled from master.
        conn.Close();

        ado::Connection master;
        OpenOrRaise(master, strServer, QStringLiteral("master"), strUid, strPwd, 0);
        const QString file = folder + device + QStringLiteral(".dat");
        std::unique_ptr<ado::Recordset> devices = master.Execute(
            QStringLiteral("select * from sysdevices where name=") + SqlQuote::text(device));
        // A device already there is reused with the file it points to.
        if (globalEDiv().IsVazio(devices.get())) {
            master.Execute(QStringLiteral("exec sp_addumpdevice 'disk',") + SqlQuote::text(device)
                           + QLatin1Char(',') + SqlQuote::text(file));
        }
        // The lookup's recordset is closed before the next statement runs on the same connection.
        if (devices->State() == ado::adStateOpen)
            devices->Close();
        // WITH INIT overwrites the device's earlier backup sets, so the file holds only this
        // backup.
        master.Execute(QStringLiteral("backup database ") + SqlQuote::database(strDatabase)
                       + QStringLiteral(" to ") + SqlQuote::name(device)
                       + QStringLiteral(" WITH INIT"));
        master.Close();
    } catch (const rt::Error &e) {
        ReportError(e);
    }
    return {};
}

// The database file must already exist; a missing one raises an error worded like the server's
// login failure, which the catch below reports like any other.
void CSql::BackUpOnEmbedded(const QString &strServer, const QString &strDatabase) const
{
    try {
        const BusyPointer busy;
        const QString file = EmbeddedDatabases::existingFileOf(strServer, rt::trim(strDatabase));
        if (file.isEmpty()) {
            throw rt::Error(ado::ErrUnspecified,
                            QStringLiteral("Cannot open database \"%1\" requested by the login. "
                                           "The login failed.")
                                .arg(strDatabase));
        }
        const QString backup = EmbeddedDatabases::backupFileOf(strServer, strDatabase);
        QDir().mkpath(QFileInfo(backup).absolutePath());
        // Replaces the earlier backup in one transaction: a failure leaves it as it was.
        ado::SqliteBackup::copy(file, backup);
    } catch (const rt::Error &e) {
        ReportError(e);
    }
}

void CSql::RestoreSQLDatabase(const QString &strServer, const QString &strDatabase,
                              const QString &strUid, const QString &strPwd,
                              const QString &strPath) const
{
    if (EmbeddedDatabases::isEmbedded(strServer)) {
        RestoreOnEmbedded(strServer, strDatabase, strPath);
        return;
    }
    try {
        ado::Connection conn;
        OpenOrRaise(conn, strServer, QStringLiteral("master"), strUid, strPwd, 0);
        const QString source = QStringLiteral("Disk=")
            + SqlQuote::text(strPath + QStringLiteral("Back") + rt::trim(strDatabase)
                             + QStringLiteral(".dat"));
        {
            // The busy pointer's scope ends before the message box, so the pointer is back to
            // normal while the message waits.
            const BusyPointer busy;
            conn.Execute(QStringLiteral("restore database ") + SqlQuote::database(strDatabase)
                         + QStringLiteral(" from ") + source + QStringLiteral(" WITH REPLACE"));
            conn.Close();
        }
        rt::messageBox(restoredMessage(), rt::mb::Information);
    } catch (const rt::Error &e) {
        ReportError(e);
    }
}

// When no file exists yet for the name, the target is the path fileOf gives, so a restore can also
// bring back a database that was deleted; the backup must exist and the target must not be open in
// this program.
void CSql::RestoreOnEmbedded(const QString &strServer, const QString &strDatabase,
                             const QString &strPath) const
{
    try {
        const QString name = rt::trim(strDatabase);
        const QString backup = EmbeddedDatabases::backupFileOf(strServer, strDatabase, strPath);
        const QString existing = EmbeddedDatabases::existingFileOf(strServer, name);
        const QString file =
            existing.isEmpty() ? EmbeddedDatabases::fileOf(strServer, name) : existing;
        if (!QFileInfo(backup).isFile()) {
            throw rt::Error(ado::ErrCommandFailed,
                            QStringLiteral("Cannot open backup device '%1'. The file does not "
                                           "exist.")
                                .arg(backup));
        }
        // Other connections of this program would go on with pages the restore replaced.
        if (ado::QtSqlBackend::isSqliteFileOpen(file)) {
            throw rt::Error(ado::ErrCommandFailed,
                            QStringLiteral("Exclusive access could not be obtained because the "
                                           "database \"%1\" is in use.")
                                .arg(strDatabase));
        }
        {
            const BusyPointer busy;
            ado::SqliteBackup::copy(backup, file);
        }
        rt::messageBox(restoredMessage(), rt::mb::Information);
    } catch (const rt::Error &e) {
        ReportError(e);
    }
}

} // namespace database
