#include "EDiv.h"
#include "PausaEspera.h"
#include "runtime/Services.h"

#include <QDateTime>
#include <QSysInfo>

namespace util {

void EDiv::Espera(std::int16_t NSec) const
{
    // Whole seconds, as the noted time is kept to the second: a wait of 1 ends at the next
    // second boundary, so it lasts up to one second.
    const qint64 inicio = rt::clock().now().toSecsSinceEpoch();
    for (;;) {
        const QDateTime agora = rt::clock().now();
        if (agora.toSecsSinceEpoch() - inicio >= NSec)
            return;
        // Sleep to the next boundary rather than polling; a clock that jumps is seen
        // again at the latest one second later.
        PausaEspera::sleep(1000 - agora.time().msec());
    }
}

bool EDiv::GetMachineName(rt::Variant &rpsComputerName) const
{
    const QString name = QSysInfo::machineHostName();
    if (name.isEmpty())
        return false;
    rpsComputerName = rt::Variant(name);
    return true;
}

} // namespace util
