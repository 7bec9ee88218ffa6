#pragma once

#include "ResultTable.h"
#include "SqlTokenizer.h"

#include <QList>
#include <QString>

namespace ado {

// Rewrites the SQL Server statements the program emits into SQLite statements. It works
// on tokens, so string literals and quoted names are never changed. What has no meaning on
// the embedded database (logins, roles, users, Kill, backups, other system procedures,
// ALTER COLUMN, stored procedure calls) raises rt::Error naming the form.
class SqliteDialect
{
public:
    struct Statement
    {
        enum class Kind {
            Plain, // run sql with the caller's values
            Generated, // run sql with binds (a catalogue query standing in for a procedure)
            AddPrimaryKey, // record the key `keyName` of `table` on `columns`
            RowCount // one row, column `keyName`: the rows of the batch's previous statement
        };
        Kind kind = Kind::Plain;
        QString sql;
        QList<BoundValue> binds;
        QString table;
        QString keyName;
        QString columns;
    };

    // One statement of the text (the caller splits at ";"). A statement the server could not
    // read either (a "(" of a rewritten form never closed, two literals side by side) raises
    // rt::Error rather than run with a meaning the server would never give it.
    static Statement translate(const QString &statement);
    // Raises rt::Error, in the server's words, when the text ends inside a literal, a quoted
    // name or a comment: SQLite would take the rest of it as closed (an open comment as
    // ending the statement) and run what is left.
    static void checkComplete(const QList<SqlTokenizer::Token> &tokens);

    // A SQL Server LIKE pattern as a SQLite LIKE pattern with "\" as the escape.
    static QString likePattern(const QString &sqlServerPattern);
    // The text of the refusal raised for a form.
    static QString refusal(const QString &form);
};

} // namespace ado
