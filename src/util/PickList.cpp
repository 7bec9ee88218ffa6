/*
 * Holds the installed prompt in one unowned process-wide pointer, initially null.
 */
#include "PickList.h"

namespace util {

namespace {
PickList *g_pickList = nullptr;
}

PickList *pickList()
{
    return g_pickList;
}

void setPickList(PickList *prompt)
{
    g_pickList = prompt;
}

} // namespace util
