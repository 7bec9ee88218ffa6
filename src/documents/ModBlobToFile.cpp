#include "ModBlobToFile.h"

#include "platform/ado/AdoTypes.h"
#include "platform/ado/Field.h"
#include "runtime/CodePage1252.h"
#include "runtime/RtError.h"

#include <QFile>
#include <QSaveFile>

namespace documents {

namespace {

constexpr qint64 kPieceSize = 16384;

bool isText(int type)
{
    return type == ado::adLongVarChar || type == ado::adLongVarWChar;
}

bool isBinary(int type)
{
    return type == ado::adLongVarBinary;
}

[[noreturn]] void fileError(int number, const QString &fileName)
{
    throw rt::Error(number,
                    QStringLiteral("%1: %2").arg(rt::Error::standardDescription(number), fileName));
}

// The bytes a column value stands for in the file: text as single-byte characters.
QByteArray bytesOf(const rt::Variant &piece, bool text)
{
    if (piece.isNull() || piece.isEmpty())
        return {};
    return text ? rt::toCp1252(piece.toString()) : piece.toBytes();
}

qint64 lengthOf(const rt::Variant &piece, bool text)
{
    return text ? piece.toString().size() : piece.toBytes().size();
}

void put(QSaveFile &file, const QByteArray &bytes)
{
    if (file.write(bytes) != bytes.size())
        fileError(rt::ErrDeviceIO, file.fileName());
}

// Pieces until `size` has been read, the last taking what remains.
void WriteChunks(QSaveFile &file, ado::Field &field, qint64 size, bool text)
{
    for (qint64 done = 0; done < size;) {
        const rt::Variant piece = field.GetChunk(std::min(kPieceSize, size - done));
        if (piece.isNull())
            break;
        put(file, bytesOf(piece, text));
        done += lengthOf(piece, text);
    }
}

// Pieces until a read gives Null or a piece shorter than a whole one.
void WriteUnsized(QSaveFile &file, ado::Field &field, bool text)
{
    for (;;) {
        const rt::Variant piece = field.GetChunk(kPieceSize);
        if (piece.isNull())
            return;
        put(file, bytesOf(piece, text));
        if (lengthOf(piece, text) < kPieceSize)
            return;
    }
}

// Pieces of the file, the last one what remains, appended to the field.
void ReadChunks(QFile &file, ado::Field &field, bool text)
{
    while (!file.atEnd()) {
        const QByteArray piece = file.read(kPieceSize);
        if (piece.isEmpty())
            fileError(rt::ErrDeviceIO, file.fileName());
        field.AppendChunk(text ? rt::Variant(rt::fromCp1252(piece))
                               : rt::Variant::fromBytes(piece));
    }
}

} // namespace

void BlobToFile(ado::Field &field, const QString &fileName, qint64 size, qint64 threshold)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        fileError(rt::ErrPathFileAccess, fileName);
    const int type = field.Type();
    if (isText(type) || isBinary(type)) {
        const bool text = isText(type);
        if (size == -1)
            WriteUnsized(file, field, text);
        else if (size <= threshold)
            put(file, bytesOf(field.Value(), text));
        else
            WriteChunks(file, field, size, text);
    }
    // A failed flush of the last bytes (a full disk) would not stop commit() from replacing
    // the old file with a short one.
    if (!file.flush() || !file.commit()) {
        file.cancelWriting();
        fileError(rt::ErrDeviceIO, fileName);
    }
}

QByteArray BlobBytes(ado::Field &field)
{
    const int type = field.Type();
    if (!isText(type) && !isBinary(type))
        return {};
    return bytesOf(field.Value(), isText(type));
}

void FileToBlob(const QString &fileName, ado::Field &field, qint64 threshold)
{
    QFile file(fileName);
    // A missing file must never be stored as an empty attachment.
    if (!file.exists())
        fileError(rt::ErrFileNotFound, fileName);
    if (!file.open(QIODevice::ReadOnly))
        fileError(rt::ErrPathFileAccess, fileName);
    const int type = field.Type();
    if (!isText(type) && !isBinary(type))
        return;
    const bool text = isText(type);
    if (file.size() <= threshold) {
        const QByteArray bytes = file.readAll();
        if (bytes.size() != file.size())
            fileError(rt::ErrDeviceIO, fileName);
        field.setValue(text ? rt::Variant(rt::fromCp1252(bytes)) : rt::Variant::fromBytes(bytes));
    } else {
        ReadChunks(file, field, text);
    }
}

void DeleteFileIfExists(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return;
    // Read-only files go too.
    file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
    file.remove();
}

} // namespace documents
