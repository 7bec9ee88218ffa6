/*
 * Builds names and literals for statements assembled as text, and reads quoted names back. name()
 * leaves a name bare only when the tokenizer accepts it as an identifier and it is not a reserved
 * word; otherwise bracketed() wraps it, and dotted() applies name() to each part. objectParts()
 * splits a dotted name into unquoted parts, reading bracketed parts with readBracketed and
 * checking each one with isQuotable; singlePart() uses it for a wholly bracketed name. text()
 * writes a Unicode literal, and masked() hides secrets in message text.
 */
#include "SqlQuote.h"

#include "platform/ado/SqlTokenizer.h"
#include "runtime/Strings.h"

#include <QSet>
#include <algorithm>

namespace database {

namespace {

// Longest part that objectParts and singlePart accept; a part of 129 characters gives nothing.
constexpr qsizetype kMaxNameLength = 128;

// The server's reserved words: a name spelled like one must be quoted.
bool isReservedWord(const QString &name)
{
    // Built on the first call and kept for later ones.
    static const QSet<QString> words = [] {
        const QStringList list =
            QStringLiteral(
                "ADD ALL ALTER AND ANY AS ASC AUTHORIZATION BACKUP BEGIN BETWEEN BREAK BROWSE "
                "BULK BY CASCADE CASE CHECK CHECKPOINT CLOSE CLUSTERED COALESCE COLLATE COLUMN "
                "COMMIT COMPUTE CONSTRAINT CONTAINS CONTAINSTABLE CONTINUE CONVERT CREATE CROSS "
                "CURRENT CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP CURRENT_USER CURSOR "
                "DATABASE DBCC DEALLOCATE DECLARE DEFAULT DELETE DENY DESC DISK DISTINCT "
                "DISTRIBUTED DOUBLE DROP DUMP ELSE END ERRLVL ESCAPE EXCEPT EXEC EXECUTE EXISTS "
                "EXIT EXTERNAL FETCH FILE FILLFACTOR FOR FOREIGN FREETEXT FREETEXTTABLE FROM "
                "FULL FUNCTION GOTO GRANT GROUP HAVING HOLDLOCK IDENTITY IDENTITY_INSERT "
                "IDENTITYCOL IF IN INDEX INNER INSERT INTERSECT INTO IS JOIN KEY KILL LEFT LIKE "
                "LINENO LOAD MERGE NATIONAL NOCHECK NONCLUSTERED NOT NULL NULLIF OF OFF OFFSETS "
                "ON OPEN OPENDATASOURCE OPENQUERY OPENROWSET OPENXML OPTION OR ORDER OUTER OVER "
                "PERCENT PIVOT PLAN PRECISION PRIMARY PRINT PROC PROCEDURE PUBLIC RAISERROR READ "
                "READTEXT RECONFIGURE REFERENCES REPLICATION RESTORE RESTRICT RETURN REVERT "
                "REVOKE RIGHT ROLLBACK ROWCOUNT ROWGUIDCOL RULE SAVE SCHEMA SECURITYAUDIT SELECT "
                "SEMANTICKEYPHRASETABLE SEMANTICSIMILARITYDETAILSTABLE SEMANTICSIMILARITYTABLE "
                "SESSION_USER SET SETUSER SHUTDOWN SOME STATISTICS SYSTEM_USER TABLE TABLESAMPLE "
                "TEXTSIZE THEN TO TOP TRAN TRANSACTION TRIGGER TRUNCATE TRY_CONVERT TSEQUAL "
                "UNION UNIQUE UNPIVOT UPDATE UPDATETEXT USE USER VALUES VARYING VIEW WAITFOR "
                "WHEN WHERE WHILE WITH WITHIN WRITETEXT")
                .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return QSet<QString>(list.cbegin(), list.cend());
    }();
    // The match ignores case because the name is upper-cased first: "select" is found as "SELECT"
    // and so gets bracketed.
    return words.contains(name.toUpper());
}

// Whether a part, once read, can stand in a statement at all.
bool isQuotable(const QString &part)
{
    // Refusing empty parts here is how "a..b" or a lone "." ends in nothing.
    return !part.isEmpty() && part.size() <= kMaxNameLength
        && std::none_of(part.cbegin(), part.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Reads a bracketed part starting at name[at] (the "["); returns its text and moves at past
// the closing "]", or nothing when it is never closed.
std::optional<QString> readBracketed(const QString &name, qsizetype &at)
{
    QString part;
    for (qsizetype i = at + 1; i < name.size(); ++i) {
        if (name.at(i) != QLatin1Char(']')) {
            part += name.at(i);
            continue;
        }
        // Inside brackets "]]" stands for one "]": "[a]]b]" reads as "a]b", and at moves past the
        // final bracket.
        if (i + 1 < name.size() && name.at(i + 1) == QLatin1Char(']')) {
            part += QLatin1Char(']');
            ++i;
            continue;
        }
        at = i + 1;
        return part;
    }
    // Reached when the bracket is never closed, as in "[abc".
    return std::nullopt;
}

} // namespace

QString SqlQuote::name(const QString &name)
{
    // The server's regular identifiers, limited to ASCII: "#", "@" and "$" may follow the
    // first letter (as in the names of constraints on temporary tables).
    return ado::SqlTokenizer::isIdentifier(name, u"#@$") && !isReservedWord(name) ? name
                                                                                  : bracketed(name);
}

QString SqlQuote::database(const QString &name)
{
    // Blanks go before quoting: " Vendas " becomes Vendas, not "[ Vendas ]".
    return SqlQuote::name(rt::trim(name));
}

QString SqlQuote::bracketed(const QString &name)
{
    QString inner = name;
    // Doubling "]" stops a name like "a]b" from closing the bracket early: it becomes "[a]]b]".
    inner.replace(QLatin1String("]"), QLatin1String("]]"));
    return QLatin1Char('[') + inner + QLatin1Char(']');
}

QString SqlQuote::text(const QString &value)
{
    // The N prefix makes the literal Unicode; the tokenizer's quoteString supplies the quotes and
    // the doubled inner ones.
    return QLatin1Char('N') + ado::SqlTokenizer::quoteString(value);
}

QString SqlQuote::masked(QString text, const QStringList &secrets)
{
    static const QString kMask = QStringLiteral("****");
    for (const QString &secret : secrets) {
        if (secret.isEmpty())
            continue;
        QString quoted = secret;
        // For a secret "x'", the quoted form is "x''"; if the plain form were replaced first,
        // "****'" would be left in the text.
        quoted.replace(QLatin1String("'"), QLatin1String("''"));
        // The quoted form first: it may contain the plain one.
        text.replace(quoted, kMask);
        text.replace(secret, kMask);
    }
    return text;
}

std::optional<QStringList> SqlQuote::objectParts(const QString &name, int maxParts)
{
    QStringList parts;
    qsizetype at = 0;
    for (;;) {
        QString part;
        // After a bracketed part only a dot or the end may follow, so "[a]b" gives nothing.
        if (at < name.size() && name.at(at) == QLatin1Char('[')) {
            const std::optional<QString> inner = readBracketed(name, at);
            if (!inner || (at < name.size() && name.at(at) != QLatin1Char('.')))
                return std::nullopt;
            part = *inner;
        } else {
            // An unbracketed part runs to the next dot: "a.[b]" reads "a" here, then "b" through
            // the bracket branch.
            const qsizetype dot = name.indexOf(QLatin1Char('.'), at);
            const qsizetype end = dot < 0 ? name.size() : dot;
            part = name.mid(at, end - at);
            at = end;
        }
        // Having maxParts parts already means this one is extra: "a.b.c.d" with maxParts 3 is
        // refused at "d".
        if (!isQuotable(part) || parts.size() == maxParts)
            return std::nullopt;
        parts.append(part);
        if (at >= name.size())
            return parts;
        ++at; // the dot; a final one leaves an empty part, refused above
        if (at >= name.size())
            return std::nullopt;
    }
}

std::optional<QString> SqlQuote::singlePart(const QString &name)
{
    // "[a.b]" gives a.b. When bracket reading fails, the whole text is checked as it is: "[a]x"
    // comes back unchanged.
    if (name.startsWith(QLatin1Char('['))) {
        if (const std::optional<QStringList> parts = objectParts(name, 1))
            return parts->first();
    }
    if (!isQuotable(name))
        return std::nullopt;
    return name;
}

QString SqlQuote::dotted(const QStringList &parts)
{
    QStringList quoted;
    for (const QString &part : parts)
        quoted.append(name(part));
    return quoted.join(QLatin1Char('.'));
}

} // namespace database
