#pragma once

#include <functional>

namespace util {

// The screen's mouse pointer while a database member works: the hourglass (11) for the
// lifetime of the object, the default (0) afterwards. The windowing layer installs the
// handler; without one nothing is shown.
class BusyPointer
{
public:
    // The pointer codes the program passes around (MousePointer values).
    enum class Pointer : int { Default = 0, Hourglass = 11 };

    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;

    static void setHandler(std::function<void(Pointer)> handler);
    static void set(Pointer pointer);
};

} // namespace util
