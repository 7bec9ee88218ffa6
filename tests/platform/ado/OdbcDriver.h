#pragma once

#include <QFile>
#include <QString>

// The SQLite3 ODBC driver by its registered name, or by its library when unregistered.
inline QString sqliteOdbcDriver()
{
    QFile ini("/etc/odbcinst.ini");
    if (ini.open(QIODevice::ReadOnly) && ini.readAll().contains("[SQLite3]"))
        return "{SQLite3}";
    return "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
}
