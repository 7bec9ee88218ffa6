#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testing_support {

// Starts "python3 -m <module> <arguments>" with the system interpreter: the python3-*
// packages install into that one, not into any other python3 that may come first on PATH.
// The child goes with the test program, even when that one crashes. Returns false (with
// *error set) when it cannot be started.
bool startPythonModule(QProcess &process, const QString &module, const QStringList &arguments,
                       QString *error);
// The same for any arguments of the interpreter ("-c", a script and its arguments).
bool startPython(QProcess &process, const QStringList &arguments, QString *error);

// Ends a started server: politely first, then by force.
void stopProcess(QProcess &process);

// A port on 127.0.0.1 that nothing listens on (at the time of the call); 0 when none is found.
quint16 freeLocalPort();

} // namespace testing_support
