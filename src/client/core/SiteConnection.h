#pragma once

#include "platform/ado/Connection.h"

#include <exception>

// The site database for one step of the transfer cycles. While a cycle runs (a CycleScope
// lives on this thread), every step shares the cycle's one connection, opened by the first
// step that needs it and closed when the cycle ends; outside a cycle a step opens its own
// and closes it when done. A database that cannot be opened leaves its error in
// UltimoErroNumero and UltimoErroTexto and is reported as the step asks.
class SiteConnection
{
public:
    enum class OnFailure {
        Log, // the cycles' red line "Conecção: number - text"
        Show, // the critical message of OpenDBConnection
        Quiet // nothing: the caller answers for it
    };

    explicit SiteConnection(OnFailure onFailure = OnFailure::Log);
    ~SiteConnection();
    SiteConnection(const SiteConnection &) = delete;
    SiteConnection &operator=(const SiteConnection &) = delete;

    bool isOpen() const { return m_conn != nullptr; }
    ado::Connection &operator*() const { return *m_conn; }

    // Runs the step on the connection: a database that cannot be opened is reported as asked
    // and a failure of the step is logged; either way the result is False.
    template<typename Step> static bool run(Step &&step, OnFailure onFailure = OnFailure::Log);

    // One cycle's connection, shared by the steps of the cycle on this thread; a scope
    // opened inside another shares the outer one's.
    class CycleScope
    {
    public:
        CycleScope();
        ~CycleScope();
        CycleScope(const CycleScope &) = delete;
        CycleScope &operator=(const CycleScope &) = delete;

    private:
        friend class SiteConnection;
        ado::Connection m_conn;
    };

private:
    static void logFailure(const std::exception &e);

    ado::Connection m_own;
    ado::Connection *m_conn = nullptr;
};

template<typename Step> bool SiteConnection::run(Step &&step, OnFailure onFailure)
{
    const SiteConnection site(onFailure);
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
