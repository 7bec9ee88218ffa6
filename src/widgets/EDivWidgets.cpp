/*
 * Wraps a utility object held by reference; the global accessor wraps the program's own.
 */
#include "EDivWidgets.h"

#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

namespace widgets {

EDivWidgets::EDivWidgets(const util::EDiv &ediv)
    : m_ediv(ediv)
{
}

// The result refers to the global utility object, which must outlive it.
EDivWidgets globalEDivWidgets()
{
    return EDivWidgets(util::globalEDiv());
}

} // namespace widgets
