// Databases: create with a script, delete, check; on the embedded database, files in the
// folder the server setting names.
#include "CSql.h"

#include "AdminConnection.h"
#include "EmbeddedDatabases.h"
#include "ScriptText.h"
#include "SqlQuote.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/QtSqlBackend.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/Transaction.h"
#include "runtime/ProgramName.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "util/BusyPointer.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace database {

using namespace util;

namespace {

// Removes a database file with the journal files SQLite may have left beside it, so that a
// later database of the same name never inherits them.
bool removeDatabaseFile(const QString &file)
{
    // Removal failures of the side files are ignored; the result tells only whether the main file
    // went.
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
    return QFile::remove(file);
}

} // namespace

// Reads the program's Database section for CompaniesDatabase; a missing setting, or one that is
// blank after trimming, falls back to the built-in default.
QString CSql::CompaniesDatabase()
{
    static const QString kDefault = QStringLiteral("zarovezadave");
    const QString configured =
        rt::trim(rt::settings().value(rt::programName(), QStringLiteral("Database"),
                                      QStringLiteral("CompaniesDatabase"), kDefault));
    return configured.isEmpty() ? kDefault : configured;
}

// The last three parameters are ignored. The script is split into batches before anything is
// created; then the database is created, selected, and each batch run on the admin connection.
// created marks the point after which a failure may need the new database dropped.
bool CSql::CreateDatabase(const QString &DBName, const std::optional<QString> &rtfScript,
                          const QString &Codigo, const QString &, std::int16_t, std::int16_t) const
{
    if (EmbeddedDatabases::isEmbedded(globals().SqlServer))
        return CreateDatabaseOnEmbedded(DBName, rtfScript);
    // Constructed outside the try so the catch can still use it to clean up.
    AdminConnection conn(*this);
    bool created = false;
    try {
        const BusyPointer busy;
        // Read first: a script that cannot be read creates nothing.
        const QList<ScriptText::Batch> batches =
            rtfScript ? ScriptText::batches(*rtfScript) : QList<ScriptText::Batch>();
        conn.Execute(QStringLiteral("Create Database ") + SqlQuote::database(DBName));
        created = true;
        if (rtfScript) {
            conn.Execute(QStringLiteral("Use ") + SqlQuote::database(DBName));
            ScriptText::runBatches(batches, [&conn](const QString &batch) { conn.Execute(batch); });
        }
        // A non-empty Codigo moves the connection to a fixed database before it is closed.
        if (!Codigo.isEmpty())
            conn.Execute(QStringLiteral("use PLWBackOffice"));
        conn.Close();
        return true;
    } catch (const rt::Error &e) {
        // The clean-up's own failures change nothing of the report. A database this call
        // did not create is never dropped; one whose script failed on a statement stays.
        try {
            // Switching to master first moves the connection out of DBName, since the server will
            // not drop a database a connection is using.
            conn.Execute(QStringLiteral("use master"));
        } catch (const rt::Error &) {
        }
        if (created && e.number() != ado::ErrCommandFailed) {
            try {
                conn.Execute(QStringLiteral("drop database ") + SqlQuote::database(DBName));
            } catch (const rt::Error &) {
            }
        }
        CloseQuietly(conn);
        ReportError(e);
        return false;
    }
}

// Mirrors CreateDatabase with a file: the script is parsed first, an existing file for the name
// refuses the call, then the folder and an empty file are made and the batches run through a
// connection that raises on any failure.
bool CSql::CreateDatabaseOnEmbedded(const QString &DBName,
                                    const std::optional<QString> &script) const
{
    const ProgramGlobals &g = globals();
    QString file;
    bool created = false;
    try {
        const BusyPointer busy;
        const QList<ScriptText::Batch> batches =
            script ? ScriptText::batches(*script) : QList<ScriptText::Batch>();
        file = EmbeddedDatabases::fileOf(g.SqlServer, DBName);
        // The refusal carries ErrCommandFailed and comes before created is set, so an existing
        // database file is never removed.
        if (!EmbeddedDatabases::existingFileOf(g.SqlServer, DBName).isEmpty()) {
            throw rt::Error(ado::ErrCommandFailed,
                            QStringLiteral("Database '%1' already exists. Choose a different "
                                           "database name.")
                                .arg(DBName));
        }
        QDir().mkpath(QFileInfo(file).absolutePath());
        // An empty file is an empty SQLite database.
        ado::QtSqlBackend::createSqliteFile(file, ado::ErrUnspecified);
        created = true;
        if (script) {
            // Scoped to this block, so the connection is destroyed during unwinding before the
            // catch decides whether the file may be removed.
            AdminConnection conn(*this, DBName, AdminConnection::OnFailure::Raise);
            ScriptText::runBatches(batches, [&conn](const QString &batch) { conn.Execute(batch); });
            conn.Close();
        }
        return true;
    } catch (const rt::Error &e) {
        // The file is removed only if this call made it, the error is not ErrCommandFailed, and no
        // connection of this program still has it open; a failed script statement thus leaves the
        // database in place.
        if (created && e.number() != ado::ErrCommandFailed
            && !ado::QtSqlBackend::isSqliteFileOpen(file))
            removeDatabaseFile(file);
        ReportError(e);
        return false;
    }
}

