/*
 * Builds and runs schema changes and existence checks on a given connection. Table and column
 * checks use the catalogue procedures and index checks use sysindexes, and any returned row counts
 * as found. Each name from the caller is parsed first, ObjectName::read for tables and
 * SqlQuote::singlePart for columns and indexes, and a parse failure shows a refusal without
 * running anything. Parsed names are quoted again before they go into statements, and patterns for
 * the catalogue procedures are LIKE-escaped. Most failures become a false result; SQLDropField
 * returns errors through out parameters, and ExecutaSQL reports them.
 */
#include "CSql.h"

#include "AdminConnection.h"
#include "ObjectName.h"
#include "SqlQuote.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/SqlTokenizer.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

#include <algorithm>

namespace database {

using namespace util;

namespace {

// A text of the catalogue queries: N'…' only where a letter needs it, so that the usual
// names keep their usual statements.
QString catalogueText(const QString &value)
{
    // quoteString makes a string literal. The N prefix is added only when some character is above
    // 0x7F, so a plain ASCII name keeps the unprefixed form.
    const QString quoted = ado::SqlTokenizer::quoteString(value);
    const bool ascii =
        std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() < 0x80; });
    return ascii ? quoted : QLatin1Char('N') + quoted;
}

// The owner and database arguments of the catalogue procedures, for a name that gives them.
QString ownerArguments(const ObjectName &table)
{
    QString out;
    // The owner is LIKE-escaped because it is passed as a pattern argument; the database qualifier
    // is passed as given.
    if (!table.owner().isEmpty())
        out += QStringLiteral(",@table_owner = ") + catalogueText(CSql::LikeLiteral(table.owner()));
    if (!table.database().isEmpty())
        out += QStringLiteral(",@table_qualifier = ") + catalogueText(table.database());
    return out;
}

// The "ASC" or "DESC" that ends an index entry after a blank, as written; empty for none.
QString sortOrder(QStringView entry)
{
    // "Name DESC" gives "DESC". "DESC" alone and "NameDESC" give an empty string, because the word
    // must follow a blank and something non-blank must come before it.
    for (const QLatin1String word : {QLatin1String("ASC"), QLatin1String("DESC")}) {
        const qsizetype at = entry.size() - word.size();
        // The column before it holds more than blanks.
        if (at > 1 && entry.endsWith(word, Qt::CaseInsensitive) && entry.at(at - 1).isSpace()
            && !entry.left(at).trimmed().isEmpty())
            return entry.mid(at).toString();
    }
    return {};
}

// The columns of an index, each quoted: the caller's text itself when every column is a
// plain name. Nothing when an entry names no column.
std::optional<QString> indexColumns(const QString &fields)
{
    // Entries are split at the commas outside brackets.
    QStringList entries {QString()};
    // Inside brackets, "]]" is an escaped bracket and does not close the name, and commas stay
    // part of the entry. So "[a,b]], c DESC" splits into "[a,b]]" and " c DESC".
    bool inBrackets = false;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QChar c = fields.at(i);
        if (inBrackets && c == u']') {
            if (i + 1 < fields.size() && fields.at(i + 1) == u']') {
                entries.last() += QStringLiteral("]]");
                ++i;
                continue;
            }
            inBrackets = false;
        } else if (!inBrackets && c == u'[') {
            inBrackets = true;
        } else if (!inBrackets && c == u',') {
            entries.append(QString());
            continue;
        }
        entries.last() += c;
    }
    QStringList quoted;
    bool changed = false;
    for (const QString &entry : std::as_const(entries)) {
        // Each entry is trimmed and its sort word removed, and the rest must be a single name
        // part; one bad entry refuses the whole list.
        QString text = entry.trimmed();
        const QString order = sortOrder(text);
        if (!order.isEmpty())
            text = text.left(text.size() - order.size()).trimmed();
        const std::optional<QString> column = SqlQuote::singlePart(text);
        if (!column)
            return std::nullopt;
        const QString name = SqlQuote::name(*column);
        // If every quoted name matches its trimmed text, the original string is returned, keeping
        // its spacing.
        changed = changed || name != text;
        quoted.append(name + (order.isEmpty() ? QString() : QLatin1Char(' ') + order));
    }
    return changed ? quoted.join(QStringLiteral(", ")) : fields;
}

// The table, or the refusal shown and nothing.
std::optional<ObjectName> tableOrRefusal(const QString &text)
{
    // A parse failure shows the refusal as a side effect before returning nothing.
    std::optional<ObjectName> table = ObjectName::read(text);
    if (!table)
        ObjectName::showRefusal(text);
    return table;
}

// A column or index name, or the refusal shown and nothing.
std::optional<QString> partOrRefusal(const QString &text)
{
    std::optional<QString> part = SqlQuote::singlePart(text);
    if (!part)
        ObjectName::showRefusal(text);
    return part;
}

} // namespace

bool CSql::IsIdentifier(const QString &name)
{
    return ado::SqlTokenizer::isIdentifier(name);
}

// Escapes the LIKE characters _, % and [ by wrapping each in brackets, so "a_b%" becomes
// "a[_]b[%]". All other characters pass through unchanged.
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

// Any row in the result means found. A query error, or a missing EDiv (raised as object-not-set
// and caught here), gives false.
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

// Success means no error was thrown; the error itself is discarded.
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
    const std::optional<ObjectName> table = tableOrRefusal(strTable);
    // The column is parsed only when the table parsed, so at most one refusal is shown.
    const std::optional<QString> column = table ? partOrRefusal(strField) : std::nullopt;
    if (!column)
        return false;
    return CheckExists(conn,
                       QStringLiteral("sp_columns @table_name = ")
                           + catalogueText(LikeLiteral(table->object())) + ownerArguments(*table)
                           + QStringLiteral(",@COLUMN_NAME=")
                           + catalogueText(LikeLiteral(*column)));
}

