#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace platform {

// One running copy per program folder: a lock file in the folder (mode 0600, whatever the umask),
// held while the program runs. Two copies on one folder would work the same outbox and
// configuration; two folders (two sites) run side by side. A lock left by a copy that died is
// taken over.
class InstanceLock
{
public:
    InstanceLock(const QString &programName, const QString &programFolder);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // False while another running copy holds the folder's lock; touches nothing then.
    bool tryLock();
    bool isLocked() const;
    // After a refused tryLock: true when a lock file stands there, false when the lock file could
    // not be made at all (a folder without write access, for instance).
    bool heldByOtherCopy() const;
    // After a refused tryLock on a lock file that stands there: whether its holder still runs,
    // that is, the process it names lives on this machine and runs the program that wrote it.
    // False for the lock of a copy that died, which tryLock takes over only when it can write a
    // file beside it (not on a full file system). True when the file does not say (a lock of
    // another machine, an unreadable one): nothing tells it apart from a running copy.
    bool holderRuns() const;
    void unlock();
    QString lockFilePath() const { return m_path; }

    // Whether the program folder, where the lock file and the program's own files are written,
    // has no room left for a small file (a full file system, or the user's quota spent).
    bool folderLacksRoom() const;
    static bool lacksRoom(const QString &folder);

    // Why a refused tryLock could not make the lock file at all, and what the operator can do
    // about it, in the program's language.
    QString failureText() const;
    // The same, decided from what the program folder is (the text names both paths).
    static QString failureText(const QString &lockFile, const QString &folder, bool exists,
                               bool isFolder, bool writable);
    // Why a lock left by a copy that died could not be taken over.
    QString staleLockText() const;

private:
    QString m_folder;
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace platform
