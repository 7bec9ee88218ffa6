#pragma once

#include "runtime/RtError.h"

#include <QString>
#include <utility>

namespace testing_support {

// The runtime error the call raises; number 0 when it raises none.
template<typename F> rt::Error errorOf(F &&f)
{
    try {
        std::forward<F>(f)();
    } catch (const rt::Error &e) {
        return e;
    }
    return rt::Error(0, QString());
}

} // namespace testing_support
