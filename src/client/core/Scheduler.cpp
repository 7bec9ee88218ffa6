#include "Scheduler.h"
#include "CycleText.h"
#include "RunLoggingFailure.h"
#include "SchedulerHost.h"
#include "TransferCycle.h"
#include "runtime/Services.h"
#include "util/ProgramGlobals.h"

#include <limits>

using namespace util;

namespace dravik {

namespace {

// The connection modes and dial-up triggers, as ProgramGlobals keeps their stored numbers.
enum class ConnectionMode : std::int16_t { Permanent = 0, DialUp = 1 };
enum class DialUpTrigger : std::int16_t { Interval = 1, PendingDocuments = 2 };

template<typename Kind> bool is(std::int16_t stored, Kind kind)
{
    return stored == static_cast<std::int16_t>(kind);
}

} // namespace

Scheduler::Scheduler(SchedulerHost &host, TransferCycle &cycle, platform::Dialer &dialer)
    : m_host(host)
    , m_cycle(cycle)
    // An end request also cuts a dial-up wait short, so the operator is never held by a
    // connection that does not come up.
    , m_runner(cycle, dialer, m_flags)
{
}

void Scheduler::tick()
{
    if (m_cycleRunning || m_ended)
        return;

    if (m_flags.TrayIconChanged) {
        runLoggingFailure([this] { m_host.refreshTrayIcon(m_host.isPaused()); });
        m_flags.TrayIconChanged = false;
    }

    if (m_host.isPaused()) {
        if (m_flags.EndRequested) {
            end();
            return;
        }
        rt::notifier().statusText(QStringLiteral("Em Pausa"));
        return;
    }

    rt::notifier().statusText(QStringLiteral("Em Espera"));
    // A counter of a mode that never runs a cycle stops at its limit instead of overflowing.
    if (m_TickCounter < std::numeric_limits<std::int32_t>::max())
        ++m_TickCounter;

    if (const std::optional<CyclePlan> plan = cycleDue()) {
        startCycle(*plan);
        return;
    }
    endOfTick(true);
}

std::optional<CyclePlan> Scheduler::cycleDue()
{
    const ProgramGlobals &g = globals();
    if (is(g.TipoLigacao, ConnectionMode::Permanent)) {
        if (m_TickCounter > g.TempoVerificacao)
            m_TickCounter = g.TempoVerificacao; // a shortened interval takes effect at once
        if (m_TickCounter != g.TempoVerificacao)
            return std::nullopt;
        return CyclePlan {false, QString(), CycleSettings::FromGlobals()};
    }
    if (!is(g.TipoLigacao, ConnectionMode::DialUp))
        return std::nullopt;

    bool trigger = false;
    if (is(g.TipoActivacao, DialUpTrigger::Interval)) {
        if (m_TickCounter > g.TempoActiva)
            m_TickCounter = g.TempoActiva;
        trigger = m_TickCounter == g.TempoActiva;
    } else if (is(g.TipoActivacao, DialUpTrigger::PendingDocuments)) {
        runLoggingFailure([&] { trigger = m_host.pendingFilesSeen(); });
        if (m_TickCounter >= g.TempoRecebe) {
            m_TickCounter = g.TempoRecebe;
            trigger = true;
        }
    }
    if (!trigger)
        return std::nullopt;
    return CyclePlan {true, g.Ligacao, CycleSettings::FromGlobals()};
}

void Scheduler::startCycle(const CyclePlan &plan)
{
    // "Limpar Log" empties the log as the next cycle starts, in every connection mode.
    if (m_flags.ClearLogPending) {
        runLoggingFailure([this] { m_host.clearLog(); });
        m_flags.ClearLogPending = false;
    }
    m_cycleRunning = true;
    try {
        m_host.startCycle(plan);
    } catch (const std::exception &e) {
        // A cycle that could not be started counts as run, so the scheduler goes on.
        CycleText::LogError(e);
        cycleEnded(CycleOutcome::Completed);
    }
}

CycleOutcome Scheduler::runCycle(const CyclePlan &plan)
{
    return m_runner.run(plan);
}

void Scheduler::cycleEnded(CycleOutcome outcome)
{
    if (!m_cycleRunning)
        return;
    m_cycleRunning = false;
    m_TickCounter = 0;
    // After a failed dial no update can have arrived; the end request is still honoured,
    // or an operator could not end the program while dial-ups keep failing.
    endOfTick(outcome != CycleOutcome::DialFailed);
}

void Scheduler::endOfTick(bool updaterCheck)
{
    if (updaterCheck && globals().ActualizaAuto && m_flags.UpdateAvailable) {
        // Once per notice, whether the updater started or not; cleared first, since the
        // hand-over's message box lets ticks run while it is open.
        m_flags.UpdateAvailable = false;
        runLoggingFailure([this] { m_host.startUpdater(); });
    }
    if (m_flags.EndRequested)
        end();
}

void Scheduler::end()
{
    m_ended = true;
    m_host.endProgram();
}

} // namespace dravik
