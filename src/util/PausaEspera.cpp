/*
 * Keeps one process-wide pause function; sleep calls it when set, otherwise blocks the thread for
 * the milliseconds.
 */
#include "PausaEspera.h"

#include <QThread>

namespace util {

namespace {
PausaEspera::Pausa &installed()
{
    static PausaEspera::Pausa pausa;
    return pausa;
}
} // namespace

void PausaEspera::set(Pausa pausa)
{
    installed() = std::move(pausa);
}

void PausaEspera::sleep(int milliseconds)
{
    if (installed())
        installed()(milliseconds);
    else
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

} // namespace util
