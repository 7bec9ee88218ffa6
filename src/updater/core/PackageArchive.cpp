/*
 * Checks update-package zip archives and unpacks them, reading entry names through the platform
 * ZipArchive helper and the bytes through libzip. check runs over every package first: it refuses
 * links, names the journal does not take as program paths, site files and protected paths, and it
 * sums the declared sizes against a limit. extract later reopens each archive, requires libzip to
 * count the same entries the helper listed, and writes each file to exactly its declared size.
 * Both go through entryPath, so extract meets the same names check accepted.
 */
#include "PackageArchive.h"

#include "platform/install/InstallJournal.h"
#include "platform/zip/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <zip.h>

namespace rastel {

namespace {

// These are deleters for unique_ptr; zip_discard closes a read-only archive without writing
// anything back to it.
struct ArchiveClose
{
    void operator()(zip_t *za) const { zip_discard(za); }
};
struct EntryClose
{
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

QString refused(const QString &package, const QString &entryName)
{
    return QStringLiteral("o pacote %1 tem uma entrada recusada: %2")
        .arg(package, platform::ZipArchive::printableName(entryName));
}

// Writes the entry's bytes to path; exactly its declared size, which the checks summed, or the
// package is damaged.
bool writeEntry(zip_t *za, zip_uint64_t index, const QString &path, qint64 size, QString *why)
{
    const std::unique_ptr<zip_file_t, EntryClose> in(zip_fopen_index(za, index, 0));
    // A file of the same name from an earlier package is removed first, so that NewOnly can create
    // it afresh; NewOnly fails when anything already stands at path.
    QFile::remove(path);
    QFile out(path);
    if (!in || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *why = QStringLiteral("não foi possível desempacotar %1").arg(path);
        return false;
    }
    char buffer[64 * 1024];
    qint64 written = 0;
    for (;;) {
        // libzip checks the entry's CRC as its end is read.
        const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
        if (n < 0) {
            *why = QStringLiteral("o pacote está danificado: %1").arg(path);
            return false;
        }
        // This is checked before the write, so no byte past the declared size reaches disk; for
        // example, with size 100 and 64 written, a read of 40 stops here.
        if (n > size - written) {
            *why = QStringLiteral("o pacote está danificado: %1 passa dos %2 bytes que o pacote "
                                  "declara")
                       .arg(path, QString::number(size));
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer, n) != n) {
            *why = QStringLiteral("não foi possível escrever %1").arg(path);
            return false;
        }
        written += n;
    }
    // A read that ends early, such as 90 of 100 bytes, is caught here instead of leaving a short
    // file behind.
    if (written != size) {
        *why = QStringLiteral("o pacote está danificado: %1 tem %2 bytes e o pacote declara %3")
                   .arg(path, QString::number(written), QString::number(size));
        return false;
    }
    // The file is flushed and synced so that its bytes are on disk and not only in buffers.
    if (!out.flush() || !platform::InstallJournal::sync(path)) {
        *why = QStringLiteral("não foi possível escrever %1").arg(path);
        return false;
    }
    return true;
}

} // namespace

bool PackageArchive::isSiteFile(const QString &path)
{
    return platform::InstallJournal::isSiteFile(path);
}

QString PackageArchive::entryPath(const QString &entryName)
{
    QString path = entryName;
    // A folder entry such as "lib/" becomes "lib", the same path its files' parent folders build.
    if (path.endsWith(u'/'))
        path.chop(1);
    return platform::InstallJournal::isProgramPath(path) ? path : QString();
}

bool PackageArchive::check(const QString &zipPath, const QString &package,
                           const QStringList &protectedPaths, qint64 limit, qint64 *total,
                           QStringList *files, QString *why)
{
    QList<platform::ZipEntryInfo> entries;
    if (!platform::ZipArchive::entries(zipPath, &entries, why))
        return false;
    for (const platform::ZipEntryInfo &entry : entries) {
        const QString path = entryPath(entry.name);
        if (entry.link || path.isEmpty()) {
            *why = refused(package, entry.name);
            return false;
        }
        if (isSiteFile(path) || protectedPaths.contains(path)) {
            *why = QStringLiteral("o pacote %1 traz %2, que é da instalação e não do programa")
                       .arg(package, platform::ZipArchive::printableName(path));
            return false;
        }
        // Checked before the sum, which would overflow with sizes declared near 2^63.
        if (entry.size < 0 || entry.size > limit - *total) {
            *why =
                QStringLiteral("os pacotes ocupam mais do que os %1 bytes permitidos").arg(limit);
            return false;
        }
        *total += entry.size;
        // Folder entries count towards the total, but only files are listed for installing.
        if (!entry.name.endsWith(u'/'))
            files->append(path);
    }
    return true;
}

bool PackageArchive::extract(const QString &zipPath, const QString &folder, QString *why)
{
    // The names as the check read them, in the archive's order.
    QList<platform::ZipEntryInfo> entries;
    int code = 0;
    // ZIP_CHECKCONS asks libzip to run its consistency checks on open. A count that differs from
    // the helper's list would mean index i does not name entries[i], so the archive is refused.
    const std::unique_ptr<zip_t, ArchiveClose> za(
        zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!za || !platform::ZipArchive::entries(zipPath, &entries, why)
        || zip_get_num_entries(za.get(), 0) != entries.size()) {
        *why = QStringLiteral("o pacote %1 está danificado").arg(QFileInfo(zipPath).fileName());
        return false;
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString &name = entries[i].name;
        const QString path = entryPath(name);
        if (path.isEmpty() || entries[i].link) {
            *why = refused(QFileInfo(zipPath).fileName(), name);
            return false;
        }
        // Joined by hand: QDir::filePath reads a name starting with ":" as a resource path.
        const QString target = folder + u'/' + path;
        const bool isFolder = name.endsWith(u'/');
        // A folder entry creates itself and a file creates its parent, so files whose folder has
        // no entry of its own still land.
        const QString parent = isFolder ? target : QFileInfo(target).path();
        if (!QDir().mkpath(parent)) {
            *why = QStringLiteral("não foi possível criar a pasta %1").arg(parent);
            return false;
        }
        if (!isFolder && !writeEntry(za.get(), zip_uint64_t(i), target, entries[i].size, why))
            return false;
    }
    return true;
}

} // namespace rastel
