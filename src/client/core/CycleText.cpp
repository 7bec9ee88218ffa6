#include "CycleText.h"

#include "LogColour.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Variant.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace dravik {

namespace CycleText {

void LogOpenFailure(std::int32_t number, const QString &text)
{
    LogFailure(QStringLiteral("Conecção: ") + QString::number(number) + QStringLiteral(" - ")
               + text);
}

QString Agora()
{
    return rt::Variant::fromDateTime(rt::clock().now()).toString();
}

QString Hoje()
{
    // EDiv.pData reads the short date back in the regional form it was written in, so its
    // text of today is always this.
    return rt::clock().now().date().toString(QStringLiteral("yyyy-MM-dd"));
}

namespace {

// How often a folder's want of room is said again while it lasts.
constexpr qint64 kRoomNoteEverySeconds = 60;
// Below this a folder has no room at all for a document.
constexpr qint64 kNoRoom = 1024 * 1024;

struct Watched
{
    QString folder;
    QDateTime lastNote; // when its want of room was last said
};

std::mutex watchMutex;
std::vector<Watched> watched;

// The room left in the folder's file system for this process (root may use the reserved
// blocks); -1 when it cannot be told.
qint64 roomIn(const QString &folder)
{
    struct statvfs fs = {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return -1;
    const auto blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
    return qint64(blocks) * qint64(fs.f_frsize);
}

// The lines that say which watched folders are short of room now, each at most once a minute.
QStringList roomNotes()
{
    QStringList notes;
    const std::lock_guard lock(watchMutex);
    if (watched.empty())
        return notes;
    const QDateTime now = rt::clock().now();
    std::vector<dev_t> seen; // one line for each file system
    for (Watched &w : watched) {
        struct stat st = {};
        if (::stat(QFile::encodeName(w.folder).constData(), &st) != 0
            || std::find(seen.begin(), seen.end(), st.st_dev) != seen.end())
            continue;
        seen.push_back(st.st_dev);
        const qint64 room = roomIn(w.folder);
        if (room < 0 || room >= kLowRoom)
            continue;
        if (w.lastNote.isValid() && w.lastNote.secsTo(now) >= 0
            && w.lastNote.secsTo(now) < kRoomNoteEverySeconds)
            continue;
        w.lastNote = now;
        notes << (room < kNoRoom ? QStringLiteral("Não há espaço livre em \"%1\".").arg(w.folder)
                                 : QStringLiteral("Há pouco espaço livre em \"%1\": restam %2 MB.")
                                       .arg(w.folder)
                                       .arg(room / (1024 * 1024)));
    }
    return notes;
}

} // namespace

void SetWatchedFolders(const QStringList &folders)
{
    const std::lock_guard lock(watchMutex);
    watched.clear();
    for (const QString &folder : folders) {
        if (!folder.isEmpty())
            watched.push_back({folder, QDateTime()});
    }
}

void LogFailure(const QString &line)
{
    rt::notifier().logLine(line, LogColour::kFailure);
    for (const QString &note : roomNotes())
        rt::notifier().logLine(note, LogColour::kFailure);
}

void LogError(int number, const QString &description)
{
    LogFailure(QString::number(number) + QStringLiteral(" - ") + description);
}

void LogError(const std::exception &e)
{
    if (const auto *erro = dynamic_cast<const rt::Error *>(&e))
        LogError(erro->number(), erro->description());
    else
        LogError(0, QString::fromUtf8(e.what()));
}

} // namespace CycleText

} // namespace dravik
