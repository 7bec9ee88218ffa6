#pragma once

#include <functional>

// The screen's mouse pointer while a database member works: the hourglass (11) for the
// lifetime of the object, the default (0) afterwards. The windowing layer installs the
// handler; without one nothing is shown.
class BusyPointer
{
public:
    static constexpr int Hourglass = 11;
    static constexpr int Default = 0;

    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;

    static void setHandler(std::function<void(int)> handler);
    static void set(int pointer);
};
