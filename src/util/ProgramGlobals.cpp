/*
 * Keeps the one record behind a function-local unique_ptr made on first use, so a reset can
 * replace it whole.
 */
#include "ProgramGlobals.h"

#include "EDiv.h"
#include "runtime/RtError.h"

namespace util {

ProgramGlobals::ProgramGlobals() = default;
ProgramGlobals::~ProgramGlobals() = default;

namespace {
std::unique_ptr<ProgramGlobals> &instance()
{
    static std::unique_ptr<ProgramGlobals> g = std::make_unique<ProgramGlobals>();
    return g;
}
} // namespace

ProgramGlobals &globals()
{
    return *instance();
}

EDiv &globalEDiv()
{
    EDiv *const e = globals().GlobalEDiv.get();
    if (!e)
        throw rt::Error(rt::ErrObjectRequired);
    return *e;
}

void resetProgramGlobals()
{
    // Destroys the old record and its GlobalEDiv; references taken earlier through globals() then
    // dangle.
    instance() = std::make_unique<ProgramGlobals>();
}

} // namespace util
