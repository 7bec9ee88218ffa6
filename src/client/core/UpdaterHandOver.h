#pragma once

#include <QString>
#include <atomic>

namespace dravik {

// The argument string that hands over to the updater Rastel: mode "1" (automatic), the
// caption of the window that Rastel closes, the program name, the program folder (no
// trailing separator), the version as major.minor.0.revision, no restart parameters, and
// the packages.
QString UpdaterCommandLine(const QString &programFolder, int major, int minor, int revision);

// False for a program folder whose name cannot travel in the argument string (it holds the
// field separator "<@>").
bool CanHandOverFolder(const QString &programFolder);

// Starts programFolder/Rastel with this program's argument string, without waiting, and
// clears UpdateAvailable first, whether the start succeeds or not (a failed start shows its
// message and waits for the next notice). A folder that cannot be handed over is refused with
// a message.
void StartUpdater(std::atomic<bool> &UpdateAvailable, const QString &programFolder);
// The same from the folder of the running program.
void StartUpdater(std::atomic<bool> &UpdateAvailable);

} // namespace dravik
