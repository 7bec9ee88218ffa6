/*
 * Gives a form the window icon of another top-level widget named frmMain, falling back to the
 * application's icon when there is none.
 */
#include "FormIcon.h"

#include <QApplication>
#include <QWidget>

namespace widgets {

void SetFormIcon(QWidget &form)
{
    for (QWidget *const w : QApplication::topLevelWidgets()) {
        if (w != &form && w->objectName() == QLatin1String("frmMain")) {
            form.setWindowIcon(w->windowIcon());
            return;
        }
    }
    form.setWindowIcon(QApplication::windowIcon());
}

} // namespace widgets
