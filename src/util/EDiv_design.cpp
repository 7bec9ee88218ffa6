#include "EDiv.h"

namespace util {

// A delivered program never runs inside the development environment, so the messages
// meant for the developer stay hidden.
bool EDiv::ISDesign() const
{
    return false;
}

} // namespace util
