/*
 * Turns an embedded server text and a database name into file paths. fileOf reads them the way the
 * connection does. existingFileOf falls back to a case-insensitive search of the folder's .sqlite
 * files. backupFileOf places backups in a backup folder beside the data or in a given folder.
 * Relative folders resolve against the program folder: the global AppPath, or the application's
 * directory when that is empty.
 */
#include "EmbeddedDatabases.h"

#include "CSql.h"
#include "platform/ado/ConnectionText.h"
#include "runtime/Strings.h"
#include "util/ProgramGlobals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace database {

using namespace util;

namespace {

QString programFolder()
{
    const QString &app = globals().AppPath;
    return app.isEmpty() ? QCoreApplication::applicationDirPath() : app;
}

} // namespace

bool EmbeddedDatabases::isEmbedded(const QString &server)
{
    // Surrounding blanks are ignored, and "SQLite:" matches as well.
    return server.trimmed().startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive);
}

QString EmbeddedDatabases::fileOf(const QString &server, const QString &database)
{
    // The same reading of server and name as the connection's, so both name one file.
    return ado::ConnectionText::target(CSql::ConnectionText(false, server, database, QString()),
                                       programFolder())
        .sqliteFile;
}

QString EmbeddedDatabases::existingFileOf(const QString &server, const QString &database)
{
    QString file;
    try {
        file = fileOf(server, database);
    } catch (const rt::Error &) {
        return {};
    }
    const QFileInfo info(file);
    if (info.isFile())
        return file;
    const QDir folder = info.dir();
    // Searched only when no exact file exists. The match is by file name with case ignored, so
    // "Sales" can find "sales.sqlite" on a case-sensitive file system.
    const QStringList names = folder.entryList({QStringLiteral("*.sqlite")}, QDir::Files);
    for (const QString &name : names) {
        if (name.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return folder.filePath(name);
    }
    return {};
}

QString EmbeddedDatabases::backupFileOf(const QString &server, const QString &database,
                                        const QString &folder)
{
    // A database " Stock " gives "BackStock.dat".
    const QString name = QStringLiteral("Back") + rt::trim(database) + QStringLiteral(".dat");
    if (!folder.isEmpty())
        return QDir(programFolder()).absoluteFilePath(QDir(folder).filePath(name));
    // Unlike existingFileOf, this can raise rt::Error from fileOf.
    const QFileInfo data(fileOf(server, rt::trim(database)));
    return data.dir().filePath(QStringLiteral("backup/") + name);
}

} // namespace database
