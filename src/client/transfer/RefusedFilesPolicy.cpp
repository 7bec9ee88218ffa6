#include "RefusedFilesPolicy.h"

#include <algorithm>

namespace dravik {

qint64 RefusedFilesPolicy::waitAfter(int refusals)
{
    if (refusals <= 1)
        return 0;
    qint64 wait = kFirstWaitSeconds;
    for (int i = 2; i < refusals && wait < kLongestWaitSeconds; ++i)
        wait *= 2;
    return std::min(wait, kLongestWaitSeconds);
}

bool RefusedFilesPolicy::due(const RefusedName &name, qint64 now)
{
    // A clock set back leaves no wait longer than the longest.
    return now >= name.notBefore || name.notBefore - now > kLongestWaitSeconds;
}

} // namespace dravik
