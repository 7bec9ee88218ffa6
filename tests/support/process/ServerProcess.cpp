/*
 * Starts Python children of the test program, stops them, and finds a free local TCP port.
 * startPythonModule only prepends "-m module" to startPython. stopProcess escalates from SIGTERM
 * to SIGKILL.
 */
#include "support/process/ServerProcess.h"

#include <QTcpServer>
#include <csignal>
#include <sys/prctl.h>

namespace testing_support {

bool startPython(QProcess &process, const QStringList &arguments, QString *error)
{
    static const QString kSystemPython = QStringLiteral("/usr/bin/python3");
    process.setProgram(kSystemPython);
    process.setArguments(arguments);
    // The modifier runs in the child between fork and exec. PR_SET_PDEATHSIG makes the kernel send
    // SIGKILL to the child when its parent dies.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start();
    if (process.waitForStarted(10000))
        return true;
    *error = QStringLiteral("cannot start %1 %2: %3")
                 .arg(kSystemPython, arguments.value(0) + u' ' + arguments.value(1),
                      process.errorString());
    return false;
}

bool startPythonModule(QProcess &process, const QString &module, const QStringList &arguments,
                       QString *error)
{
    return startPython(process, QStringList {QStringLiteral("-m"), module} + arguments, error);
}

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // On Unix, terminate sends SIGTERM and kill sends SIGKILL; each gets five seconds to end.
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

quint16 freeLocalPort()
{
    QTcpServer probe;
    // Port 0 asks the system for any free port. The probe closes when it goes out of scope, so
    // another process may take the port before the caller uses it.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace testing_support
