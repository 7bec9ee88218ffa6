#pragma once

#include "CycleContext.h"
#include "platform/ado/Connection.h"

#include <exception>

namespace dravik {

// The site database for one step of a job of the cycles' thread: the job's one connection
// (CycleContext), opened by the first step that needs it and closed when the job ends. A
// database that cannot be opened leaves its error in the context and is reported as the step
// asks; the next step tries again.
class SiteConnection
{
public:
    enum class OnFailure {
        Log, // the cycles' red line "Conecção: number - text"
        Show, // the critical message of OpenDBConnection
        Quiet // nothing: the caller answers for it
    };

    explicit SiteConnection(CycleContext &context, OnFailure onFailure = OnFailure::Log);
    SiteConnection(const SiteConnection &) = delete;
    SiteConnection &operator=(const SiteConnection &) = delete;

    bool isOpen() const { return m_conn != nullptr; }
    ado::Connection &operator*() const { return *m_conn; }

    // Runs the step on the connection: a database that cannot be opened is reported as asked
    // and a failure of the step is logged; either way the result is False.
    template<typename Step>
    static bool run(CycleContext &context, Step &&step, OnFailure onFailure = OnFailure::Log);

private:
    static void logFailure(const std::exception &e);

    ado::Connection *m_conn = nullptr;
};

template<typename Step>
bool SiteConnection::run(CycleContext &context, Step &&step, OnFailure onFailure)
{
    const SiteConnection site(context, onFailure);
    if (!site.isOpen())
        return false;
    try {
        step(*site);
        return true;
    } catch (const std::exception &e) {
        logFailure(e);
        return false;
    }
}

} // namespace dravik
