#include "CycleText.h"

#include "LogColour.h"
#include "runtime/Format.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Variant.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

using namespace util;

namespace dravik {

namespace CycleText {

void LogOpenFailure(std::int32_t number, const QString &text)
{
    LogFailure(QStringLiteral("Conecção: ") + QString::number(number) + QStringLiteral(" - ")
               + text);
}

QString Agora()
{
    return rt::Variant::fromDateTime(rt::clock().now()).toString();
}

QString Hoje()
{
    return globals().GlobalEDiv->pData(rt::shortDateText(rt::clock().now().date()));
}

void LogFailure(const QString &line)
{
    rt::notifier().logLine(line, LogColour::kFailure);
}

void LogError(int number, const QString &description)
{
    LogFailure(QString::number(number) + QStringLiteral(" - ") + description);
}

void LogError(const std::exception &e)
{
    if (const auto *erro = dynamic_cast<const rt::Error *>(&e))
        LogError(erro->number(), erro->description());
    else
        LogError(0, QString::fromUtf8(e.what()));
}

} // namespace CycleText

} // namespace dravik
