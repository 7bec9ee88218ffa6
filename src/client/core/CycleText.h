#pragma once

#include <QString>
#include <cstdint>
#include <exception>

namespace rt {
class Variant;
}

namespace dravik {

// The texts the transfer steps share: their failure lines and the date texts they write.
namespace CycleText {

// The cycles' line for a database that cannot be opened: "Conecção: " number " - " text.
void LogOpenFailure(std::int32_t number, const QString &text);

// The current date and time as text in the regional form, for failure texts.
QString Agora();
// The current date as the date text the tables keep (EDiv.pData of today).
QString Hoje();

// A failure line of the cycles, in red.
void LogFailure(const QString &line);
// The run-time error line: number, " - ", description, in red.
void LogError(int number, const QString &description);
// The same for any failure: an rt::Error's number and description, or 0 and the text.
void LogError(const std::exception &e);

} // namespace CycleText

} // namespace dravik
