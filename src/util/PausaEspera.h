#pragma once

#include <functional>

namespace util {

// How EDiv::Espera sleeps between its checks of the clock. The program sleeps the
// thread; tests install a pause that moves their clock instead, so no test waits.
class PausaEspera
{
public:
    using Pausa = std::function<void(int milliseconds)>;

    // An empty function restores the real sleep. Install before any wait runs.
    static void set(Pausa pausa);
    static void sleep(int milliseconds);
};

} // namespace util
