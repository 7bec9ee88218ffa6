#include "EDiv.h"

#include <QStorageInfo>

double EDiv::FreeSpace(const QString &strDisco, std::int32_t enumUnidades) const
{
    const QStorageInfo disk(strDisco);
    if (strDisco.isEmpty() || !disk.isValid() || !disk.isReady())
        return 0;
    // Every free byte of the disk, also those kept for the system's own use.
    const double bytes = double(disk.bytesFree());
    switch (enumUnidades) {
    case 0:
        return bytes;
    case 1:
        return bytes / 1024;
    case 2:
        // Thousands of kilobytes, as the sizes shown to users have always been computed.
        return bytes / 1024000;
    default:
        return 0;
    }
}

void EDiv::MudaResolucao(std::int32_t, std::int32_t) const
{
    // The display mode belongs to the desktop session on Linux; a program does not
    // switch it. Callers see what they saw when a mode change was refused.
}

QString EDiv::BrowseForOutLookContacts() const
{
    return QString();
}
