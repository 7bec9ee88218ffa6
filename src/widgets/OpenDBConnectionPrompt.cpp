/*
 * Wraps OpenDBConnection with an alert that offers to keep trying or to end the program, and holds
 * the replaceable action that ends it at once. That action lives in a function-local static, so it
 * exists before any call and setProgramEnd can replace it at any time.
 */
#include "OpenDBConnectionPrompt.h"

#include "database/OpenDBConnection.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

#include <cstdlib>

using namespace database;
using namespace util;

namespace widgets {

namespace {

std::function<void()> &programEnd()
{
    static std::function<void()> end;
    return end;
}

void endProgramNow()
{
    // With no action installed, std::_Exit ends the process with a success status, running neither
    // atexit handlers nor destructors.
    if (programEnd())
        programEnd()();
    else
        std::_Exit(EXIT_SUCCESS);
}

} // namespace

void setProgramEnd(std::function<void()> end)
{
    programEnd() = std::move(end);
}

bool OpenDBConnectionPrompt(ado::Connection &connection, std::int32_t &errorNumber,
                            QString &errorText)
{
    if (OpenDBConnection(connection, errorNumber, errorText))
        return true;
    const QList<rt::Variant> options {QStringLiteral("Continuar a tentar"),
                                      QStringLiteral("Terminar o Programa")};
    EDiv *const e = globals().GlobalEDiv.get();
    // Without a global EDiv no one can be asked, so the answer is taken as 0, and the call returns
    // false as when the user keeps trying.
    const std::int16_t answer = e
        ? e->Alert(QStringLiteral("Ocorreu um erro ao tentar abrir uma conecção (Config)"), options)
        : 0;
    // Only the second option, counting from 1, ends the program.
    if (answer == 2)
        endProgramNow();
    return false;
}

} // namespace widgets
