#pragma once

#include "runtime/Variant.h"

#include <QList>
#include <QStringList>

namespace ado {

// One result of a statement, read whole: the columns and rows of a row-returning
// statement, or only the count of affected rows.
struct ResultTable
{
    bool hasColumns = false;
    QStringList names;
    QList<int> types; // DataType of each column
    QList<QList<rt::Variant>> rows;
    qint64 rowsAffected = -1;

    static ResultTable noRows(qint64 affected = -1)
    {
        ResultTable t;
        t.rowsAffected = affected;
        return t;
    }
};

// A value sent with a statement: its value and, for Nulls, the column type it stands for.
struct BoundValue
{
    rt::Variant value;
    int type = 0; // DataType; 0 when unknown
    int direction = 1; // ParameterDirection
    QString name;
};

} // namespace ado
