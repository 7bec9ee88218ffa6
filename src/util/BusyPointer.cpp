/*
 * Keeps one function-local handler for pointer codes. Construction sends the hourglass,
 * destruction sends the default, and set does nothing while no handler is installed.
 */
#include "BusyPointer.h"

namespace util {

namespace {
std::function<void(BusyPointer::Pointer)> &handler()
{
    static std::function<void(BusyPointer::Pointer)> h;
    return h;
}
} // namespace

BusyPointer::BusyPointer()
{
    set(Pointer::Hourglass);
}

BusyPointer::~BusyPointer()
{
    set(Pointer::Default);
}

void BusyPointer::setHandler(std::function<void(BusyPointer::Pointer)> h)
{
    handler() = std::move(h);
}

void BusyPointer::set(Pointer pointer)
{
    if (handler())
        handler()(pointer);
}

} // namespace util
