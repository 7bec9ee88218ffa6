// Dravik: the transfer client of a site, living in the notification area.
#include "client/core/TransferCycle.h"
#include "client/gui/DravikProgram.h"
#include "platform/dialup/PppDialer.h"
#include "util/gui/SystemTrayIcon.h"

#include <QApplication>

namespace {

// Stands in for the transfer cycles until they are joined to the program.
class NoTransfer final : public TransferCycle
{
public:
    void SendFiles() override { }
    void ReceiveFiles() override { }
    void CloseFtpSession() override { }
    bool PendingFilesExist() override { return false; }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dravik"));
    // The program lives on with its windows hidden.
    QApplication::setQuitOnLastWindowClosed(false);

    DravikProgram program(std::make_unique<NoTransfer>(), std::make_unique<platform::PppDialer>(),
                          std::make_unique<SystemTrayIcon>());
    program.handleTerminationSignals();
    if (program.start(QApplication::applicationFilePath(), QApplication::arguments().mid(1))
        != MainMod::Started::Running)
        return 1;
    return QApplication::exec();
}
