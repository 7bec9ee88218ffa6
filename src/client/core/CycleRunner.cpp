#include "CycleRunner.h"
#include "CommunicationState.h"
#include "CycleContext.h"
#include "CycleText.h"
#include "LogColour.h"
#include "RunLoggingFailure.h"
#include "SchedulerFlags.h"
#include "SchemaUpgrade.h"
#include "TransferCycle.h"
#include "platform/dialup/Dialer.h"
#include "runtime/Services.h"
#include "runtime/Variant.h"
#include "util/PausaEspera.h"

#include <QDateTime>

using namespace util;

namespace dravik {

namespace {

constexpr int kDialUpRounds = 60;

// One round of the wait for a dial-up connection: to the clock's next whole second, as
// EDiv.Espera(1) waits, without the program-wide object this thread must not rely on.
void waitForNextSecond()
{
    PausaEspera::sleep(1000 - rt::clock().now().time().msec());
}

} // namespace

CycleRunner::CycleRunner(TransferCycle &cycle, platform::Dialer &dialer,
                         const SchedulerFlags &flags)
    : m_cycle(cycle)
    , m_dialer(dialer)
    , m_flags(flags)
{
}

QString CycleRunner::dataHora()
{
    const QDateTime agora = rt::clock().now();
    const QString data = rt::dateToText(rt::toOleDate(QDateTime(agora.date(), QTime(0, 0))));
    return data + QStringLiteral(" às ") + agora.time().toString(QStringLiteral("hh:mm"));
}

CycleOutcome CycleRunner::run(const CyclePlan &plan)
{
    if (plan.dialUp && !DialUp(plan.Ligacao)) {
        HangUp(plan.Ligacao);
        rt::notifier().logLine(QStringLiteral("Não Foi Possível Estabelecer uma Ligação Dial-Up a ")
                                   + dataHora(),
                               LogColour::kFailure);
        return CycleOutcome::DialFailed;
    }
    rt::notifier().logLine(QStringLiteral("Processo Iniciado a ") + dataHora(), LogColour::kCycle);
    // The failures of this cycle name again a folder short of room.
    CycleText::BeginCycle();
    {
        // The steps of the cycle share one database connection and one package folder.
        CycleContext context(plan.settings);
        // A database made since the start gets its transfer columns and tables first.
        runLoggingFailure([&] { UpgradeDatabaseSchemaOnce(context); });
        runLoggingFailure([&] { m_cycle.SendFiles(context); });
        runLoggingFailure([&] { m_cycle.ReceiveFiles(context); });
        runLoggingFailure([this] { m_cycle.CloseFtpSession(); });
        // Send and receive together make the cycle whose outcome tells a failure is over.
        runLoggingFailure([&] { EndCycleCommunicationState(context, m_flags.endAsked()); });
    }
    rt::notifier().logLine(QStringLiteral("Processo Terminado a ") + dataHora(), LogColour::kCycle);
    if (plan.dialUp)
        HangUp(plan.Ligacao);
    return CycleOutcome::Completed;
}

bool CycleRunner::DialUp(const QString &Ligacao)
{
    QString erro;
    if (!m_dialer.dial(Ligacao, erro)) {
        rt::notifier().logLine(QStringLiteral("ERROR: ") + erro, LogColour::kFailure);
        return false;
    }
    bool activa = false;
    bool erroMostrado = false;
    for (int ronda = 1; ronda <= kDialUpRounds; ++ronda) {
        erro.clear();
        activa = m_dialer.isConnected(erro);
        if (activa || m_flags.endAsked())
            break;
        // A state that cannot be read is said once, not at every round.
        if (!erro.isEmpty() && !erroMostrado) {
            rt::notifier().logLine(QStringLiteral("ERROR: ") + erro, LogColour::kFailure);
            erroMostrado = true;
        }
        waitForNextSecond();
    }
    return activa;
}

void CycleRunner::HangUp(const QString &Ligacao)
{
    m_dialer.hangUp(Ligacao);
}

} // namespace dravik
