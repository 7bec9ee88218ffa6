#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace testing_support {

// An environment variable set (or, with nullopt, removed) for one test, and put back after it.
// Programs the test starts inherit it.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, const std::optional<QString> &value)
        : m_name(name)
        , m_saved(qEnvironmentVariableIsSet(name) ? std::optional(qEnvironmentVariable(name))
                                                  : std::nullopt)
    {
        set(value);
    }
    ~ScopedVariable() { set(m_saved); }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    void set(const std::optional<QString> &value)
    {
        if (value)
            qputenv(m_name, value->toLocal8Bit());
        else
            qunsetenv(m_name);
    }
    const char *m_name;
    std::optional<QString> m_saved;
};

} // namespace testing_support
