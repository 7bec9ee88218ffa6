#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace testing_support {

struct RawZipEntry
{
    QByteArray name; // stored as given: folder parts, absolute or drive names included
    QByteArray data;
    bool link = false; // marked as a Unix symbolic link whose target is data
};

// Writes an archive entry by entry with libzip, so names and attributes can be hostile.
// False when libzip refuses.
bool writeRawZip(const QString &path, const QList<RawZipEntry> &entries);

} // namespace testing_support
