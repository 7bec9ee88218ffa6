/*
 * Lends reusable package folders: lease() takes a free path or makes a new temporary folder, which
 * stays alive in m_folders until the PackageFolders object goes. A Lease returns its path to the
 * free list when it is destroyed or replaced by a move. lease() and giveBack both hold the mutex,
 * so any thread may use them.
 */
#include "PackageFolders.h"

#include <QDir>
#include <utility>

namespace dravik {

namespace {

QString &workFolder()
{
    // A function-local static, so the setting is shared by every PackageFolders and by MakeFolder.
    static QString folder;
    return folder;
}

} // namespace

void PackageFolders::SetWorkFolder(const QString &folder)
{
    workFolder() = folder;
}

std::unique_ptr<QTemporaryDir> PackageFolders::MakeFolder(QString *why)
{
    const QString base = workFolder().isEmpty() ? QDir::tempPath() : workFolder();
    auto dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/pacote-XXXXXX"));
    // A folder whose contents' sub-folder cannot be made is not handed out, and the QTemporaryDir
    // removes it as dir goes.
    if (dir->isValid() && QDir(dir->path()).mkdir(kContentFolder))
        return dir;
    if (why)
        *why = dir->errorString();
    return nullptr;
}

PackageFolders::Lease::Lease(PackageFolders *owner, QString path)
    : m_owner(owner)
    , m_path(std::move(path))
{
}

PackageFolders::Lease::~Lease()
{
    giveBack();
}

PackageFolders::Lease::Lease(Lease &&other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr))
    , m_path(std::exchange(other.m_path, QString()))
{
}

PackageFolders::Lease &PackageFolders::Lease::operator=(Lease &&other) noexcept
{
    if (this != &other) {
        giveBack();
        m_owner = std::exchange(other.m_owner, nullptr);
        m_path = std::exchange(other.m_path, QString());
    }
    return *this;
}

void PackageFolders::Lease::giveBack()
{
    if (m_owner && !m_path.isEmpty())
        m_owner->giveBack(m_path);
    // Clearing both fields makes a second giveBack a no-op, as in the destructor after a
    // move-assignment.
    m_owner = nullptr;
    m_path.clear();
}

PackageFolders::PackageFolders() = default;

PackageFolders::~PackageFolders() = default;

PackageFolders::Lease PackageFolders::lease()
{
    const std::lock_guard lock(m_mutex);
    if (!m_free.isEmpty())
        return Lease(this, m_free.takeLast());
    // A folder per package cost more than a small document's transfer: they are reused.
    std::unique_ptr<QTemporaryDir> folder = MakeFolder();
    // The empty path is handed out but never joins the free list, since giveBack skips empty
    // paths.
    if (!folder)
        return Lease(this, QString());
    QString path = folder->path();
    m_folders.push_back(std::move(folder));
    return Lease(this, std::move(path));
}

void PackageFolders::giveBack(const QString &path)
{
    const std::lock_guard lock(m_mutex);
    m_free.append(path);
}

} // namespace dravik
