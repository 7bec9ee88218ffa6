#pragma once

#include "ResultTable.h"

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

    // One statement of the text (the caller splits at ";").
    static Statement translate(const QString &statement);

    // A SQL Server LIKE pattern as a SQLite LIKE pattern with "\" as the escape.
    static QString likePattern(const QString &sqlServerPattern);
    // The text of the refusal raised for a form.
    static QString refusal(const QString &form);
};

} // namespace ado
