#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// The record of an update being installed in a program folder, so that an install cut short (a
// killed updater, a power cut) is finished or undone by the next start of either program, and
// the folder never lacks a whole program.
//
// The new files wait, whole and synced, in a staging folder beside the program. With the program
// closed, the journal is written into a backup folder beside it; then each file is replaced:
// the old one is hard-linked into the backup (a new one, into the backup's twin folder) and the
// new one renamed over it, so the program's name always names a whole file. Until commit() an
// interruption is undone (every old file comes back); after it, only the two folders are
// cleared.
//
// A journal found at a start is not taken on trust: its names must be program files by the
// installer's own rules, no link is followed on the way to them, an old file is put back only
// from a backup that is a plain file, and a file the journal calls new is removed only when it
// is the very file the install put there (its twin in the backup folder).
class InstallJournal
{
public:
    // One file of the install, as a path relative to the program folder ("lib/extra.txt").
    struct Entry
    {
        QString path;
        // An old file of that name is there and is replaced.
        bool replacesFile = false;
    };

    static QString stagingPrefix() { return QStringLiteral(".rastel-novo-"); }
    static QString backupPrefix() { return QStringLiteral(".rastel-anterior-"); }

    // A path relative to the program folder whose every part is a plain name: not empty, "." or
    // "..", not starting with ":" (a Qt resource path), without "\", NUL or a control character.
    static bool isProgramPath(const QString &path);
    // Names no install may bring or touch, in any folder and in any case: the site's settings,
    // its databases, the programs' lock and log files, and the install's own folders.
    static bool isSiteFile(const QString &path);

    // An install of the staged files into programFolder, journalled in backupFolder; both
    // folders lie directly in programFolder.
    InstallJournal(QString programFolder, QString stagingFolder, QString backupFolder);

    // Writes and syncs the journal: the folders the install creates (parents first) and its
    // files, in the order they are replaced.
    bool begin(const QStringList &newFolders, const QList<Entry> &entries, QString *why);
    // Replaces one file: the folders it needs, the old file (or the new one's twin) linked into
    // the backup, the staged one renamed over it, the folder synced.
    bool replace(const Entry &entry, QString *why);
    // Marks the install whole: from now on it is never undone.
    bool commit(QString *why);
    // Puts every old file back and removes what the install added (also after a failure in this
    // run); false when something could not be put back (the journal then stays for a next try).
    // What the journal cannot prove is left as it is, and said in refused().
    bool undo();
    // The files the last undo() left as they were, one line each, and why.
    QStringList refused() const { return m_refused; }
    // What the last undo() did, as a clause for a log line: the old files it put back and the
    // new ones it removed, or that nothing needed it, and how many files it left as they were.
    QString undone() const;
    // The same clause for those counts.
    static QString describeUndo(int putBack, int removed, qsizetype leftAlone);
    // Removes the backup and staging folders (after commit() or undo()).
    void clear();

    // Finishes or undoes every interrupted install in programFolder and removes the leftovers of
    // one that never reached its renames. The caller holds the updater's lock of the folder.
    // One log line for each install it dealt with, and one for each file it left alone.
    static QStringList recover(const QString &programFolder);
    // The same at a program's start, unless an updater is at work in that folder now: the
    // updater's lock is taken while it recovers.
    static QStringList recoverAtStart(const QString &programFolder);

    // fsync of a file or a folder; false when it failed.
    static bool sync(const QString &path);

private:
    QString inProgram(const QString &path) const;
    QString inStaging(const QString &path) const;
    QString inBackup(const QString &path) const;
    QString twinInBackup(const QString &path) const;
    QString journalPath() const;
    QString commitPath() const;
    // The journal kept in backupFolder; nullopt when there is none or it cannot be read, with
    // *found telling whether there was a journal file at all.
    static std::optional<InstallJournal> read(const QString &programFolder,
                                              const QString &backupFolder, bool *found);

    QString m_programFolder;
    QString m_stagingFolder;
    QString m_backupFolder;
    QStringList m_newFolders;
    QList<Entry> m_entries;
    QStringList m_refused;
    int m_putBack = 0;
    int m_removed = 0;
};

} // namespace platform
