#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace ado {
class Connection;
}

namespace widgets {

// Opens the main database like OpenDBConnection; after a failure asks whether to go on
// trying or to end the program. False when the user goes on (or cancels): the caller
// tries again when it wants to. Choosing "Terminar o Programa" ends the program at once.
bool OpenDBConnectionPrompt(ado::Connection &connection, std::int32_t &errorNumber,
                            QString &errorText);

// How the program ends at once: no window is asked and nothing is cleaned up. Tests
// install their own; an empty function restores ending the process.
void setProgramEnd(std::function<void()> end);

} // namespace widgets
