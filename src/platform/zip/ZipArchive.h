#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

// What an extraction did. When ok is false nothing was written and files is empty.
struct UnzipResult
{
    bool ok = false;
    QString error;
    // Full paths of the extracted files, in the order of the archive's entries.
    QStringList files;
    // One log text per entry that was left out (refused name or link, repeated name).
    QStringList skipped;
    // The failure lies in the archive itself (not a zip, damaged, larger unpacked than allowed),
    // not in the disk it was written to: the same file fails the same way again.
    bool damaged = false;
};

// One entry of an archive as stored: the name as written (folder parts included), the size it
// unpacks to, and whether it is marked as a symbolic link.
struct ZipEntryInfo
{
    QString name;
    qint64 size = 0;
    bool link = false;
};

// One entry of a new archive: the file at path, or, when path is empty, bytes held in memory.
// Stored entries go in without compression (enciphered bytes do not shrink).
struct ZipInput
{
    QString name;
    QString path;
    QByteArray bytes;
    bool stored = false;
};

// Zip archives over libzip. Entry names come from outside, so extraction flattens every name
// to its last part and writes only into the given folder.
class ZipArchive
{
public:
    // Well above the 20 MiB transfer limit, low enough to stop a zip bomb.
    static constexpr qint64 kDefaultMaxTotalSize = qint64(64) * 1024 * 1024;

    // Packs the files into a new archive at zipPath (an existing file is replaced), each under
    // its own file name, in the given order. The files also named in storedOnly go in without
    // compression (enciphered bytes do not shrink). On failure returns false with a reason in
    // *error.
    static bool pack(const QString &zipPath, const QStringList &files, QString *error = nullptr,
                     const QStringList &storedOnly = {});
    // The same with each entry's name, source and method given, in the given order.
    static bool pack(const QString &zipPath, const QList<ZipInput> &inputs,
                     QString *error = nullptr);

    // Extracts every entry into folder (made when missing) under entryFileName(), replacing files
    // of the same name. Refused and repeated entries are skipped (the first of a name is kept).
    // A damaged archive, or one whose entries unpack to more than maxTotalSize bytes, is an error
    // and writes nothing. Unstaged, the files are written in place, for a private folder whose
    // owner takes a failure's leftovers away: a damaged archive may then leave some behind.
    static UnzipResult extract(const QString &zipPath, const QString &folder,
                               qint64 maxTotalSize = kDefaultMaxTotalSize, bool staged = true);

    // Lists the entries in the archive's order without unpacking anything. False, with a reason
    // in *error, when the archive cannot be read.
    static bool entries(const QString &zipPath, QList<ZipEntryInfo> *list,
                        QString *error = nullptr);

    // The file name an entry is extracted under: the part after the last "/" or "\", without a
    // drive prefix. Empty when the entry must be refused (nothing left, ".", "..", or a control
    // character).
    static QString entryFileName(const QString &entryName);

    // An entry name as it may go to a log or a window: control characters become "?".
    static QString printableName(QString entryName);
};

} // namespace platform
