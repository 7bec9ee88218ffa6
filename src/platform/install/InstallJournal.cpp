#include "InstallJournal.h"

#include "platform/ipc/InstanceLock.h"
#include "runtime/Services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

const QString kJournalName = QStringLiteral("diario");
const QString kCommitName = QStringLiteral("concluido");
const QByteArray kJournalHeader = "rastel-diario 1";

// Names come from packages: joined by hand, since QDir::filePath reads a name starting with ":"
// as a resource path.
QString join(const QString &folder, const QString &path)
{
    return folder + u'/' + path;
}

QByteArray encodeName(const QString &path)
{
    return QFile::encodeName(path);
}

bool exists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A path of the journal: relative, without "." or ".." parts, so that recovery stays inside the
// program folder whatever the journal holds.
bool isInsidePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(u'/'))
        return false;
    for (const QString &part : path.split(u'/')) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

bool renamePath(const QString &from, const QString &to)
{
    return ::rename(encodeName(from).constData(), encodeName(to).constData()) == 0;
}

void removeTree(const QString &path)
{
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        QDir(path).removeRecursively();
}

} // namespace

InstallJournal::InstallJournal(QString programFolder, QString stagingFolder, QString backupFolder)
    : m_programFolder(std::move(programFolder))
    , m_stagingFolder(std::move(stagingFolder))
    , m_backupFolder(std::move(backupFolder))
{
}

QString InstallJournal::inProgram(const QString &path) const
{
    return join(m_programFolder, path);
}

QString InstallJournal::inStaging(const QString &path) const
{
    return join(m_stagingFolder, path);
}

QString InstallJournal::inBackup(const QString &path) const
{
    return join(m_backupFolder, path);
}

QString InstallJournal::journalPath() const
{
    return join(m_backupFolder, kJournalName);
}

QString InstallJournal::commitPath() const
{
    return join(m_backupFolder, kCommitName);
}

bool InstallJournal::sync(const QString &path)
{
    const int fd = ::open(encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool InstallJournal::begin(const QStringList &newFolders, const QList<Entry> &entries, QString *why)
{
    m_newFolders = newFolders;
    m_entries = entries;
    QByteArray text = kJournalHeader + '\n';
    text += "novo " + QUrl::toPercentEncoding(QFileInfo(m_stagingFolder).fileName()) + '\n';
    for (const QString &folder : newFolders)
        text += "pasta " + QUrl::toPercentEncoding(folder) + '\n';
    for (const Entry &entry : entries)
        text += QByteArray("ficheiro ") + (entry.replacesFile ? '1' : '0') + ' '
            + QUrl::toPercentEncoding(entry.path) + '\n';
    text += "fim\n";
    // Written under another name and renamed: a journal is there whole or not at all.
    const QString partial = journalPath() + QStringLiteral(".parcial");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()
        || !file.flush() || ::fsync(file.handle()) != 0) {
        *why = QStringLiteral("não foi possível escrever o diário da instalação %1").arg(partial);
        return false;
    }
    file.close();
    if (!renamePath(partial, journalPath()) || !sync(m_backupFolder) || !sync(m_programFolder)) {
        *why = QStringLiteral("não foi possível escrever o diário da instalação %1")
                   .arg(journalPath());
        return false;
    }
    return true;
}

bool InstallJournal::replace(const Entry &entry, QString *why)
{
    const QString target = inProgram(entry.path);
    const QString folder = parentOf(entry.path);
    if (!folder.isEmpty() && !QDir().mkpath(inProgram(folder))) {
        *why = QStringLiteral("não foi possível criar a pasta %1").arg(inProgram(folder));
        return false;
    }
    if (entry.replacesFile) {
        // The old file stays reachable under a second name until the install is whole.
        if (!folder.isEmpty() && !QDir().mkpath(inBackup(folder))) {
            *why = QStringLiteral("não foi possível criar a pasta %1").arg(inBackup(folder));
            return false;
        }
        const QString kept = inBackup(entry.path);
        ::unlink(encodeName(kept).constData());
        if (::linkat(AT_FDCWD, encodeName(target).constData(), AT_FDCWD,
                     encodeName(kept).constData(), 0)
                != 0
            || !sync(parentOf(kept))) {
            *why = QStringLiteral("não foi possível pôr de parte %1").arg(target);
            return false;
        }
    }
    if (!renamePath(inStaging(entry.path), target)) {
        *why = QStringLiteral("não foi possível escrever %1").arg(target);
        return false;
    }
    sync(parentOf(target));
    return true;
}

bool InstallJournal::commit(QString *why)
{
    QFile marker(commitPath());
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate) || ::fsync(marker.handle()) != 0
        || !sync(m_backupFolder)) {
        *why =
            QStringLiteral("não foi possível concluir o diário da instalação %1").arg(commitPath());
        return false;
    }
    return true;
}

