/*
 * Owns a Qt thread pool sized to the machine's cores; destroying it waits for running tasks.
 */
#include "PackageWorkers.h"

#include <QThread>
#include <algorithm>

namespace dravik {

PackageWorkers::PackageWorkers()
    : m_pool(std::make_unique<QThreadPool>())
{
    // At least one thread, even when Qt reports no count.
    m_pool->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

PackageWorkers::~PackageWorkers()
{
    waitForDone();
}

void PackageWorkers::waitForDone()
{
    m_pool->waitForDone();
}

int PackageWorkers::size() const
{
    return m_pool->maxThreadCount();
}

} // namespace dravik
