/*
 * Writes the transfer steps' red failure lines through the notifier and formats the current time
 * and date from the program clock.
 */
#include "TransferDb.h"

#include "CycleRunner.h"
#include "runtime/Format.h"
#include "runtime/Services.h"
#include "runtime/Variant.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

namespace TransferDb {

// The number and text are read from the program globals, so this reports whatever the latest open
// attempt left there.
void LogOpenFailure()
{
    const ProgramGlobals &g = globals();
    rt::notifier().logLine(QStringLiteral("Conecção: ") + QString::number(g.UltimoErroNumero)
                               + QStringLiteral(" - ") + g.UltimoErroTexto,
                           CycleRunner::CorFalha);
}

QString Agora()
{
    return rt::Variant::fromDateTime(rt::clock().now()).toString();
}

QString Hoje()
{
    return globals().GlobalEDiv->pData(rt::shortDateText(rt::clock().now().date()));
}

void LogError(int number, const QString &description)
{
    rt::notifier().logLine(QString::number(number) + QStringLiteral(" - ") + description,
                           CycleRunner::CorFalha);
}

} // namespace TransferDb
