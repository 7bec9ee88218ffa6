#include "CycleText.h"

#include "ErrorCause.h"
#include "LogColour.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Variant.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace dravik {

namespace CycleText {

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

// How a failure's line reads: number, " - ", description.
QString errorLine(int number, const QString &description)
{
    return QString::number(number) + QStringLiteral(" - ") + description;
}

struct Watched
{
    QString folder;
    std::optional<quint64> namedInCycle; // the cycle whose failures named it last
};

std::mutex watchMutex;
std::vector<Watched> watched;
quint64 currentCycle = 0;

// Below this a folder has no room at all for a document.
constexpr qint64 kNoRoom = 1024 * 1024;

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

struct Room
{
    // The watched folder with the least room, when one is short of room now.
    std::optional<ErrorCause::ShortOfRoom> shortOfRoom;
    QStringList notes; // the lines that name those not named yet in this cycle
};

// The watched folders short of room now, one for each file system; those named here are
// marked as named in this cycle.
Room roomNow()
{
    Room r;
    const std::lock_guard lock(watchMutex);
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
        if (!r.shortOfRoom || room < r.shortOfRoom->bytesLeft)
            r.shortOfRoom = ErrorCause::ShortOfRoom {w.folder, room};
        if (w.namedInCycle == currentCycle)
            continue;
        w.namedInCycle = currentCycle;
        r.notes << (room < kNoRoom
                        ? QStringLiteral("Não há espaço livre em \"%1\".").arg(w.folder)
                        : QStringLiteral("Há pouco espaço livre em \"%1\": restam %2 MB.")
                              .arg(w.folder, QString::number(room / (1024 * 1024))));
    }
    return r;
}

void logLines(const QString &line, const QString &cause, const QStringList &notes)
{
    rt::notifier().logLine(line, LogColour::kFailure);
    if (!cause.isEmpty())
        rt::notifier().logLine(cause, LogColour::kFailure);
    for (const QString &note : notes)
        rt::notifier().logLine(note, LogColour::kFailure);
}

// The line, the cause the number and text tell, and the folders short of room.
void logWithCause(const QString &line, int number, const QString &description)
{
    const Room room = roomNow();
    logLines(line, ErrorCause::Of(number, description, room.shortOfRoom), room.notes);
}

} // namespace

void LogOpenFailure(std::int32_t number, const QString &text)
{
    logWithCause(QStringLiteral("Conecção: ") + errorLine(number, text), number, text);
}

void BeginCycle()
{
    const std::lock_guard lock(watchMutex);
    ++currentCycle;
}

void SetWatchedFolders(const QStringList &folders)
{
    const std::lock_guard lock(watchMutex);
    watched.clear();
    for (const QString &folder : folders) {
        if (!folder.isEmpty())
            watched.push_back({folder, std::nullopt});
    }
}

void LogFailure(const QString &line)
{
    LogFailure(line, QString());
}

void LogFailure(const QString &line, const QString &cause)
{
    logLines(line, cause, roomNow().notes);
}

void LogError(int number, const QString &description)
{
    logWithCause(errorLine(number, description), number, description);
}

void LogError(const std::exception &e)
{
    if (const auto *erro = dynamic_cast<const rt::Error *>(&e))
        LogError(erro->number(), erro->description());
    else
        LogError(0, QString::fromUtf8(e.what()));
}

QString CauseOf(const std::exception &e)
{
    const auto *error = dynamic_cast<const rt::Error *>(&e);
    const int number = error ? error->number() : 0;
    const QString description = error ? error->description() : QString::fromUtf8(e.what());
    const QString technical = QString::number(number) + QStringLiteral(" - ") + description;
    const QString why = ErrorCause::Of(number, description);
    return why.isEmpty() ? technical : why + QStringLiteral(" — ") + technical;
}

} // namespace CycleText

} // namespace dravik
