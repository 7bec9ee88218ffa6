#include "EDiv.h"
#include "PickList.h"
#include "ProgramGlobals.h"

#include "runtime/RtError.h"

namespace util {

std::int16_t EDiv::Alert(const QString &question, const QList<rt::Variant> &options)
{
    QStringList texts;
    for (const rt::Variant &option : options) {
        try {
            texts.append(option.toString());
        } catch (const rt::Error &) {
            // an option that cannot be read adds no row
        }
    }
    ProgramGlobals &g = globals();
    // Without a window to ask in, nothing can be chosen: the answer is cancel.
    PickList *const prompt = pickList();
    g.AlertResultado = prompt ? std::int16_t(prompt->choose(question, texts, g.AlertResultado)) : 0;
    return g.AlertResultado;
}

} // namespace util
