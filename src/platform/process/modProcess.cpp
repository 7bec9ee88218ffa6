/*
 * Starts a program named relative to the current directory, either detached or as a child the
 * caller waits on. When waiting with an application object, a local event loop runs until the
 * process's finished signal quits it, so the caller's events keep running. A failed start in
 * either mode shows one message box.
 */
#include "modProcess.h"
#include "runtime/Services.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>

namespace platform {

void ShellExecuteAndWait(const QString &FileName, bool Wait, const QString &Parameters)
{
    const QString program = QDir::current().absoluteFilePath(FileName);
    // The argument string travels whole, blanks included, as the one argument.
    const QStringList arguments = Parameters.isEmpty() ? QStringList() : QStringList {Parameters};
    const QString workingDirectory = QDir::currentPath();
    const auto naoAbriu = [&FileName] {
        rt::notifier().messageBox(QStringLiteral("Unable To open this file: \n ") + FileName,
                                  QStringLiteral("Error Opening File"),
                                  rt::mb::OkOnly | rt::mb::Exclamation);
    };

    if (!Wait) {
        if (!QProcess::startDetached(program, arguments, workingDirectory))
            naoAbriu();
        return;
    }

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    process.start();
    if (!process.waitForStarted(-1)) {
        naoAbriu();
        return;
    }
    // Without an application object no event loop can run, so the thread blocks until the end.
    if (!QCoreApplication::instance()) {
        process.waitForFinished(-1);
        return;
    }
    // Wait on the process's end while the caller's events keep running; no polling.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Checked after connecting: a process that has already ended sends no further finished, and
    // exec would then never return.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
}

} // namespace platform
