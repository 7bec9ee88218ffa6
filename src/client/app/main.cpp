// Dravik: the transfer client of a site, living in the notification area.
#include "client/gui/DravikProgram.h"
#include "platform/dialup/PppDialer.h"
#include "util/gui/SystemTrayIcon.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dravik"));
    // The program lives on with its windows hidden.
    QApplication::setQuitOnLastWindowClosed(false);

    DravikProgram program(DravikProgram::transferEngine(), std::make_unique<platform::PppDialer>(),
                          std::make_unique<SystemTrayIcon>());
    program.handleTerminationSignals();
    switch (program.start(QApplication::applicationFilePath(), QApplication::arguments().mid(1))) {
    case MainMod::Started::Running:
        return QApplication::exec();
    case MainMod::Started::Ended:
        return 0; // ended on request while it started
    default:
        return 1;
    }
}
