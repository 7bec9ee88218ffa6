// Field lists and table structure scripts.
#include "CSql.h"

#include "EmbeddedDatabases.h"
#include "SqlQuote.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "util/ProgramGlobals.h"

#include <QSet>

namespace database {

using namespace util;

namespace {

// One column as the generated Create Table writes it. Name, type, length, precision, scale and
// nullable come from the column list; identity, seed, increment, rowGuid, primaryKey and
// defaultValue are set only by TableHelp::describedColumns.
struct ColumnDescription
{
    QString name;
    QString type;
    int length = 0;
    int precision = 0;
    int scale = 0;
    bool nullable = false;
    QString defaultValue;
    bool identity = false;
    qint64 seed = 0;
    qint64 increment = 0;
    bool rowGuid = false;
    bool primaryKey = false;
};

// Which of the table description's results a record set is, by its columns: the column
// list, the identity, the row-guid column and the constraints are told apart by name,
// whatever results the server puts between them.
enum class Result { Other, Columns, Identity, RowGuid, Constraints };

// Field names are lowercased before the checks, so case does not matter. The checks run in this
// order, so a result holding both column_name/type and identity/seed counts as Columns.
Result kindOf(ado::Recordset &rs)
{
    QSet<QString> names;
    for (int i = 0; i < rs.fields().Count(); ++i)
        names.insert(rs.fields().Item(i).Name().toLower());
    if (names.contains(QStringLiteral("column_name")) && names.contains(QStringLiteral("type")))
        return Result::Columns;
    if (names.contains(QStringLiteral("identity")) && names.contains(QStringLiteral("seed")))
        return Result::Identity;
    if (names.contains(QStringLiteral("rowguidcol")))
        return Result::RowGuid;
    if (names.contains(QStringLiteral("constraint_type")))
        return Result::Constraints;
    return Result::Other;
}

// Numbers the description gives as text; a blank one reads as 0.
qint64 number(ado::Recordset &rs, const QString &column)
{
    return qint64(rt::val(rt::trim(fieldText(rs, column))));
}

QString typeSuffix(const ColumnDescription &c)
{
    // Compared lowercase, so a type reported as "NVarChar" still gets its length.
    const QString type = c.type.toLower();
    static const QSet<QString> kSizedTypes = {
        QStringLiteral("binary"),   QStringLiteral("char"),      QStringLiteral("nchar"),
        QStringLiteral("nvarchar"), QStringLiteral("varbinary"), QStringLiteral("varchar")};
    // For example, nvarchar with length 50 gives "(50)", and with length -1 gives "(max)".
    if (kSizedTypes.contains(type)) {
        // The max types report a length of -1.
        return QLatin1Char('(')
            + (c.length == -1 ? QStringLiteral("max") : QString::number(c.length))
            + QLatin1Char(')');
    }
    if (type == QLatin1String("decimal") || type == QLatin1String("numeric")) {
        // Precision 18 and scale 2 give "(18,2)"; an identity column with seed 1 and increment 1
        // becomes "(18,2) IDENTITY (1,1)". An IDENTITY clause is written only on this branch.
        QString suffix =
            QStringLiteral("(%1,%2)").arg(QString::number(c.precision), QString::number(c.scale));
        if (c.identity) {
            suffix += QStringLiteral(" IDENTITY (%1,%2)")
                          .arg(QString::number(c.seed), QString::number(c.increment));
        }
        return suffix;
    }
    if (type == QLatin1String("uniqueidentifier") && c.rowGuid)
        return QStringLiteral("ROWGUIDCOL");
    return {};
}

// The brackets' contents with "]" doubled.
QString inBrackets(const QString &name)
{
    // Drops the outer brackets of the quoted form, so "a]b" becomes "[a]]b]" and then "a]]b".
    // Callers then add brackets of their own around it.
    return SqlQuote::bracketed(name).mid(1).chopped(1);
}

// The column a default constraint belongs to: the description names it in full after
// "DEFAULT on column ". Matched whole, so that a column whose name lies inside another's never
// takes the other's default.
QString defaultColumn(const QString &constraintType)
{
    // Each of the three words must come in order, case ignored, followed by whitespace. "DEFAULT
    // on column Price" gives "Price", while "DEFAULT on columnX" or "PRIMARY KEY (clustered)"
    // gives empty text.
    QStringView rest = QStringView(constraintType).trimmed();
    for (const QLatin1String word :
         {QLatin1String("default"), QLatin1String("on"), QLatin1String("column")}) {
        // The size test keeps at(word.size()) inside the text; a word that ends the text also
        // fails.
        if (rest.size() <= word.size() || !rest.startsWith(word, Qt::CaseInsensitive)
            || !rest.at(word.size()).isSpace())
            return {};
        rest = rest.mid(word.size()).trimmed();
    }
    return rest.toString();
}

// The description's column list: the first such result only.
QList<ColumnDescription> readColumns(ado::Recordset &rs)
{
    // Reads from the current row to the end, leaving the record set at Eof.
    QList<ColumnDescription> columns;
    for (; !rs.Eof(); rs.MoveNext()) {
        ColumnDescription c;
        c.name = fieldText(rs, QStringLiteral("Column_name"));
        c.type = fieldText(rs, QStringLiteral("Type"));
        c.length = int(number(rs, QStringLiteral("Length")));
        const QString type = c.type.toLower();
        // Two bytes a character; the max types keep their -1.
        if ((type == QLatin1String("nchar") || type == QLatin1String("nvarchar")) && c.length != -1)
            c.length /= 2;
        c.precision = int(number(rs, QStringLiteral("Prec")));
        c.scale = int(number(rs, QStringLiteral("Scale")));
        // Only "yes" (trimmed, any case) makes a column nullable; a blank or any other text writes
        // NOT NULL.
        c.nullable =
            rt::trim(fieldText(rs, QStringLiteral("Nullable"))).toLower() == QLatin1String("yes");
        columns.append(c);
    }
    return columns;
}

// What sp_help says of a table, gathered from its results.
struct TableHelp
{
    QList<ColumnDescription> columns;
    // Empty when sp_help returned no identity row; it is compared with column names
    // case-sensitively.
    QString identityColumn;
    qint64 seed = 0;
    qint64 increment = 0;
    QString rowGuidColumn;
    // In the order the Constraints result lists them; the keys text is also the default's
    // expression for default constraints.
    QList<std::pair<QString, QString>> constraints; // type, keys

