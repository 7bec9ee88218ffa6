#include "platform/ipc/InstanceLock.h"

#include <QDir>
#include <QLockFile>

namespace platform {

InstanceLock::InstanceLock(const QString &programName, const QString &programFolder)
    : m_path(QDir(programFolder).filePath(programName + QStringLiteral(".lock")))
    , m_lock(std::make_unique<QLockFile>(m_path))
{
    // The program holds the lock for days: only a dead holder makes it stale, never its age.
    m_lock->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::tryLock()
{
    return m_lock->isLocked() || m_lock->tryLock(0);
}

bool InstanceLock::isLocked() const
{
    return m_lock->isLocked();
}

bool InstanceLock::heldByOtherCopy() const
{
    return m_lock->error() == QLockFile::LockFailedError;
}

void InstanceLock::unlock()
{
    m_lock->unlock();
}

} // namespace platform
