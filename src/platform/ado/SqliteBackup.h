#pragma once

#include <QString>

namespace ado {

// Copies a whole SQLite database with SQLite's online backup: a consistent copy even while
// other connections use the source. The destination is replaced page by page; its folder
// must exist. Failures raise rt::Error with SQLite's text.
class SqliteBackup
{
public:
    static void copy(const QString &fromFile, const QString &toFile);
};

} // namespace ado
