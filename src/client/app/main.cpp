// Dravik: the transfer client of a site, living in the notification area.
#include "client/gui/DravikProgram.h"
#include "platform/dialup/PppDialer.h"
#include "platform/process/Allocator.h"
#include "runtime/ProgramName.h"
#include "widgets/SystemTrayIcon.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>

using namespace widgets;
using namespace dravik;

int main(int argc, char **argv)
{
    // An option is no FTP host: the usage, before anything starts (no display needed).
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (MainMod::HasOption(arguments)) {
        const bool help = MainMod::AsksForHelp(arguments);
        std::fputs(MainMod::Usage().toLocal8Bit().constData(), help ? stdout : stderr);
        return help ? 0 : 2;
    }

    platform::keepFreedMemoryForReuse();
    QApplication app(argc, argv);
    QApplication::setApplicationName(rt::programName());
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
