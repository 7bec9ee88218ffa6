/*
 * Adds the transfer tables' missing columns, an index on the inbox and two tables to the site
 * database, and keeps a set of the databases it has reached in this run. UpgradeDatabaseSchemaOnce
 * checks that set and calls UpgradeDatabaseSchema only for a database not yet in it.
 * UpgradeDatabaseSchema records its key before trying any change, so a database whose changes fail
 * is still not tried again by the once-only path. The set is read and written only under its
 * mutex.
 */
#include "SchemaUpgrade.h"

#include "CycleContext.h"
#include "SiteConnection.h"
#include "database/CSql.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "util/ProgramGlobals.h"

#include <QMutex>
#include <QSet>

using namespace database;

using namespace util;

namespace dravik {

bool AddColumn(ado::Connection &conn, const QString &table, const QString &column,
               const QString &type)
{
    // The names go into the statement text unquoted, so anything but a plain identifier is refused
    // before it is run; the type is appended as given, and every caller here passes a fixed
    // literal.
    if (!CSql::IsIdentifier(table) || !CSql::IsIdentifier(column))
        return false;
    try {
        conn.Execute(QStringLiteral(" alter table ") + table + QStringLiteral(" add ") + column
                     + QLatin1Char(' ') + type);
        return true;
    } catch (const rt::Error &) {
        return false;
    }
}

namespace {

// The databases an upgrade has reached in this run, by server and name.
QMutex upgradedMutex;
// Holds keys made by databaseKey; it only grows during the run.
QSet<QString> upgraded;

// Server, database and login as the open connection has them, and the folder an embedded
// database lies in.
QString databaseKey(const ado::Connection &conn)
{
    // The newline keeps connection string and folder apart, so two embedded databases with the
    // same connection string but different folders give different keys.
    return conn.ConnectionString() + u'\n' + conn.programFolder();
}

} // namespace

void UpgradeDatabaseSchemaOnce(CycleContext &context)
{
    if (context.settings().SqlServer.isEmpty())
        return;
    const SiteConnection site(context, SiteConnection::OnFailure::Quiet);
    if (!site.isOpen())
        return;
    {
        const QMutexLocker lock(&upgradedMutex);
        // The connection is open once this check is passed, so the upgrade's own Show open finds
        // it open and shows no message on this path.
        if (upgraded.contains(databaseKey(*site)))
            return;
    }
    UpgradeDatabaseSchema(context);
}

void UpgradeDatabaseSchema(CycleContext &context)
{
    ProgramGlobals &g = globals();
    if (context.settings().SqlServer.isEmpty())
        return;
    const SiteConnection site(context, SiteConnection::OnFailure::Show);
    if (!site.isOpen())
        return;
    ado::Connection &conn = *site;
    {
        const QMutexLocker lock(&upgradedMutex);
        upgraded.insert(databaseKey(conn));
    }

    const QString imagem = QStringLiteral("image null");
    const QString nome = QStringLiteral("varchar (128) null");
    // Each AddColumn result is ignored: a column that already exists just fails its alter
    // statement quietly.
    for (const QString &tabela :
         {QStringLiteral("FicheirosEnviar"), QStringLiteral("FicheirosRecebe")}) {
        AddColumn(conn, tabela, QStringLiteral("Anexo1"), imagem);
        AddColumn(conn, tabela, QStringLiteral("Anexo2"), imagem);
        AddColumn(conn, tabela, QStringLiteral("NomeFicheiro1"), nome);
        AddColumn(conn, tabela, QStringLiteral("NomeFicheiro2"), nome);
    }

    // GlobalCSql is dereferenced here, so it must be set before any upgrade runs.
    const CSql &csql = *g.GlobalCSql;
    // Every received file is looked up by name before it is stored; without an index that
    // check reads the whole inbox, which keeps every document a site ever received.
    csql.SQLCreateIndex(conn, QStringLiteral("IX_FicheirosRecebe_RecebidaNomeFicheiro"),
                        QStringLiteral("FicheirosRecebe"), QStringLiteral("RecebidaNomeFicheiro"),
                        false);
    // Each table is created before its fields are added to it.
    const QString dotNet = QStringLiteral("DotNetRecebe");
    csql.SQLCreateTable(conn, dotNet);
    csql.SQLAddField(conn, dotNet, QStringLiteral("BlobRecebido"), imagem);
    csql.SQLAddField(conn, dotNet, QStringLiteral("FileName"), nome);
    csql.SQLAddField(conn, dotNet, QStringLiteral("Integrado"), QStringLiteral("varchar (1) null"));

    const QString actividade = QStringLiteral("Actividade");
    csql.SQLCreateTable(conn, actividade);
    csql.SQLAddField(conn, actividade, QStringLiteral("Erro_Comunicacao"),
                     QStringLiteral("smallint null"));
    csql.SQLAddField(conn, actividade, QStringLiteral("Erro_Comunicacao_Descricao"),
                     QStringLiteral("varchar (50) null"));
}

} // namespace dravik
