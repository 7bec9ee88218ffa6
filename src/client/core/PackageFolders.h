#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <vector>

namespace dravik {

// A job's private folders for transfer packages, one for each package alive at a time:
// packages built or opened side by side must never share a folder, where the attachments keep
// their own names. A folder is made once and lent again to the job's next packages; all go
// when the job ends.
class PackageFolders
{
public:
    // One folder lent to one package; it is free again once the lease goes (with the package,
    // which removes its files first).
    class Lease
    {
    public:
        Lease() = default;
        ~Lease();
        Lease(Lease &&other) noexcept;
        Lease &operator=(Lease &&other) noexcept;
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;

        // Empty when no folder could be made (the package then makes its own, which reports
        // the failure).
        const QString &path() const { return m_path; }

    private:
        friend class PackageFolders;
        Lease(PackageFolders *owner, QString path);
        void giveBack();

        PackageFolders *m_owner = nullptr;
        QString m_path;
    };

    // The contents' sub-folder of every package folder.
    static inline const QString kContentFolder = QStringLiteral("ficheiros");

    // Where package folders are made: the program's work folder, which it removes on every
    // way out; the system's temporary folder when empty (the default). Set before the cycles
    // start.
    static void SetWorkFolder(const QString &folder);

    // A private folder with the contents' sub-folder; null, and why, when it cannot be made.
    static std::unique_ptr<QTemporaryDir> MakeFolder(QString *why = nullptr);

    PackageFolders();
    ~PackageFolders();
    PackageFolders(const PackageFolders &) = delete;
    PackageFolders &operator=(const PackageFolders &) = delete;

    // A free folder, made when none is. Any thread may lease and give back.
    Lease lease();

private:
    void giveBack(const QString &path);

    std::mutex m_mutex;
    std::vector<std::unique_ptr<QTemporaryDir>> m_folders;
    QList<QString> m_free;
};

} // namespace dravik
