/*
 * A pick-list prompt that asks through a modal WAlert1, registered once at start-up as the
 * program's prompt.
 */
#include "DialogPickList.h"

#include "WAlert1.h"

#include <QCoreApplication>

namespace widgets {

int DialogPickList::choose(const QString &question, const QStringList &options, int previous)
{
    // Pending events are handled before the window is built, before it is shown and again after it
    // closes.
    QCoreApplication::processEvents();
    WAlert1 window;
    window.setQuestion(question);
    window.setOptions(options);
    QCoreApplication::processEvents();
    const int result = window.ask(previous);
    QCoreApplication::processEvents();
    return result;
}

void DialogPickList::install()
{
    // The static object lives until the program ends, so the pointer given to setPickList stays
    // valid, and a second install registers the same object again.
    static DialogPickList prompt;
    setPickList(&prompt);
}

} // namespace widgets
