/*
 * Centres window W relative to P through WindowPlacement and returns an empty variant.
 */
#include "EDivWidgets.h"
#include "WindowPlacement.h"

using namespace util;

namespace widgets {

rt::Variant EDivWidgets::CenterForm(QWidget &W, QWidget *P) const
{
    WindowPlacement::centre(W, P);
    return rt::Variant();
}

} // namespace widgets
