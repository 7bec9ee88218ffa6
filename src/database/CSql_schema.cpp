#include "CSql.h"

#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/SqlTokenizer.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

#include <QRegularExpression>

bool CSql::IsIdentifier(const QString &name)
{
    return ado::SqlTokenizer::isIdentifier(name);
}

QString CSql::LikeLiteral(const QString &name)
{
    QString out;
    for (const QChar c : name) {
        if (c == QLatin1Char('_') || c == QLatin1Char('%') || c == QLatin1Char('['))
            out += QLatin1Char('[') + c + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

bool CSql::CheckExists(ado::Connection &conn, const QString &sql) const
{
    try {
        std::unique_ptr<ado::Recordset> rs = conn.Execute(sql);
        EDiv *ediv = globals().GlobalEDiv.get();
        if (!ediv)
            throw rt::Error(rt::ErrObjectNotSet);
        const bool found = !ediv->IsVazio(rs.get());
        rs->Close();
        return found;
    } catch (const rt::Error &) {
        return false;
    }
}

bool CSql::RunQuietly(ado::Connection &conn, const QString &sql)
{
    try {
        conn.Execute(sql);
        return true;
    } catch (const rt::Error &) {
        return false;
    }
}

bool CSql::SQLCheckField(ado::Connection &conn, const QString &strTable,
                         const QString &strField) const
{
    if (!IsIdentifier(strTable) || !IsIdentifier(strField))
        return false;
    return CheckExists(conn,
                       QStringLiteral("sp_columns @table_name = '") + LikeLiteral(strTable)
                           + QStringLiteral("',@COLUMN_NAME='") + LikeLiteral(strField)
                           + QStringLiteral("'"));
}

bool CSql::SQLCheckTable(ado::Connection &conn, const QString &strTable) const
{
    if (!IsIdentifier(strTable))
        return false;
    return CheckExists(conn,
                       QStringLiteral("sp_tables @table_name = '") + LikeLiteral(strTable)
                           + QStringLiteral("'"));
}

bool CSql::SQLCheckIndex(ado::Connection &conn, const QString &strTable,
                         const QString &strIndexName) const
{
    // The index catalogue itself: the catalogue procedure serves linked servers only.
    if (!IsIdentifier(strTable) || !IsIdentifier(strIndexName))
        return false;
    return CheckExists(conn,
                       QStringLiteral("Select Object_Name(id) as TABLE_NAME, name as "
                                      "INDEX_NAME from sysindexes Where id = Object_Id('")
                           + strTable + QStringLiteral("') and name = '") + strIndexName
                           + QStringLiteral("'"));
}

bool CSql::SQLCreateTable(ado::Connection &conn, const QString &strTable) const
{
    if (!IsIdentifier(strTable))
        return false;
    return RunQuietly(conn,
                      QStringLiteral(" create table ") + strTable
                          + QStringLiteral(" ( NumRegisto numeric (18,0) identity (1,1) "
                                           "not null )"))
        && RunQuietly(conn,
                      QStringLiteral("ALTER TABLE [dbo].[") + strTable
                          + QStringLiteral("] WITH NOCHECK ADD  CONSTRAINT [PK_") + strTable
                          + QStringLiteral("] PRIMARY KEY  NONCLUSTERED  ( [NumRegisto] )  "
                                           "ON [PRIMARY]"));
}

rt::Variant CSql::AlterColumn(ado::Connection &conn, const QString &table, const QString &verb,
                              const QString &field, const QString &types)
{
    if (!IsIdentifier(table) || !IsIdentifier(field))
        return rt::Variant::fromBool(false);
    return rt::Variant::fromBool(RunQuietly(
        conn, QStringLiteral(" alter table ") + table + verb + field + QLatin1Char(' ') + types));
}

rt::Variant CSql::SQLAddField(ado::Connection &conn, const QString &strTable,
                              const QString &strField, const QString &strTypes) const
{
    return AlterColumn(conn, strTable, QStringLiteral(" add "), strField, strTypes);
}

rt::Variant CSql::SQLChangeField(ado::Connection &conn, const QString &strTable,
                                 const QString &strField, const QString &strTypes) const
{
    return AlterColumn(conn, strTable, QStringLiteral(" ALTER COLUMN "), strField, strTypes);
}

rt::Variant CSql::SQLCreateIndex(ado::Connection &conn, const QString &strName,
                                 const QString &strTable, const QString &strFields,
                                 bool blnUnique) const
{
    // Each entry of the column list is a name, optionally followed by ASC or DESC.
    static const QRegularExpression entry(QStringLiteral("^\\s*(\\S+)(\\s+(?i:ASC|DESC))?\\s*$"));
    bool ok = IsIdentifier(strName) && IsIdentifier(strTable) && !strFields.trimmed().isEmpty();
    for (const QString &part : strFields.split(QLatin1Char(','))) {
        const QRegularExpressionMatch m = entry.match(part);
        ok = ok && m.hasMatch() && IsIdentifier(m.captured(1));
    }
    if (!ok)
        return rt::Variant::fromBool(false);
    const QString head =
        blnUnique ? QStringLiteral("CREATE UNIQUE INDEX [") : QStringLiteral("CREATE INDEX [");
    return rt::Variant::fromBool(RunQuietly(conn,
                                            head + strName + QStringLiteral("] on [dbo].[")
                                                + strTable + QStringLiteral("] ( ") + strFields
                                                + QStringLiteral(" ) ON [PRIMARY]")));
}

bool CSql::SQLDropField(ado::Connection &connActiva, const QString &Table, const QString &Column,
                        std::int32_t *errC, QString *errD) const
{
    try {
        if (!IsIdentifier(Table) || !IsIdentifier(Column))
            throw rt::Error(rt::ErrInvalidCall);
        connActiva.Execute(QStringLiteral("Alter Table ") + Table + QStringLiteral(" Drop Column ")
                           + Column);
        return true;
    } catch (const rt::Error &e) {
        if (errC)
            *errC = e.number();
        if (errD)
            *errD = e.description();
        return false;
    }
}

std::unique_ptr<ado::Recordset> CSql::ExecutaSQL(const QString &DBName, const QString &strSQL) const
{
    ado::Connection conn;
    if (!OpenOwnConnection(conn, DBName))
        return nullptr;
    std::unique_ptr<ado::Recordset> rs;
    try {
        rs = conn.Execute(strSQL);
        // Closing the connection closes its record set with it.
        if (rs->State() == ado::adStateOpen)
            rs->Close();
        conn.Close();
    } catch (const rt::Error &e) {
        if (conn.State() == ado::adStateOpen)
            conn.Close();
        ReportError(e);
    }
    return rs;
}
