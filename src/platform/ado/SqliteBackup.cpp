/*
 * Copies one SQLite file into another with SQLite's backup API. openFile opens each file with a
 * busy timeout; copy creates a missing target through QtSqlBackend, then steps the backup until it
 * is done, pausing while a file is locked. DatabaseHandle closes each connection on every exit,
 * and each failure raises rt::Error naming the file.
 */
#include "SqliteBackup.h"

#include "AdoTypes.h"
#include "QtSqlBackend.h"

#include <QFile>
#include <memory>
#include <sqlite3.h>

namespace ado {

namespace {

struct CloseDatabase
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, CloseDatabase>;

// Busy handlers wait this long for another connection's write lock.
constexpr int kBusyMilliseconds = 30000;

DatabaseHandle openFile(const QString &file, int flags)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, flags, nullptr);
    // The handle is taken before rc is checked because sqlite3_open_v2 may hand back a connection
    // even when it fails; that connection then supplies the message and is closed by the throw.
    DatabaseHandle db(raw);
    if (rc != SQLITE_OK) {
        const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db.get()))
                                : QString::fromUtf8(sqlite3_errstr(rc));
        throw rt::Error(ErrCommandFailed, QStringLiteral("%1: %2").arg(file, text));
    }
    sqlite3_busy_timeout(db.get(), kBusyMilliseconds);
    return db;
}

} // namespace

void SqliteBackup::copy(const QString &fromFile, const QString &toFile)
{
    if (!QFile::exists(fromFile))
        throw rt::Error(ErrCommandFailed, QStringLiteral("%1: file not found").arg(fromFile));
    const DatabaseHandle source = openFile(fromFile, SQLITE_OPEN_READONLY);
    // A copy holds the site's documents: a new one is its owner's alone (SQLite gives its
    // journals the same mode); an existing one keeps the mode it was given.
    if (!QFile::exists(toFile))
        QtSqlBackend::createSqliteFile(toFile, ErrCommandFailed);
    const DatabaseHandle target = openFile(toFile, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup *backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
    if (!backup) {
        throw rt::Error(
            ErrCommandFailed,
            QStringLiteral("%1: %2").arg(toFile, QString::fromUtf8(sqlite3_errmsg(target.get()))));
    }
    constexpr int kPause = 50;
    int waited = 0;
    int rc = SQLITE_OK;
    do {
        // A step of -1 copies all remaining pages at once; BUSY or LOCKED is retried every 50 ms
        // until 30000 ms have passed, after which rc keeps the error and ends the loop.
        rc = sqlite3_backup_step(backup, -1);
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited < kBusyMilliseconds) {
            sqlite3_sleep(kPause);
            waited += kPause;
            rc = SQLITE_OK;
        }
    } while (rc == SQLITE_OK);
    // finish runs on every outcome, so the backup object is released before any throw.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        throw rt::Error(
            ErrCommandFailed,
            QStringLiteral("%1: %2").arg(toFile, QString::fromUtf8(sqlite3_errstr(rc))));
    }
}

} // namespace ado
