/*
 * Replaces files in a program folder so that an interrupted install can later be finished or
 * undone. begin writes a journal naming the new folders and each file to install; replace then
 * moves each staged file into place, first giving the old file, or the new one, a second name in
 * the backup folder; commit writes a marker once every file is in place, and clear removes the
 * journal, backup and staging folders. At start, recoverAtStart takes the instance lock and
 * recover reads each backup folder's journal: with the marker it clears, and without it undo walks
 * the entries back before clearing.
 */
#include "InstallJournal.h"

#include "platform/ipc/InstanceLock.h"
#include "runtime/Services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// Both files live in the backup folder; recover treats an existing marker as a finished install
// and clears it instead of undoing.
const QString kJournalName = QStringLiteral("diario");
const QString kCommitName = QStringLiteral("concluido");
// In the backup folder: a second name of each new file, so that undoing the install removes
// only the files it brought. No program path starts with ".rastel-".
const QString kTwinFolder = QStringLiteral(".rastel-novos");
// The first journal line; read rejects a journal whose first line differs.
const QByteArray kJournalHeader = "rastel-diario 1";

// Names come from packages: joined by hand, since QDir::filePath reads a name starting with ":"
// as a resource path.
QString join(const QString &folder, const QString &path)
{
    // Example: join("/opt/p", ":x") gives "/opt/p/:x", a plain file path.
    return folder + u'/' + path;
}

QByteArray encodeName(const QString &path)
{
    // Turns a name into the local 8-bit form the POSIX calls below take.
    return QFile::encodeName(path);
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // "a/b/c" gives "a/b"; a name with no slash gives an empty string, which callers read as the
    // folder itself.
    return slash < 0 ? QString() : path.left(slash);
}

