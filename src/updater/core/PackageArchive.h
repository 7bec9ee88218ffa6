#pragma once

#include <QString>
#include <QStringList>

namespace rastel {

// What an update package may hold, and its unpacking into the staging folder with its
// sub-folders. A package brings program files: plain files and folders under the program
// folder, never a link, a path that leaves the folder, or the site's settings and data.
class PackageArchive
{
public:
    // Names no package may bring, in any folder and in any case: the site's settings, its
    // databases, the programs' lock and log files, and the install's own folders (the rule the
    // install journal applies too).
    static bool isSiteFile(const QString &path);

    // The entry's path relative to the program folder ("lib/extra.txt", a folder without its
    // trailing "/"); empty when the name must be refused.
    static QString entryPath(const QString &entryName);

    // Checks every entry of the package at zipPath and adds the files' paths to *files and
    // their sizes to *total; false with the reason in *why when the package cannot be read, an
    // entry is refused (protectedPaths are refused too, besides the site's files), or the total
    // would pass limit.
    static bool check(const QString &zipPath, const QString &package,
                      const QStringList &protectedPaths, qint64 limit, qint64 *total,
                      QStringList *files, QString *why);

    // Unpacks a checked package into folder, each file synced; a file of an earlier package is
    // replaced. False with the reason in *why.
    static bool extract(const QString &zipPath, const QString &folder, QString *why);
};

} // namespace rastel
