#include "platform/ipc/InstanceLock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace platform {

InstanceLock::InstanceLock(const QString &programName, const QString &programFolder)
    : m_folder(QDir(programFolder).absolutePath())
    , m_path(QDir(programFolder).filePath(programName + QStringLiteral(".lock")))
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

QString InstanceLock::failureText() const
{
    const QFileInfo folder(m_folder);
    return failureText(m_path, m_folder, folder.exists(), folder.isDir(), folder.isWritable());
}

QString InstanceLock::failureText(const QString &lockFile, const QString &folder, bool exists,
                                  bool isFolder, bool writable)
{
    const QString start =
        QStringLiteral("Não foi possível criar o ficheiro de bloqueio \"%1\": ").arg(lockFile);
    if (!exists || !isFolder)
        return start
            + QStringLiteral("a pasta do programa \"%1\" não existe. Instale o programa numa "
                             "pasta que exista e inicie-o a partir dela.")
                  .arg(folder);
    if (!writable)
        return start
            + QStringLiteral("a pasta do programa \"%1\" não permite escrita (por exemplo, uma "
                             "pasta só de leitura). Dê ao utilizador que inicia o programa "
                             "permissão de escrita nessa pasta, onde o programa guarda também a "
                             "sua configuração.")
                  .arg(folder);
    return start
        + QStringLiteral("verifique o espaço livre e as permissões da pasta do programa \"%1\".")
              .arg(folder);
}

} // namespace platform