// Refused on the embedded database. The script runs in one transaction, committed whether RunSQL
// reports success or not; an rt::Error skips the commit and returns false. The connection is
// always closed quietly.
bool CSql::OLD_CreateStoredProcedures(const QString &DBName, const QString &rtfScript) const
{
    if (RefusedOnEmbedded(QStringLiteral("OLD_CreateStoredProcedures")))
        return false;
    AdminConnection conn(*this, DBName);
    const BusyPointer busy;
    bool ok = false;
    try {
        // What the script did is kept, as far as it went.
        ado::Transaction script(conn);
        ok = globalEDiv().RunSQL(conn, rtfScript);
        script.commit();
    } catch (const rt::Error &) {
        ok = false;
    }
    CloseQuietly(conn);
    return ok;
}

// On the server, the database is dropped from master and, for a non-empty Codigo, its row removed
// from the companies table. A failed connection is reported with ReportLastError. If the drop
// succeeds and the delete fails, false is returned with the database already gone.
bool CSql::DeleteDatabase(const QString &DBName, const QString &Codigo) const
{
    ProgramGlobals &g = globals();
    if (EmbeddedDatabases::isEmbedded(g.SqlServer))
        return DeleteDatabaseOnEmbedded(DBName, Codigo);
    ado::Connection conn;
    if (!CreateDBConnection(conn, g.SqlServer, QStringLiteral("master"), g.SqlLogin, g.SqlPassword,
                            30, &g.UltimoErroNumero, &g.UltimoErroTexto)) {
        ReportLastError();
        return false;
    }
    try {
        const BusyPointer busy;
        conn.Execute(QStringLiteral("use master"));
        conn.Execute(QStringLiteral("drop database ") + SqlQuote::database(DBName));
        if (!Codigo.isEmpty()) {
            // The companies database name is read from the settings each time.
            conn.Execute(QStringLiteral("use ") + SqlQuote::name(CompaniesDatabase()));
            conn.Execute(QStringLiteral("delete from empresas where codigo=")
                         + SqlQuote::text(Codigo));
        }
        conn.Close();
        return true;
    } catch (const rt::Error &e) {
        ReportError(e);
        return false;
    }
}

// Checks in order: the file must exist, must not be open in this program, and must be removed with
// its journal files before the companies row is deleted; each failing step raises, is reported,
// and makes the result false.
bool CSql::DeleteDatabaseOnEmbedded(const QString &DBName, const QString &Codigo) const
{
    const ProgramGlobals &g = globals();
    try {
        const BusyPointer busy;
        const QString file = EmbeddedDatabases::existingFileOf(g.SqlServer, DBName);
        if (file.isEmpty()) {
            throw rt::Error(ado::ErrCommandFailed,
                            QStringLiteral("Cannot drop the database '%1', because it does not "
                                           "exist or you do not have permission.")
                                .arg(DBName));
        }
        if (ado::QtSqlBackend::isSqliteFileOpen(file)) {
            throw rt::Error(ado::ErrCommandFailed,
                            QStringLiteral("Cannot drop database \"%1\" because it is currently "
                                           "in use.")
                                .arg(DBName));
        }
        if (!removeDatabaseFile(file))
            throw rt::Error(ado::ErrUnspecified, QStringLiteral("%1: not removed").arg(file));
        if (!Codigo.isEmpty()) {
            AdminConnection companies(*this, CompaniesDatabase(),
                                      AdminConnection::OnFailure::Raise);
            companies.Execute(QStringLiteral("delete from empresas where codigo=")
                              + SqlQuote::text(Codigo));
            companies.Close();
        }
        return true;
    } catch (const rt::Error &e) {
        ReportError(e);
        return false;
    }
}

// ByRefNaoSeSabe is set true only when the server cannot be reached, false when the database is
// known to be absent, and left untouched when it is found. On the embedded database only the
// file's presence counts.
bool CSql::CheckDatabase(const QString &DBName, bool *ByRefNaoSeSabe) const
{
    ProgramGlobals &g = globals();
    if (EmbeddedDatabases::isEmbedded(g.SqlServer)) {
        if (!EmbeddedDatabases::existingFileOf(g.SqlServer, DBName).isEmpty())
            return true;
        if (ByRefNaoSeSabe)
            *ByRefNaoSeSabe = false;
        return false;
    }
    ado::Connection conn;
    if (!CreateDBConnection(conn, g.SqlServer, QStringLiteral("master"), g.SqlLogin, g.SqlPassword,
                            30, &g.UltimoErroNumero, &g.UltimoErroTexto)) {
        if (ByRefNaoSeSabe)
            *ByRefNaoSeSabe = true;
        return false;
    }
    // Both sides are upper-cased and the name trimmed, so " loja " matches a database named Loja.
    std::unique_ptr<ado::Recordset> rs =
        conn.Execute(QStringLiteral("Select Name from SysDataBases Where upper(Name)=")
                     + SqlQuote::text(rt::trim(DBName).toUpper()));
    // Bof and Eof together mean no row came back.
    if (rs->Bof() && rs->Eof()) {
        if (ByRefNaoSeSabe)
            *ByRefNaoSeSabe = false;
        return false;
    }
    conn.Close();
    return true;
}

} // namespace database
