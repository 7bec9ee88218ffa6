#include "ProgramGlobals.h"

#include "EDiv.h"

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

void resetProgramGlobals()
{
    instance() = std::make_unique<ProgramGlobals>();
}
