#pragma once

#include "Backend.h"

#include <QString>
#include <functional>
#include <memory>

namespace ado {

// Backends added from outside the data layer: a connection whose data source starts with a
// registered prefix (case ignored) opens on the backend that the prefix's factory makes. The
// program registers none; its tests add their scripted server this way.
class BackendRegistry
{
public:
    using Factory = std::function<std::unique_ptr<Backend>()>;

    static void add(const QString &prefix, Factory factory);
    static void remove(const QString &prefix);
    // The registered prefix that source starts with; empty when none.
    static QString prefixOf(const QString &source);
    // A new backend for the prefix; null when nothing is registered under it (any more).
    static std::unique_ptr<Backend> make(const QString &prefix);
};

} // namespace ado
