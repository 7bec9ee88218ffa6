/*
 * Keeps one process-wide Regional, built on first use; setRegional replaces it.
 */
#include "Regional.h"

namespace rt {

namespace {
Regional &store()
{
    static Regional values;
    return values;
}
} // namespace

const Regional &regional()
{
    return store();
}

void setRegional(const Regional &values)
{
    store() = values;
}

} // namespace rt
