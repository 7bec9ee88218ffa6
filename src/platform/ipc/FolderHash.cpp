/*
 * Hashes a name with the folder's canonical path (its cleaned absolute path when the folder does
 * not exist) into the first 32 hex digits of a SHA-256.
 */
#include "FolderHash.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace platform {

QString folderHash(const QString &name, const QString &folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    const QString normal =
        canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    // The NUL keeps the boundary between name and folder, so two different pairs never join into
    // the same bytes.
    const QByteArray key = name.toUtf8() + '\0' + normal.toUtf8();
    return QString::fromLatin1(
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
}

} // namespace platform
