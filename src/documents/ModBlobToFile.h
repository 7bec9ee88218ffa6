#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace ado {
class Field;
}

namespace documents {

// Long column values to files and back. Long text (201, 203) and long binary (205) columns
// are moved, whole up to the threshold and in pieces of 16384 above it; a column of another
// type moves nothing. Text goes through the single-byte code page. Errors of the provider or
// of file access raise rt::Error to the caller.

// Writes the field's value of the current row to the file, replacing it. size -1: the caller
// does not know the length, and the column is read in pieces until it runs out.
void BlobToFile(ado::Field &field, const QString &fileName, qint64 size, qint64 threshold);

// The bytes BlobToFile writes for the field's value of the current row, in memory.
QByteArray BlobBytes(ado::Field &field);

// Loads the file into the field; the caller saves the record. A missing or unreadable file
// raises error 53 and leaves the field as it was.
void FileToBlob(const QString &fileName, ado::Field &field, qint64 threshold);

// Deletes the file, read-only or not; a missing file or any other failure is ignored.
void DeleteFileIfExists(const QString &path);

} // namespace documents
