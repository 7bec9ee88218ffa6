#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>

namespace rt {
class Variant;
}

namespace dravik {

// The texts the transfer steps share: their failure lines and the date texts they write.
namespace CycleText {

// The cycles' line for a database that cannot be opened: "Conecção: " number " - " text,
// then its cause as LogError gives it.
void LogOpenFailure(std::int32_t number, const QString &text);

// The current date and time as text in the regional form, for failure texts.
QString Agora();
// The current date as the date text the tables keep: year, month and day joined by "-" (what
// EDiv.pData makes of today's short date, whatever the regional order). Needs no program-wide
// object: the cycles and the package workers write it.
QString Hoje();

// A failure line of the cycles, in red; the cause, when not empty, on the next line. While a
// watched folder has little room left, a further line says so and names it, once in each
// cycle for each folder: a write that failed for want of room may report no more than a read
// or write failure ("disk I/O error"), whose cause then tells the room left beside it.
void LogFailure(const QString &line);
void LogFailure(const QString &line, const QString &cause);

// A new cycle begins: a folder short of room is named again by its first failure.
void BeginCycle();

// The folders whose room a failure is checked against (the site database's, the program's, the
// run's work folder), set by the start-up; an empty list checks none. Any thread may log.
void SetWatchedFolders(const QStringList &folders);
// Below this much free room a watched folder is short of room: a document's package, its
// unpacked files and its row in the database each take up to the largest package.
inline constexpr qint64 kLowRoom = 32 * 1024 * 1024;

// The run-time error line: number, " - ", description, in red, then its cause in Portuguese
// when the number and text tell one (a full disk, a locked or missing database, a refused
// login, a damaged package, …).
void LogError(int number, const QString &description);
// The same for any failure: an rt::Error's number and description, or 0 and the text.
void LogError(const std::exception &e);
// What LogError says of a failure, on one line for a failure mail: its cause in Portuguese,
// when one is known, then " — " and the error's own line.
QString CauseOf(const std::exception &e);

} // namespace CycleText

} // namespace dravik
