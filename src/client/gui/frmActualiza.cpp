#include "frmActualiza.h"

#include "client/core/MainMod.h"

#include <QCloseEvent>

namespace dravik {

frmActualiza::frmActualiza(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmActualiza"));
    setWindowTitle(MainMod::actualizaCaption());
}

void frmActualiza::Form_QueryUnload()
{
    if (m_handler)
        m_handler();
}

void frmActualiza::closeEvent(QCloseEvent *event)
{
    // The handler ends the program; the window itself is never unloaded on its own.
    event->ignore();
    Form_QueryUnload();
}

} // namespace dravik
