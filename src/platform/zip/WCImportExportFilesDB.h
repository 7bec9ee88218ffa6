#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The compression host of the transfer cycles and of the document import and export: packs a
// list of files into one zip file and extracts a zip file into a folder, collecting the names of
// the extracted files in FileList. Callers use a new instance per package.
class WCImportExportFilesDB
{
public:
    // Packs the files (full paths) into the archive, each under its own name, in the given order;
    // those also in storedOnly without compression.
    bool Zip(const QStringList &files, const QString &archivePath,
             const QStringList &storedOnly = {});

    // Extracts every entry of the archive into the folder; one per-file event per extracted
    // file. Skipped entries are logged. A damaged archive adds nothing to FileList.
    // Unstaged, into a private folder whose owner removes a failure's leftovers
    // (ZipArchive::extract).
    bool Unzip(const QString &archivePath, const QString &folder, bool staged = true);

    // The names of the extracted files, each followed by "|", in extraction order.
    QString FileList() const { return m_fileList; }
    // The full paths of the files the last Unzip extracted, exactly as written (FileList trims
    // and joins names, so a name of blanks or one holding "|" does not show there as it is).
    QStringList ExtractedFiles() const { return m_extracted; }

    // Why the last Zip or Unzip failed.
    QString lastError() const { return m_lastError; }

    // Per-file event: takes the path's last part and appends it unless FileList already holds
    // exactly that name.
    void FileExtracted(const QString &path);

private:
    QString m_fileList;
    QStringList m_extracted;
    QString m_lastError;
};

} // namespace platform
