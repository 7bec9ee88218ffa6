#include "ByteExtract.h"

#include <algorithm>
#include <stdexcept>

std::vector<ByteExtract::Way> ByteExtract::Available()
{
    std::vector<Way> ways {Way::Shifts};
#if defined(__x86_64__)
    // A cipher object may be made before the library's own start-up has read the
    // processor's features.
    static const bool bmi = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("bmi") != 0;
    }();
    if (bmi)
        ways.push_back(Way::Bmi);
#endif
    return ways;
}

void ByteExtract::Check(Way way)
{
    const auto ways = Available();
    if (std::find(ways.begin(), ways.end(), way) == ways.end())
        throw std::invalid_argument("This processor cannot pick bytes out that way");
}
