#include "BusyPointer.h"

namespace {
std::function<void(int)> &handler()
{
    static std::function<void(int)> h;
    return h;
}
} // namespace

BusyPointer::BusyPointer()
{
    set(Hourglass);
}

BusyPointer::~BusyPointer()
{
    set(Default);
}

void BusyPointer::setHandler(std::function<void(int)> h)
{
    handler() = std::move(h);
}

void BusyPointer::set(int pointer)
{
    if (handler())
        handler()(pointer);
}
