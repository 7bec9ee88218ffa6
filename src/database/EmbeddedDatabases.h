#pragma once

#include <QString>

namespace database {

// The embedded database's folder model, as the connection layer reads it: the server
// "sqlite:" or "sqlite:<folder>" (relative to the program folder) names a folder, and a
// database is the file <folder>/<database>.sqlite in it.
class EmbeddedDatabases
{
public:
    static bool isEmbedded(const QString &server);
    // The file a database of that name is; raises rt::Error for a name that cannot be a
    // file name.
    static QString fileOf(const QString &server, const QString &database);
    // The file of an existing database, its name compared without regard to case (an
    // exact match first); empty when there is none.
    static QString existingFileOf(const QString &server, const QString &database);
    // "<folder>/backup/Back<database>.dat", or the same file name in the given folder.
    static QString backupFileOf(const QString &server, const QString &database,
                                const QString &folder = QString());
};

} // namespace database
