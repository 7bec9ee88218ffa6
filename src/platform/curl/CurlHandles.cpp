/*
 * Grows libcurl string lists held by owning handles, and runs libcurl's process-wide set-up
 * exactly once.
 */
#include "CurlHandles.h"

namespace platform {

bool appendLine(CurlList &list, const QByteArray &line)
{
    curl_slist *const grown = curl_slist_append(list.get(), line.constData());
    if (!grown)
        return false;
    (void)list.release(); // the grown list holds it
    list.reset(grown);
    return true;
}

void initialiseCurl()
{
    // A function-local static runs its initialiser once, even when several threads call at the
    // same time.
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

} // namespace platform
