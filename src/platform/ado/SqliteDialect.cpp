#include "SqliteDialect.h"

#include "AdoTypes.h"
#include "SqlTokenizer.h"

#include <QSet>

namespace ado {

namespace {

using Token = SqlTokenizer::Token;
using Kind = SqlTokenizer::Kind;

const QSet<QString> &tableHints()
{
    static const QSet<QString> hints = {
        QStringLiteral("NOLOCK"),          QStringLiteral("ROWLOCK"),
        QStringLiteral("UPDLOCK"),         QStringLiteral("HOLDLOCK"),
        QStringLiteral("READPAST"),        QStringLiteral("TABLOCK"),
        QStringLiteral("TABLOCKX"),        QStringLiteral("PAGLOCK"),
        QStringLiteral("XLOCK"),           QStringLiteral("READCOMMITTED"),
        QStringLiteral("READUNCOMMITTED"), QStringLiteral("REPEATABLEREAD"),
        QStringLiteral("SERIALIZABLE"),    QStringLiteral("NOWAIT")};
    return hints;
}

// Statements SQLite runs (after the rewrites below) start with one of these words.
const QSet<QString> &sqlVerbs()
{
    static const QSet<QString> verbs = {
        QStringLiteral("SELECT"),    QStringLiteral("INSERT"),   QStringLiteral("UPDATE"),
        QStringLiteral("DELETE"),    QStringLiteral("CREATE"),   QStringLiteral("ALTER"),
        QStringLiteral("DROP"),      QStringLiteral("WITH"),     QStringLiteral("BEGIN"),
        QStringLiteral("COMMIT"),    QStringLiteral("ROLLBACK"), QStringLiteral("PRAGMA"),
        QStringLiteral("REPLACE"),   QStringLiteral("VALUES"),   QStringLiteral("EXPLAIN"),
        QStringLiteral("SAVEPOINT"), QStringLiteral("RELEASE"),  QStringLiteral("VACUUM")};
    return verbs;
}

// Server statements with no meaning here, by their first word.
const QSet<QString> &serverOnlyVerbs()
{
    static const QSet<QString> verbs = {
        QStringLiteral("KILL"),        QStringLiteral("BACKUP"), QStringLiteral("RESTORE"),
        QStringLiteral("GRANT"),       QStringLiteral("REVOKE"), QStringLiteral("DENY"),
        QStringLiteral("DBCC"),        QStringLiteral("USE"),    QStringLiteral("SHUTDOWN"),
        QStringLiteral("RECONFIGURE"), QStringLiteral("SET"),    QStringLiteral("DECLARE"),
        QStringLiteral("PRINT"),       QStringLiteral("IF"),     QStringLiteral("GO")};
    return verbs;
}

// Objects of the server that CREATE, ALTER and DROP may name but SQLite lacks.
const QSet<QString> &serverOnlyObjects()
{
    static const QSet<QString> objects = {QStringLiteral("LOGIN"),     QStringLiteral("USER"),
                                          QStringLiteral("ROLE"),      QStringLiteral("DATABASE"),
                                          QStringLiteral("PROCEDURE"), QStringLiteral("PROC"),
                                          QStringLiteral("SCHEMA"),    QStringLiteral("FUNCTION")};
    return objects;
}

QString upper(const Token &t)
{
    return t.name().toUpper();
}

// Index of the next significant token at or after i, or tokens.size().
qsizetype nextSig(const QList<Token> &t, qsizetype i)
{
    while (i < t.size() && t[i].kind == Kind::Space)
        ++i;
    return i;
}

// A text of the statement for a message, shortened.
QString shown(QStringView text)
{
    constexpr qsizetype kShown = 40;
    return text.size() > kShown ? text.left(kShown).toString() + QStringLiteral("...")
                                : text.toString();
}

// The server's own refusal of a statement it cannot read.
[[noreturn]] void incorrectSyntaxNear(const Token &t)
{
    throw rt::Error(ErrCommandFailed,
                    QStringLiteral("Incorrect syntax near '%1'.").arg(shown(t.text)));
}

// Index of the ")" matching the "(" at i. One never closed is an error: nothing after it may
// be taken for part of what a rewrite erases.
qsizetype closing(const QList<Token> &t, qsizetype i)
{
    int depth = 0;
    for (qsizetype k = i; k < t.size(); ++k) {
        if (t[k].is("("))
            ++depth;
        else if (t[k].is(")") && --depth == 0)
            return k;
    }
    const QList<Token> sig = SqlTokenizer::significant(t);
    incorrectSyntaxNear(sig.isEmpty() ? t[i] : sig.last());
}

// Erases tokens (inclusive); a blank takes their place where the tokens on either side would
// otherwise touch and read as one ('a' and 'b' as 'a''b').
void erase(QList<Token> &t, qsizetype from, qsizetype to)
{
    t.remove(from, to - from + 1);
    if (from > 0 && from < t.size() && t[from - 1].kind != Kind::Space
        && t[from].kind != Kind::Space)
        t.insert(from, {Kind::Space, QStringLiteral(" ")});
}

Token word(const QString &text)
{
    return {Kind::Word, text};
}

// Rewrites that apply anywhere in a statement.
void rewriteCommon(QList<Token> &t)
{
    for (qsizetype i = 0; i < t.size(); ++i) {
        Token &tok = t[i];
        if (tok.kind == Kind::String && !tok.text.startsWith(QLatin1Char('\''))) {
            // N'text' -> 'text'; right after another literal the two would read as one.
            if (i > 0 && t[i - 1].kind == Kind::String)
                incorrectSyntaxNear(tok);
            tok.text.remove(0, 1);
            continue;
        }
        if (tok.kind == Kind::Space && tok.text.startsWith(QLatin1String("/*"))) {
            tok.text = QStringLiteral(" "); // SQLite's comments do not nest
            continue;
        }
        if (tok.kind != Kind::Word && tok.kind != Kind::Quoted)
            continue;
        const QString u = upper(tok);
        const qsizetype n = nextSig(t, i + 1);
        const bool callFollows = n < t.size() && t[n].is("(");
        if (tok.kind == Kind::Word && u == QLatin1String("ISNULL") && callFollows) {
            tok.text = QStringLiteral("ifnull");
        } else if (tok.kind == Kind::Word && u == QLatin1String("SUBSTRING") && callFollows) {
            tok.text = QStringLiteral("substr");
        } else if (tok.kind == Kind::Word && u == QLatin1String("@@IDENTITY")) {
            tok.text = QStringLiteral("last_insert_rowid()");
        } else if (tok.kind == Kind::Word && u == QLatin1String("SCOPE_IDENTITY") && callFollows) {
            // A trigger's inserts never change it here either.
            tok.text = QStringLiteral("last_insert_rowid");
        } else if (u == QLatin1String("DBO") && n < t.size() && t[n].is(".")) {
            erase(t, i, n);
            --i;
        } else if (tok.kind == Kind::Word && u == QLatin1String("WITH") && callFollows) {
            // Table hints: "With (RowLock)", "WITH (NOLOCK, READPAST)".
            const qsizetype h = nextSig(t, n + 1);
            if (h < t.size() && tableHints().contains(upper(t[h]))) {
                erase(t, i, closing(t, n));
                --i;
            }
        } else if (tok.kind == Kind::Word
                   && (u == QLatin1String("ON") || u == QLatin1String("TEXTIMAGE_ON"))
                   && n < t.size() && upper(t[n]) == QLatin1String("PRIMARY")) {
            const qsizetype after = nextSig(t, n + 1);
            if (after >= t.size() || !t[after].is("key")) {
                erase(t, i, n);
                --i;
            }
        }
    }
}

// Column types of the server in a table definition.
void rewriteTypes(QList<Token> &t)
{
    for (auto &tok : t) {
        if (tok.kind != Kind::Word && tok.kind != Kind::Quoted)
            continue;
        const QString u = upper(tok);
        if (u == QLatin1String("IMAGE"))
            tok = word(QStringLiteral("BLOB"));
        else if (u == QLatin1String("NTEXT"))
            tok = word(QStringLiteral("TEXT"));
    }
}

// Puts words in place of the tokens from..to (inclusive), with a blank between them and a word,
// literal or name on either side, which would otherwise read as one with them.
void replace(QList<Token> &t, qsizetype from, qsizetype to, const QString &words)
{
    t.remove(from, to - from + 1);
    const auto touches = [&](qsizetype k) {
        return k >= 0 && k < t.size() && t[k].kind != Kind::Space && t[k].kind != Kind::Symbol;
    };
    qsizetype at = from;
    if (touches(at - 1))
        t.insert(at++, {Kind::Space, QStringLiteral(" ")});
    t.insert(at, word(words));
    if (touches(at + 1))
        t.insert(at + 1, {Kind::Space, QStringLiteral(" ")});
}

// "Col numeric (18,0) identity (1,1) not null" -> "Col INTEGER PRIMARY KEY AUTOINCREMENT not
// null": the type becomes SQLite's row number and the identity property its key. Only the type
// and the property change: every constraint of the column, before or after the property
// (CHECK, DEFAULT, NOT NULL, UNIQUE, COLLATE, a key of its own), stays as written.
void rewriteIdentity(QList<Token> &t)
{
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (!(t[i].kind == Kind::Word && upper(t[i]) == QLatin1String("IDENTITY")))
            continue;
        // The property: IDENTITY [(seed, increment)] [NOT FOR REPLICATION].
        qsizetype end = i;
        qsizetype n = nextSig(t, i + 1);
        if (n < t.size() && t[n].is("(")) {
            end = closing(t, n);
            n = nextSig(t, end + 1);
        }
        if (n < t.size() && t[n].is("not")) {
            const qsizetype f = nextSig(t, n + 1);
            const qsizetype r = f < t.size() ? nextSig(t, f + 1) : f;
            if (r < t.size() && t[f].is("for") && t[r].is("replication"))
                end = r;
        }
        // The column: from the first token after the "(", "," or ADD before it to the last
        // before the "," or ")" after it.
        int depth = 0;
        qsizetype start = i;
        for (qsizetype k = i - 1; k >= 0; --k) {
            if (t[k].is(")"))
                ++depth;
            else if (t[k].is("(") && depth-- == 0)
                break;
            else if ((t[k].is(",") || t[k].is("add")) && depth == 0)
                break;
            start = k;
        }
        const qsizetype name = nextSig(t, start);
        if (name >= i)
            continue;
        qsizetype last = end;
        depth = 0;
        for (qsizetype k = end + 1; k < t.size(); ++k) {
            if (t[k].is("("))
                ++depth;
            else if ((t[k].is(")") && depth-- == 0) || (t[k].is(",") && depth == 0))
                break;
            last = k;
        }
        // A PRIMARY KEY of the column's own takes AUTOINCREMENT after it; SQLite allows one key.
        qsizetype key = -1;
        depth = 0;
        for (qsizetype k = name + 1; k <= last; ++k) {
            if (t[k].is("("))
                ++depth;
            else if (t[k].is(")"))
                --depth;
            else if (depth == 0 && t[k].is("primary")) {
                const qsizetype after = nextSig(t, k + 1);
                if (after <= last && t[after].is("key"))
                    key = after;
            }
        }
        // The type: a name and its "(precision, scale)"; none when the property follows the name.
        qsizetype typeStart = nextSig(t, name + 1);
        qsizetype typeEnd = typeStart;
        if (typeStart < i) {
            const qsizetype p = nextSig(t, typeStart + 1);
            if (p < i && t[p].is("("))
                typeEnd = closing(t, p);
        }
        if (typeEnd >= i)
            typeStart = -1;

        // From the right, so that the places to the left stay where they were.
        const QString autoincrement = QStringLiteral("AUTOINCREMENT");
        const auto add = [&](qsizetype after, const QString &text) {
            t.insert(after + 1, word(text));
            t.insert(after + 1, {Kind::Space, QStringLiteral(" ")});
        };
        if (key > end)
            add(key, autoincrement);
        if (key >= 0) {
            erase(t, i, end);
            // The blank that stood before the property goes with it.
            const bool blankBefore =
                t[i - 1].kind == Kind::Space && t[i - 1].text.trimmed().isEmpty();
            if (blankBefore
                && (i == t.size() || t[i].kind == Kind::Space || t[i].is(")") || t[i].is(",")))
                t.remove(i - 1);
        } else {
            replace(t, i, end,
                    (typeStart < 0 ? QStringLiteral("INTEGER ") : QString())
                        + QStringLiteral("PRIMARY KEY ") + autoincrement);
        }
        if (key >= 0 && key < i)
            add(key, autoincrement);
        if (typeStart >= 0)
            replace(t, typeStart, typeEnd, QStringLiteral("INTEGER"));
        else if (key >= 0)
            add(name, QStringLiteral("INTEGER"));
        i = name;
    }
}

// Named or positional arguments of a procedure call: "@table_name = 'T', @x='y'" or "'T'".
QList<QPair<QString, QString>> procedureArguments(const QList<Token> &sig, qsizetype from)
{
    QList<QPair<QString, QString>> args;
    qsizetype i = from;
    while (i < sig.size()) {
        QString name;
        if (sig[i].text.startsWith(QLatin1Char('@')) && i + 1 < sig.size() && sig[i + 1].is("=")) {
            name = sig[i].text.mid(1).toLower();
            i += 2;
        }
        QString value;
        if (i < sig.size()) {
            value = sig[i].kind == Kind::String ? sig[i].stringValue() : sig[i].text;
            if (sig[i].is("null"))
                value.clear();
            ++i;
        }
        args.append({name, value});
        if (i < sig.size() && sig[i].is(","))
            ++i;
    }
    return args;
}

QString argument(const QList<QPair<QString, QString>> &args, const QString &name, int position)
{
    for (const auto &a : args) {
        if (a.first == name)
            return a.second;
    }
    if (position < args.size() && args[position].first.isEmpty())
        return args[position].second;
    return {};
}

BoundValue text(const QString &s)
{
    BoundValue b;
    b.value = rt::Variant(s);
    b.type = adVarChar;
    return b;
}

SqliteDialect::Statement catalogue(const QString &sql, const QList<QString> &values)
{
    SqliteDialect::Statement s;
    s.kind = SqliteDialect::Statement::Kind::Generated;
    s.sql = sql;
    for (const auto &v : values)
        s.binds.append(text(v));
    return s;
}

SqliteDialect::Statement spTables(const QList<Token> &sig)
{
    const auto args = procedureArguments(sig, 1);
    QString pattern = argument(args, QStringLiteral("table_name"), 0);
    return catalogue(
        QStringLiteral("SELECT NULL AS TABLE_QUALIFIER, 'dbo' AS TABLE_OWNER, name AS TABLE_NAME, "
                       "CASE type WHEN 'view' THEN 'VIEW' ELSE 'TABLE' END AS TABLE_TYPE, "
                       "NULL AS REMARKS FROM sqlite_master WHERE type IN ('table', 'view') "
                       "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                       "AND name LIKE ? ESCAPE '\\' ORDER BY name"),
        {SqliteDialect::likePattern(pattern.isEmpty() ? QStringLiteral("%") : pattern)});
}

SqliteDialect::Statement spColumns(const QList<Token> &sig)
{
    const auto args = procedureArguments(sig, 1);
    const QString table = argument(args, QStringLiteral("table_name"), 0);
    const QString column = argument(args, QStringLiteral("column_name"), 3);
    return catalogue(
        QStringLiteral("SELECT NULL AS TABLE_QUALIFIER, 'dbo' AS TABLE_OWNER, m.name AS "
                       "TABLE_NAME, p.name AS COLUMN_NAME, p.type AS TYPE_NAME, "
                       "CASE p.\"notnull\" WHEN 0 THEN 1 ELSE 0 END AS NULLABLE, "
                       "p.dflt_value AS COLUMN_DEF, p.cid + 1 AS ORDINAL_POSITION "
                       "FROM sqlite_master m JOIN pragma_table_info(m.name) p "
                       "WHERE m.type IN ('table', 'view') AND m.name LIKE ? ESCAPE '\\' "
                       "AND p.name LIKE ? ESCAPE '\\' ORDER BY m.name, p.cid"),
        {SqliteDialect::likePattern(table.isEmpty() ? QStringLiteral("%") : table),
         SqliteDialect::likePattern(column.isEmpty() ? QStringLiteral("%") : column)});
}

// Compares significant tokens with a template in which the string '$' takes any string
// literal (its value is captured); words compare without regard to case.
bool matches(const QList<Token> &sig, const QString &templ, QStringList *captures)
{
    const QList<Token> t = SqlTokenizer::significant(SqlTokenizer::tokenize(templ));
    if (t.size() != sig.size())
        return false;
    QStringList found;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i].kind == Kind::String && t[i].stringValue() == QLatin1String("$")) {
            if (sig[i].kind != Kind::String)
                return false;
            found.append(sig[i].stringValue());
        } else if (t[i].text.compare(sig[i].text, Qt::CaseInsensitive) != 0) {
            return false;
        }
    }
    *captures = found;
    return true;
}

} // namespace