QString nameOf(const QString &path)
{
    // With no slash, lastIndexOf gives -1, so the whole path is returned.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool renamePath(const QString &from, const QString &to)
{
    // ::rename puts the file under the new name in one step, replacing what was there, so the name
    // never stands empty between the two.
    return ::rename(encodeName(from).constData(), encodeName(to).constData()) == 0;
}

void removeTree(const QString &path)
{
    // A link to a folder is not followed, so nothing it points at is emptied; a plain file is left
    // as it is.
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        QDir(path).removeRecursively();
}

// An open file descriptor, closed with the object.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(Descriptor &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    // Swapping hands the descriptor held before to other, which closes it when it is destroyed.
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    // Copies are deleted so that each descriptor is closed by exactly one object.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The folder at a path relative to the open folder base, reached without following a link;
// invalid when a part is missing, a link or no folder. *missing, when asked for, tells whether
// it is invalid because a part is not there at all.
Descriptor openFolder(const Descriptor &base, const QString &relative, bool *missing = nullptr)
{
    if (missing)
        *missing = false;
    if (!base.valid())
        return Descriptor();
    // The duplicate belongs to the returned object, so closing it leaves base open; with an empty
    // relative path this copy of base is the result.
    Descriptor folder(::fcntl(base.get(), F_DUPFD_CLOEXEC, 0));
    if (relative.isEmpty())
        return folder;
    // O_DIRECTORY with O_NOFOLLOW makes a part that is a link or a file fail with an errno other
    // than ENOENT, so *missing stays false for it.
    for (const QString &part : relative.split(u'/')) {
        Descriptor next(::openat(folder.get(), encodeName(part).constData(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            if (missing)
                *missing = errno == ENOENT;
            return Descriptor();
        }
        folder = std::move(next);
    }
    return folder;
}

QString counted(qsizetype n, const QString &one, const QString &many)
{
    // Example: counted(1, ...) gives "1 ficheiro reposto", counted(3, ...) gives "3 ficheiros
    // repostos".
    return n == 1 ? QStringLiteral("1 ") + one : QStringLiteral("%1 ").arg(n) + many;
}

// What stands under the name in an open folder, the name itself and not what a link leads to;
// nullopt when nothing does.
std::optional<struct stat> entryIn(const Descriptor &folder, const QString &name)
{
    struct stat st = {};
    // An invalid folder gives nullopt just like an absent name, so callers can pass openFolder
    // results straight in without checking them.
    if (!folder.valid()
        || ::fstatat(folder.get(), encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return st;
}

bool isPlainFile(const std::optional<struct stat> &st)
{
    // Links, folders and other special entries count as not plain.
    return st && S_ISREG(st->st_mode);
}

} // namespace

// Accepts only relative paths whose parts are all non-empty and none is "." or "..", starts with
// ":", holds a backslash or a control character. Example: "bin/app" passes; "/bin/app" and "a//b"
// fail on an empty part, "a/../b" on "..".
bool InstallJournal::isProgramPath(const QString &path)
{
    if (path.isEmpty())
        return false;
    for (const QString &part : path.split(u'/')) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")
            || part.startsWith(u':') || part.contains(u'\\'))
            return false;
        for (const QChar c : part) {
            if (c.category() == QChar::Other_Control)
                return false;
        }
    }
    return true;
}

bool InstallJournal::isSiteFile(const QString &path)
{
    static const QStringList kNames = {QStringLiteral("dravik.ini"), QStringLiteral("rastel.ini"),
                                       QStringLiteral("config.xml")};
    static const QStringList kEndings = {
        QStringLiteral(".sqlite"),     QStringLiteral(".sqlite-journal"),
        QStringLiteral(".sqlite-wal"), QStringLiteral(".sqlite-shm"),
        QStringLiteral(".lock"),       QStringLiteral(".log")};
    // Lowercased so "Rastel.INI" matches too; any path whose first part starts with ".rastel-",
    // such as the twin folder, counts as the site's.
    const QStringList parts = path.toLower().split(u'/');
    if (parts.first().startsWith(QStringLiteral(".rastel-")))
        return true;
    const QString &name = parts.last();
    return kNames.contains(name)
        || std::any_of(kEndings.begin(), kEndings.end(),
                       [&](const QString &ending) { return name.endsWith(ending); });
}

// Only stores the three folder paths; nothing on disk is touched.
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

// Example: "bin/app" gives <backup>/.rastel-novos/bin/app.
QString InstallJournal::twinInBackup(const QString &path) const
{
    return join(join(m_backupFolder, kTwinFolder), path);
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
    // Works on folders as well: fsync on a folder opened read-only makes its renames and removals
    // durable.
    const int fd = ::open(encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Keeps the lists for an undo in this same process and writes them as lines: header, "novo" with
// the staging folder's last name, one "pasta" per folder, one "ficheiro" per file with a 1/0 flag,
// then "fim". Percent-encoding keeps each name on one line; {"bin/app", true} becomes "ficheiro 1
// bin%2Fapp".
bool InstallJournal::begin(const QStringList &newFolders, const QList<Entry> &entries, QString *why)
{
    m_newFolders = newFolders;
    m_entries = entries;
    QByteArray text = kJournalHeader + '\n';
    // Only the last name is stored; read rebuilds the staging path under the program folder.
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
    // Syncing the backup folder makes the rename durable; recover looks for backup folders in the
    // program folder, so that folder is synced too.
    if (!renamePath(partial, journalPath()) || !sync(m_backupFolder) || !sync(m_programFolder)) {
        *why = QStringLiteral("não foi possível escrever o diário da instalação %1")
                   .arg(journalPath());
        return false;
    }
    return true;
}

// Needs begin to have listed this entry and its staged file at inStaging(path); returns false with
// *why set at the first failed step.
bool InstallJournal::replace(const Entry &entry, QString *why)
{
    const QString target = inProgram(entry.path);
    const QString folder = parentOf(entry.path);
    if (!folder.isEmpty() && !QDir().mkpath(inProgram(folder))) {
        *why = QStringLiteral("não foi possível criar a pasta %1").arg(inProgram(folder));
        return false;
    }
    // The old file stays reachable under a second name until the install is whole; a new one
    // gets a second name too, which tells an undo that the file under its name is the install's.
    const QString kept = entry.replacesFile ? inBackup(entry.path) : twinInBackup(entry.path);
    const QString keptFolder = parentOf(kept);
    if (!QDir().mkpath(keptFolder)) {
        *why = QStringLiteral("não foi possível criar a pasta %1").arg(keptFolder);
        return false;
    }
    ::unlink(encodeName(kept).constData());
    // A replaced file's old version gets the hard link; a new file's staged copy gets it, so after
    // the rename the twin and the program file are one inode, which undo checks.
    const QString linked = entry.replacesFile ? target : inStaging(entry.path);
    if (::linkat(AT_FDCWD, encodeName(linked).constData(), AT_FDCWD, encodeName(kept).constData(),
                 0)
            != 0
        || !sync(keptFolder)) {
        *why = QStringLiteral("não foi possível pôr de parte %1").arg(linked);
        return false;
    }
    // Until this rename the file stays staged, which undo reads as never replaced.
    if (!renamePath(inStaging(entry.path), target)) {
        *why = QStringLiteral("não foi possível escrever %1").arg(target);
        return false;
    }
    // The result is ignored: the file is already in place.
    sync(parentOf(target));
    return true;
}

// To be called after every replace; the empty marker and its folder are synced so a recover after
// a crash finds it and clears rather than undoes.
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

// Example: (2, 1, 0) gives "a versão anterior foi reposta (2 ficheiros repostos, 1 ficheiro novo
// retirado)"; (0, 0, 1) gives "nada foi reposto, 1 ficheiro ficou como estava".
QString InstallJournal::describeUndo(int putBack, int removed, qsizetype leftAlone)
{
    QStringList done;
    if (putBack > 0)
        done << counted(putBack, QStringLiteral("ficheiro reposto"),
                        QStringLiteral("ficheiros repostos"));
    if (removed > 0)
        done << counted(removed, QStringLiteral("ficheiro novo retirado"),
                        QStringLiteral("ficheiros novos retirados"));
    const QString left = counted(leftAlone, QStringLiteral("ficheiro ficou como estava"),
                                 QStringLiteral("ficheiros ficaram como estavam"));
    if (leftAlone == 0)
        return done.isEmpty()
            ? QStringLiteral("nenhum ficheiro tinha sido substituído, nada precisou de ser reposto")
            : QStringLiteral("a versão anterior foi reposta (%1)")
                  .arg(done.join(QStringLiteral(", ")));
    if (done.isEmpty())
        return QStringLiteral("nada foi reposto, %1").arg(left);
    return QStringLiteral("a versão anterior foi reposta só em parte (%1), %2")
        .arg(done.join(QStringLiteral(", ")), left);
}

QString InstallJournal::undone() const
{
    return describeUndo(m_putBack, m_removed, m_refused.size());
}

// Resets the counts on each call and walks the entries newest first. Returns false when the
// program folder can't be opened or a rename or unlink fails, so the caller tries again later;
// entries left alone still allow true.
bool InstallJournal::undo()
{
    m_refused.clear();
    m_putBack = 0;
    m_removed = 0;
    // Every name below is reached through folders opened without following a link, so that
    // nothing outside the program folder is renamed over or removed.
    const Descriptor program(
        ::open(encodeName(m_programFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!program.valid())
        return false;
    // Staging and backup are opened by their last names as children of the program folder; if
    // either can't be opened, every lookup under it gives nullopt.
    const Descriptor staging = openFolder(program, QFileInfo(m_stagingFolder).fileName());
    const Descriptor backup = openFolder(program, QFileInfo(m_backupFolder).fileName());
    const Descriptor twins = openFolder(backup, kTwinFolder);
    const auto leaveAlone = [this](const QString &path, const QString &why) {
        m_refused.append(QStringLiteral("%1 ficou como estava: %2.").arg(inProgram(path), why));
    };
    bool whole = true;
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        const QString folder = parentOf(it->path);
        const QString name = nameOf(it->path);
        const QByteArray encoded = encodeName(name);
        // Still staged: this file was never replaced.
        if (entryIn(openFolder(staging, folder), name))
            continue;
        bool targetMissing = false;
        // targetMissing tells a folder that isn't there, where there is nothing to remove, from a
        // part that is a link or no folder.
        const Descriptor target = openFolder(program, folder, &targetMissing);
        const std::optional<struct stat> current = entryIn(target, name);
        if (it->replacesFile) {
            const Descriptor kept = openFolder(backup, folder);
            const std::optional<struct stat> old = entryIn(kept, name);
            // Gone from the backup: it was put back before (an undo cut short). The very file
            // under its name: its replacement never came.
            if (!old
                || (current && current->st_dev == old->st_dev && current->st_ino == old->st_ino))
                continue;
            if (!isPlainFile(old)) {
                leaveAlone(it->path, QStringLiteral("a cópia guardada não é um ficheiro"));
            } else if (!target.valid() || (current && S_ISDIR(current->st_mode))) {
                leaveAlone(it->path,
                           QStringLiteral("o caminho não é o de um ficheiro do "
                                          "programa"));
            } else if (::renameat(kept.get(), encoded.constData(), target.get(),
                                  encoded.constData())
                       != 0) {
                // The loop goes on with the other entries; the kept file stays in the backup, so
                // the next run tries it again.
                whole = false;
            } else {
                ::fsync(target.get());
                ++m_putBack;
            }
            continue;
        }
        if (!target.valid() && !targetMissing) {
            leaveAlone(it->path, QStringLiteral("o caminho não é o de um ficheiro do programa"));
            continue;
        }
        if (!current)
            continue;
        // Only the very file the install put there goes: its twin is the same file.
        const std::optional<struct stat> twin = entryIn(openFolder(twins, folder), name);
        if (!isPlainFile(current) || !isPlainFile(twin) || twin->st_dev != current->st_dev
            || twin->st_ino != current->st_ino) {
            leaveAlone(it->path, QStringLiteral("não é o ficheiro que a instalação trouxe"));
        } else if (::unlinkat(target.get(), encoded.constData(), 0) != 0) {
            whole = false;
        } else {
            ::fsync(target.get());
            ++m_removed;
        }
    }
    // Newest first, so an inner folder is tried before the one holding it; AT_REMOVEDIR fails on a
    // folder with anything in it, and that result is ignored.
    for (auto it = m_newFolders.crbegin(); it != m_newFolders.crend(); ++it) {
        // Only an empty folder goes.
        const Descriptor parent = openFolder(program, parentOf(*it));
        if (parent.valid())
            ::unlinkat(parent.get(), encodeName(nameOf(*it)).constData(), AT_REMOVEDIR);
    }
    ::fsync(program.get());
    return whole;
}

void InstallJournal::clear()
{
    // The journal goes first: what is left after a cut is leftovers, not an install.
    QFile::remove(journalPath());
    // Once this sync is done, a cut leaves no journal, and recover then removes the remaining
    // folders without a message.
    sync(m_backupFolder);
    removeTree(m_backupFolder);
    removeTree(m_stagingFolder);
    sync(m_programFolder);
}

// *found is true when anything stands under the journal name, a link included. Gives nullopt for a
// link, an unreadable file, a wrong header, a staging name without the prefix or with a slash, an
// unknown line, a path the rules forbid, or no "fim"; lines after "fim" are not read.
std::optional<InstallJournal> InstallJournal::read(const QString &programFolder,
                                                   const QString &backupFolder, bool *found)
{
    QFile file(join(backupFolder, kJournalName));
    const QFileInfo info(file.fileName());
    *found = info.exists() || info.isSymLink();
    if (!*found || info.isSymLink() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // At least three lines: the header, "novo" and "fim".
    if (lines.size() < 3 || lines[0] != kJournalHeader || !lines[1].startsWith("novo "))
        return std::nullopt;
    const QString staging = QUrl::fromPercentEncoding(lines[1].mid(5));
    if (!staging.startsWith(stagingPrefix()) || staging.contains(u'/'))
        return std::nullopt;
    InstallJournal journal(programFolder, join(programFolder, staging), backupFolder);
    // The installer's own rules: program files only, inside the folder, never the site's.
    const auto allowed = [](const QString &path) {
        return isProgramPath(path) && !isSiteFile(path);
    };
    bool ended = false;
    for (qsizetype i = 2; i < lines.size() && !ended; ++i) {
        const QByteArray &line = lines[i];
        if (line == "fim") {
            ended = true;
        } else if (line.startsWith("pasta ")) {
            const QString path = QUrl::fromPercentEncoding(line.mid(6));
            if (!allowed(path))
                return std::nullopt;
            journal.m_newFolders.append(path);
        } else if (line.startsWith("ficheiro ") && line.size() > 11
                   && (line.at(9) == '0' || line.at(9) == '1') && line.at(10) == ' ') {
            const QString path = QUrl::fromPercentEncoding(line.mid(11));
            if (!allowed(path))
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

// Handles every backup folder in the program folder and returns messages for the log. A journal
// that undo can't finish keeps its backup and staging folders for the next start; every other
// staging folder is removed.
QStringList InstallJournal::recover(const QString &programFolder)
{
    QStringList lines;
    const QDir folder(programFolder);
    const QStringList backups =
        folder.entryList({backupPrefix() + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    QStringList stagingInUse;
    for (const QString &name : backups) {
        const QString backup = join(programFolder, name);
        bool found = false;
        std::optional<InstallJournal> journal = read(programFolder, backup, &found);
        // With nothing under the journal name (found false), the backup folder is removed without
        // a message.
        if (!journal) {
            // Without a journal the install was cut before it was whole: nothing in the folder
            // was replaced yet. One that breaks the rules is no install's: nothing is done by it.
            if (found)
                lines.append(QStringLiteral("O diário de instalação %1 não é válido: foi posto "
                                            "de parte sem mudar nada.")
                                 .arg(backup));
            removeTree(backup);
            continue;
        }
        if (QFileInfo::exists(journal->commitPath())) {
            journal->clear();
            lines.append(QStringLiteral("Foi concluída a instalação interrompida em %1.")
                             .arg(programFolder));
        } else if (journal->undo()) {
            journal->clear();
            lines.append((journal->refused().isEmpty()
                              ? QStringLiteral("A instalação interrompida em %1 foi desfeita: %2.")
                              : QStringLiteral("A instalação interrompida em %1 não foi desfeita "
                                               "por inteiro: %2:"))
                             .arg(programFolder, journal->undone()));
            lines += journal->refused();
        } else {
            // Remembered so the staging loop below keeps it, as the next undo looks there for
            // files never replaced.
            stagingInUse.append(QFileInfo(journal->m_stagingFolder).fileName());
            lines.append(QStringLiteral("Não foi possível desfazer a instalação interrompida em "
                                        "%1; será tentado de novo no próximo arranque.")
                             .arg(programFolder));
            lines += journal->refused();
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
    // When another process holds the lock nothing is recovered and no line is returned; the lock
    // is released before logging.
    if (!lock.tryLock())
        return {};
    QStringList lines = recover(programFolder);
    lock.unlock();
    for (const QString &line : lines)
        rt::notifier().logLine(line, 0);
    return lines;
}

} // namespace platform
