/*
 * Wraps ZipArchive for one package. Zip and Unzip both replace the last error. Unzip records the
 * extracted paths, logs each skipped entry in the failure colour, and passes each extracted path
 * to FileExtracted, which appends the bare name to FileList once.
 */
#include "WCImportExportFilesDB.h"

#include "ZipArchive.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"

namespace platform {

namespace {
constexpr int kFailureColour = 255;
}

bool WCImportExportFilesDB::Zip(const QStringList &files, const QString &archivePath,
                                const QStringList &storedOnly)
{
    m_lastError.clear();
    return ZipArchive::pack(archivePath, files, &m_lastError, storedOnly);
}

bool WCImportExportFilesDB::Unzip(const QString &archivePath, const QString &folder, bool staged)
{
    const UnzipResult result =
        ZipArchive::extract(archivePath, folder, ZipArchive::kDefaultMaxTotalSize, staged);
    m_lastError = result.error;
    // Replaced on each call, while FileList keeps growing across calls on the same instance.
    m_extracted = result.files;
    for (const QString &line : result.skipped)
        rt::notifier().logLine(line, kFailureColour);
    for (const QString &path : result.files)
        FileExtracted(path);
    return result.ok;
}

void WCImportExportFilesDB::FileExtracted(const QString &path)
{
    const QString trimmed = rt::trim(path);
    // Either separator counts: for "a\b/c.txt" the later one, "/", is taken, leaving "c.txt".
    const qsizetype slash = std::max(trimmed.lastIndexOf(u'/'), trimmed.lastIndexOf(u'\\'));
    // A path without any folder part names no file.
    if (slash < 0)
        return;
    const QString name = trimmed.mid(slash + 1);
    if (name.isEmpty())
        return;
    // Exact names: a substring test would drop "42.txt" beside "...000000000042.txt".
    if (m_fileList.split(u'|', Qt::SkipEmptyParts).contains(name))
        return;
    m_fileList += name + u'|';
}

} // namespace platform
