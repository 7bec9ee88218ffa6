#pragma once

#include <QString>

namespace platform {

// Starts a program with Parameters as its one argument, from the current directory as
// working directory. A FileName without a folder is taken from the current directory,
// never looked up on PATH. With Wait, returns once the program has ended (whatever its
// exit code), letting the caller's events run meanwhile. A program that cannot be started
// shows "Unable To open this file:" and the name.
void ShellExecuteAndWait(const QString &FileName, bool Wait, const QString &Parameters);

} // namespace platform