    // The columns with their identity, row-guid, primary key and default marked.
    QList<ColumnDescription> describedColumns() const
    {
        // Works on a copy, so the gathered help is left unchanged.
        QList<ColumnDescription> described = columns;
        for (auto &c : described) {
            if (c.name == identityColumn) {
                c.identity = true;
                c.seed = seed;
                c.increment = increment;
                // Only the first column whose name matches exactly gets the identity.
                break;
            }
        }
        for (auto &c : described) {
            // The emptiness test keeps a column with an empty name from counting as the row-guid
            // column.
            c.rowGuid = !rowGuidColumn.isEmpty() && c.name == rowGuidColumn;
            for (const auto &[type, keys] : constraints) {
                const QString lowerType = type.toLower();
                // Marked only when the keys text equals the name exactly, so a key listed as "a,
                // b" marks no column.
                if (lowerType.contains(QLatin1String("primary key")) && keys == c.name)
                    c.primaryKey = true;
                const QString defaulted = defaultColumn(type);
                // The keys text becomes the default expression that createTableScript writes
                // inside DEFAULT ( ). When two defaults name the same column, the later one wins.
                if (!defaulted.isEmpty() && defaulted == c.name)
                    c.defaultValue = keys;
            }
        }
        return described;
    }
};

// Walks every result of sp_help through NextRecordset until none is left, skipping results that
// are not open. Each result is classified by its columns, not by its position.
TableHelp readTableHelp(ado::Connection &conn, const QString &table)
{
    TableHelp help;
    bool seenColumns = false;
    std::unique_ptr<ado::Recordset> rs =
        conn.Execute(QStringLiteral("sp_help ") + SqlQuote::name(table));
    for (; rs; rs = rs->NextRecordset()) {
        if (rs->State() != ado::adStateOpen)
            continue;
        switch (kindOf(*rs)) {
        case Result::Columns:
            // Only the first column list is read; seenColumns keeps later ones from replacing it.
            if (!seenColumns)
                help.columns = readColumns(*rs);
            seenColumns = true;
            break;
        case Result::Identity:
            // Identity and row-guid results give their first row only; an empty result leaves the
            // defaults of 0 and empty text.
            if (!rs->Eof()) {
                help.identityColumn = fieldText(*rs, QStringLiteral("Identity"));
                help.seed = number(*rs, QStringLiteral("Seed"));
                help.increment = number(*rs, QStringLiteral("Increment"));
            }
            break;
        case Result::RowGuid:
            if (!rs->Eof())
                help.rowGuidColumn = fieldText(*rs, QStringLiteral("RowGuidCol"));
            break;
        case Result::Constraints:
            for (; !rs->Eof(); rs->MoveNext()) {
                help.constraints.append({fieldText(*rs, QStringLiteral("Constraint_Type")),
                                         fieldText(*rs, QStringLiteral("Constraint_keys"))});
            }
            break;
        case Result::Other:
            break;
        }
    }
    return help;
}

// Temporary tables get names of their own for each run: constraint names are global.
QString constraintStamp(const QString &destinTable)
{
    // Only names starting with "#" get a stamp; other tables get plain names such as
    // DF_table_column.
    if (!destinTable.startsWith(QLatin1Char('#')))
        return {};
    // Hour, minute and second are joined without padding, so 9:05:07 gives "957" and the name
    // becomes DF957_#t_column.
    const QTime now = rt::clock().now().time();
    return QString::number(now.hour()) + QString::number(now.minute())
        + QString::number(now.second());
}

QString createTableScript(const QList<ColumnDescription> &columns, const QString &destinTable)
{
    const QString stamp = constraintStamp(destinTable);
    const QString table = inBrackets(destinTable);
    // The copy is always created under dbo, whatever owner the source had.
    QString script = QStringLiteral("Create Table [dbo].[") + table + QStringLiteral("] (\r");
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const ColumnDescription &c = columns[i];
        // A nullable nvarchar(50) column named Name gives "[Name] [nvarchar] (50) NULL".
        script += QLatin1Char('[') + inBrackets(c.name) + QStringLiteral("] [") + inBrackets(c.type)
            + QStringLiteral("] ") + typeSuffix(c)
            + (c.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
        if (!c.defaultValue.isEmpty()) {
            script += QStringLiteral(" CONSTRAINT ")
                + SqlQuote::name(QStringLiteral("DF") + stamp + QLatin1Char('_') + destinTable
                                 + QLatin1Char('_') + c.name)
                + QStringLiteral(" DEFAULT (") + c.defaultValue + QStringLiteral(") ");
        }
        // The separator goes only between columns, so the list ends without a comma; the lines are
        // joined by "\r".
        if (i + 1 < columns.size())
            script += QStringLiteral(", \r");
    }
    script += QStringLiteral(")  ON [PRIMARY]");
    // Primary keys follow the table as ALTER TABLE statements in the same script, one for each
    // marked column.
    for (const ColumnDescription &c : columns) {
        if (!c.primaryKey)
            continue;
        script += QStringLiteral("\rALTER TABLE [dbo].[") + table
            + QStringLiteral("] WITH NOCHECK ADD CONSTRAINT [")
            + inBrackets(QStringLiteral("PK") + stamp + QLatin1Char('_') + destinTable)
            + QStringLiteral("] PRIMARY KEY  NONCLUSTERED ( [") + inBrackets(c.name)
            + QStringLiteral("] )  ON [PRIMARY]");
    }
    return script;
}

} // namespace

// Joins field names in record set order, then chops one separator off the end; with no fields, or
// all of them excluded, the result is empty. With fields A, B and AB and exclusion text "AB", all
// three are left out.
QString CSql::CreateFieldList(ado::Recordset &rstRecordset, const QString &strFieldSep,
                              const QString &ExcludeFields) const
{
    // Exclusion text that is blank or only spaces excludes nothing.
    const bool excluding = !rt::trim(ExcludeFields).isEmpty();
    const QString excluded = ExcludeFields.toUpper();
    QString list;
    ado::Fields &fields = rstRecordset.fields();
    for (int i = 0; i < fields.Count(); ++i) {
        const QString name = fields.Item(i).Name();
        // A part of the excluded text counts: a name inside a longer one is left out too.
        if (excluding && excluded.contains(name.toUpper()))
            continue;
        list += name + strFieldSep;
    }
    list.chop(strFieldSep.size());
    return list;
}

// Connects with a timeout of 90, reads sp_help of the source table, closes the connection and
// returns the Create Table script for the destination. Returns empty text when refused on the
// embedded database or when the connection fails; the failure is stored in the globals and then
// reported.
QString CSql::DuplicateStructure(const QString &strServer, const QString &strLogin,
                                 const QString &strPwd, const QString &strDatabase,
                                 const QString &strTable, const QString &strDestinTable) const
{
    if (RefusedOnEmbedded(QStringLiteral("DuplicateStructure"), strServer))
        return {};
    ProgramGlobals &g = globals();
    ado::Connection conn;
    if (!CreateDBConnection(conn, strServer, strDatabase, strLogin, strPwd, 90, &g.UltimoErroNumero,
                            &g.UltimoErroTexto)) {
        ReportLastError();
        return {};
    }
    const TableHelp help = readTableHelp(conn, strTable);
    conn.Close();
    return createTableScript(help.describedColumns(), strDestinTable);
}

} // namespace database