bool CSql::SQLCheckTable(ado::Connection &conn, const QString &strTable) const
{
    const std::optional<ObjectName> table = tableOrRefusal(strTable);
    if (!table)
        return false;
    return CheckExists(conn,
                       QStringLiteral("sp_tables @table_name = ")
                           + catalogueText(LikeLiteral(table->object())) + ownerArguments(*table));
}

bool CSql::SQLCheckIndex(ado::Connection &conn, const QString &strTable,
                         const QString &strIndexName) const
{
    // The index catalogue itself: the catalogue procedure serves linked servers only.
    const std::optional<ObjectName> table = tableOrRefusal(strTable);
    const std::optional<QString> index = table ? partOrRefusal(strIndexName) : std::nullopt;
    if (!index)
        return false;
    // forObjectId supplies the table as Object_Id takes it. The index name is compared exactly,
    // not as a pattern.
    return CheckExists(conn,
                       QStringLiteral("Select Object_Name(id) as TABLE_NAME, name as "
                                      "INDEX_NAME from sysindexes Where id = Object_Id(")
                           + catalogueText(table->forObjectId()) + QStringLiteral(") and name = ")
                           + catalogueText(*index));
}

// Creates the table with the single identity column NumRegisto, then adds the nonclustered primary
// key PK_<table> on it. The key statement runs only if the create succeeded. If the key fails, the
// table stays without it and false is returned.
bool CSql::SQLCreateTable(ado::Connection &conn, const QString &strTable) const
{
    const std::optional<ObjectName> table = tableOrRefusal(strTable);
    if (!table)
        return false;
    return RunQuietly(conn,
                      QStringLiteral(" create table ") + table->quoted()
                          + QStringLiteral(" ( NumRegisto numeric (18,0) identity (1,1) "
                                           "not null )"))
        && RunQuietly(conn,
                      QStringLiteral("ALTER TABLE ") + table->qualified()
                          + QStringLiteral(" WITH NOCHECK ADD  CONSTRAINT ")
                          + SqlQuote::bracketed(QStringLiteral("PK_") + table->object())
                          + QStringLiteral(" PRIMARY KEY  NONCLUSTERED  ( [NumRegisto] )  "
                                           "ON [PRIMARY]"));
}

// Shared by SQLAddField and SQLChangeField. verb goes between the table and the quoted column, and
// types is appended as written. The result is a boolean wrapped in a Variant.
rt::Variant CSql::AlterColumn(ado::Connection &conn, const QString &table, const QString &verb,
                              const QString &field, const QString &types)
{
    const std::optional<ObjectName> name = tableOrRefusal(table);
    const std::optional<QString> column = name ? partOrRefusal(field) : std::nullopt;
    if (!column)
        return rt::Variant::fromBool(false);
    return rt::Variant::fromBool(RunQuietly(conn,
                                            QStringLiteral(" alter table ") + name->quoted() + verb
                                                + SqlQuote::name(*column) + QLatin1Char(' ')
                                                + types));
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
    // Parses the index name, then the table, then the fields, stopping at the first failure so
    // only one refusal appears.
    const std::optional<QString> index = partOrRefusal(strName);
    const std::optional<ObjectName> table = index ? tableOrRefusal(strTable) : std::nullopt;
    std::optional<QString> columns;
    if (table) {
        columns = indexColumns(strFields);
        if (!columns)
            ObjectName::showRefusal(strFields);
    }
    if (!columns)
        return rt::Variant::fromBool(false);
    const QString head =
        blnUnique ? QStringLiteral("CREATE UNIQUE INDEX ") : QStringLiteral("CREATE INDEX ");
    return rt::Variant::fromBool(
        RunQuietly(conn,
                   head + SqlQuote::bracketed(*index) + QStringLiteral(" on ") + table->qualified()
                       + QStringLiteral(" ( ") + *columns + QStringLiteral(" ) ON [PRIMARY]")));
}

// A bad table or column name is not shown as a refusal. It is thrown and caught like an execution
// error, so the caller gets ErrInvalidCall and the refusal text in errC and errD.
bool CSql::SQLDropField(ado::Connection &connActiva, const QString &Table, const QString &Column,
                        std::int32_t *errC, QString *errD) const
{
    try {
        // The refusal goes where every failure of this member goes.
        const std::optional<ObjectName> table = ObjectName::read(Table);
        if (!table)
            throw rt::Error(rt::ErrInvalidCall, ObjectName::refusal(Table));
        const std::optional<QString> column = SqlQuote::singlePart(Column);
        if (!column)
            throw rt::Error(rt::ErrInvalidCall, ObjectName::refusal(Column));
        connActiva.Execute(QStringLiteral("Alter Table ") + table->quoted()
                           + QStringLiteral(" Drop Column ") + SqlQuote::name(*column));
        return true;
    } catch (const rt::Error &e) {
        if (errC)
            *errC = e.number();
        if (errD)
            *errD = e.description();
        return false;
    }
}

// Runs strSQL on an admin connection to DBName and returns the record set already closed. It
// returns null when the connection did not open, or when Execute itself threw; in that case the
// error is reported after the connection closes.
std::unique_ptr<ado::Recordset> CSql::ExecutaSQL(const QString &DBName, const QString &strSQL) const
{
    AdminConnection conn(*this, DBName);
    if (!conn.opened())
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

} // namespace database
