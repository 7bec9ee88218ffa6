#include "EDiv.h"

#include "platform/desktop/DisplayMode.h"

#include <QStorageInfo>

namespace util {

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

bool EDiv::MudaResolucao(std::int32_t Comprimento, std::int32_t Altura) const
{
    return platform::DisplayMode::change(Comprimento, Altura)
        == platform::DisplayMode::Result::Changed;
}

QString EDiv::BrowseForOutLookContacts() const
{
    return QString();
}

} // namespace util