bool InstallJournal::undo()
{
    bool whole = true;
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        const QString target = inProgram(it->path);
        // Still staged: this file was never replaced.
        if (exists(inStaging(it->path)))
            continue;
        if (it->replacesFile) {
            // Gone from the backup: it was put back before (an undo cut short).
            if (exists(inBackup(it->path)) && !renamePath(inBackup(it->path), target))
                whole = false;
        } else if (exists(target) && ::unlink(encodeName(target).constData()) != 0) {
            whole = false;
        }
        sync(parentOf(target));
    }
    for (auto it = m_newFolders.crbegin(); it != m_newFolders.crend(); ++it)
        ::rmdir(encodeName(inProgram(*it)).constData());
    sync(m_programFolder);
    return whole;
}

void InstallJournal::clear()
{
    // The journal goes first: what is left after a cut is leftovers, not an install.
    QFile::remove(journalPath());
    sync(m_backupFolder);
    removeTree(m_backupFolder);
    removeTree(m_stagingFolder);
    sync(m_programFolder);
}

std::optional<InstallJournal> InstallJournal::read(const QString &programFolder,
                                                   const QString &backupFolder)
{
    QFile file(join(backupFolder, kJournalName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() < 3 || lines[0] != kJournalHeader || !lines[1].startsWith("novo "))
        return std::nullopt;
    const QString staging = QUrl::fromPercentEncoding(lines[1].mid(5));
    if (!staging.startsWith(stagingPrefix()) || staging.contains(u'/'))
        return std::nullopt;
    InstallJournal journal(programFolder, join(programFolder, staging), backupFolder);
    bool ended = false;
    for (qsizetype i = 2; i < lines.size() && !ended; ++i) {
        const QByteArray &line = lines[i];
        if (line == "fim") {
            ended = true;
        } else if (line.startsWith("pasta ")) {
            const QString path = QUrl::fromPercentEncoding(line.mid(6));
            if (!isInsidePath(path))
                return std::nullopt;
            journal.m_newFolders.append(path);
        } else if (line.startsWith("ficheiro ") && line.size() > 11) {
            const QString path = QUrl::fromPercentEncoding(line.mid(11));
            if (!isInsidePath(path))
                return std::nullopt;
            journal.m_entries.append({path, line.at(9) == '1'});
        } else {
            return std::nullopt;
        }
    }
    if (!ended)
        return std::nullopt;
    return journal;
}

QStringList InstallJournal::recover(const QString &programFolder)
{
    QStringList lines;
    const QDir folder(programFolder);
    const QStringList backups =
        folder.entryList({backupPrefix() + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    QStringList stagingInUse;
    for (const QString &name : backups) {
        const QString backup = join(programFolder, name);
        std::optional<InstallJournal> journal = read(programFolder, backup);
        if (!journal) {
            // Cut before its journal was whole: nothing in the folder was replaced yet.
            removeTree(backup);
            continue;
        }
        if (QFileInfo::exists(journal->commitPath())) {
            journal->clear();
            lines.append(QStringLiteral("Foi concluída a instalação interrompida em %1.")
                             .arg(programFolder));
        } else if (journal->undo()) {
            journal->clear();
            lines.append(QStringLiteral("A instalação interrompida em %1 foi desfeita: a versão "
                                        "anterior foi reposta.")
                             .arg(programFolder));
        } else {
            stagingInUse.append(QFileInfo(journal->m_stagingFolder).fileName());
            lines.append(QStringLiteral("Não foi possível desfazer a instalação interrompida em "
                                        "%1; será tentado de novo no próximo arranque.")
                             .arg(programFolder));
        }
    }
    // Staged files of an install that never reached its journal.
    for (const QString &name :
         folder.entryList({stagingPrefix() + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
        if (!stagingInUse.contains(name))
            removeTree(join(programFolder, name));
    }
    return lines;
}

QStringList InstallJournal::recoverAtStart(const QString &programFolder)
{
    // The updater holds this lock for its whole run: its install is not an interrupted one.
    InstanceLock lock(QStringLiteral("Rastel"), programFolder);
    if (!lock.tryLock())
        return {};
    QStringList lines = recover(programFolder);
    lock.unlock();
    for (const QString &line : lines)
        rt::notifier().logLine(line, 0);
    return lines;
}

} // namespace platform