void SqliteDialect::checkComplete(const QList<SqlTokenizer::Token> &tokens)
{
    for (const Token &t : tokens) {
        if (t.closed)
            continue;
        if (t.kind == Kind::Space)
            throw rt::Error(ErrCommandFailed, QStringLiteral("Missing end comment mark '*/'."));
        const qsizetype open = t.text.indexOf(t.kind == Kind::String ? u'\'' : t.text.at(0));
        throw rt::Error(ErrCommandFailed,
                        QStringLiteral("Unclosed quotation mark after the character string '%1'.")
                            .arg(shown(QStringView(t.text).mid(open + 1))));
    }
}

QString SqliteDialect::refusal(const QString &form)
{
    return QStringLiteral("The embedded database does not support %1.").arg(form);
}

QString SqliteDialect::likePattern(const QString &p)
{
    QString out;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p.at(i);
        if (c == QLatin1Char('[')) {
            const qsizetype close = p.indexOf(QLatin1Char(']'), i + 1);
            if (close == i + 2) {
                // "[_]" stands for the character itself.
                const QChar lit = p.at(i + 1);
                if (lit == QLatin1Char('%') || lit == QLatin1Char('_') || lit == QLatin1Char('\\'))
                    out += QLatin1Char('\\');
                out += lit;
                i = close;
                continue;
            }
            if (close > i) {
                out += QLatin1Char('_'); // a class of characters: any one character
                i = close;
                continue;
            }
        }
        if (c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

SqliteDialect::Statement SqliteDialect::translate(const QString &statement)
{
    QList<Token> t = SqlTokenizer::tokenize(statement);
    checkComplete(t);
    QList<Token> sig = SqlTokenizer::significant(t);
    Statement out;
    if (sig.isEmpty()) {
        out.sql = statement;
        return out;
    }
    const QString verb = upper(sig[0]);
    const QString second = sig.size() > 1 ? upper(sig[1]) : QString();
    QStringList captured;

    if (verb == QLatin1String("EXEC") || verb == QLatin1String("EXECUTE")) {
        if (sig.size() > 1
            && (second == QLatin1String("SP_TABLES") || second == QLatin1String("SP_COLUMNS"))) {
            sig.removeFirst();
            return second == QLatin1String("SP_TABLES") ? spTables(sig) : spColumns(sig);
        }
        throw rt::Error(ErrCommandFailed,
                        refusal(QStringLiteral("stored procedure calls (%1)")
                                    .arg(sig.size() > 1 ? sig[1].text : verb)));
    }
    if (verb == QLatin1String("SP_TABLES"))
        return spTables(sig);
    if (verb == QLatin1String("SP_COLUMNS"))
        return spColumns(sig);
    if (verb.startsWith(QLatin1String("SP_")) || verb.startsWith(QLatin1String("XP_")))
        throw rt::Error(ErrCommandFailed,
                        refusal(QStringLiteral("the system procedure ") + sig[0].text));
    if (serverOnlyVerbs().contains(verb))
        throw rt::Error(ErrCommandFailed, refusal(verb));
    if ((verb == QLatin1String("CREATE") || verb == QLatin1String("ALTER")
         || verb == QLatin1String("DROP"))
        && serverOnlyObjects().contains(second)) {
        throw rt::Error(ErrCommandFailed, refusal(verb + QLatin1Char(' ') + second));
    }
    if (!sqlVerbs().contains(verb)) {
        throw rt::Error(ErrCommandFailed,
                        refusal(QStringLiteral("stored procedure calls (%1)").arg(sig[0].text)));
    }
    // "Select @@RowCount [as Name]": the count of the batch's previous statement.
    if (verb == QLatin1String("SELECT") && second == QLatin1String("@@ROWCOUNT")
        && (sig.size() == 2 || (sig.size() == 4 && sig[2].is("as")) || sig.size() == 3)) {
        out.kind = Statement::Kind::RowCount;
        out.keyName = sig.size() > 2 ? sig.last().name() : QString();
        return out;
    }
    // The index check: the index catalogue of the server, read from SQLite's.
    if (matches(sig,
                QStringLiteral("Select Object_Name(id) as TABLE_NAME, name as INDEX_NAME from "
                               "sysindexes Where id = Object_Id('$') and name = '$'"),
                &captured)) {
        return catalogue(QStringLiteral("SELECT tbl_name AS TABLE_NAME, name AS INDEX_NAME FROM "
                                        "sqlite_master WHERE type = 'index' AND tbl_name = ? "
                                        "COLLATE NOCASE AND name = ? COLLATE NOCASE"),
                         captured);
    }
    if (verb == QLatin1String("ALTER") && second == QLatin1String("TABLE")) {
        for (qsizetype i = 2; i < sig.size(); ++i) {
            if (sig[i].is("alter") && i + 1 < sig.size() && sig[i + 1].is("column"))
                throw rt::Error(ErrCommandFailed, refusal(QStringLiteral("ALTER COLUMN")));
            if (sig[i].is("constraint") && i + 3 < sig.size() && sig[i + 2].is("primary")
                && sig[i + 3].is("key")) {
                // ALTER TABLE [dbo].[T] WITH NOCHECK ADD CONSTRAINT [PK_T] PRIMARY KEY
                // NONCLUSTERED ( [NumRegisto] ) ON [PRIMARY]
                out.kind = Statement::Kind::AddPrimaryKey;
                qsizetype tableAt = 2;
                if (tableAt + 1 < sig.size() && sig[tableAt + 1].is("."))
                    tableAt += 2;
                out.table = sig[tableAt].name();
                out.keyName = sig[i + 1].name();
                QStringList cols;
                qsizetype k = i + 4;
                while (k < sig.size() && !sig[k].is("("))
                    ++k;
                if (k == sig.size())
                    incorrectSyntaxNear(sig.last());
                const qsizetype close = closing(sig, k);
                for (++k; k < close; ++k) {
                    if (!sig[k].is(","))
                        cols.append(sig[k].name());
                }
                out.columns = cols.join(QStringLiteral(", "));
                return out;
            }
        }
    }
    rewriteCommon(t);
    if (verb == QLatin1String("CREATE") || verb == QLatin1String("ALTER")) {
        rewriteTypes(t);
        if (second == QLatin1String("TABLE"))
            rewriteIdentity(t);
        // CREATE [UNIQUE] [NON]CLUSTERED INDEX: SQLite knows no clustering.
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i].is("clustered") || t[i].is("nonclustered"))
                t[i].text.clear();
        }
    }
    out.sql = SqlTokenizer::join(t).trimmed();
    return out;
}

} // namespace ado
