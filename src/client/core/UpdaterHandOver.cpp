#include "UpdaterHandOver.h"
#include "MainMod.h"
#include "client/core/AppVersion.h"
#include "platform/process/modProcess.h"
#include "runtime/ProgramName.h"

#include <QCoreApplication>
#include <QDir>

QString UpdaterCommandLine(const QString &programFolder, int major, int minor, int revision)
{
    const QString separator = QStringLiteral("<@>");
    const QString version = QStringLiteral("%1.%2.0.%3").arg(major).arg(minor).arg(revision);
    // The updater closes this program through the window of that caption.
    return QStringLiteral("1") + separator + MainMod::actualizaCaption() + separator
        + rt::programName() + separator + QDir::cleanPath(programFolder) + separator + version
        + separator + separator + QStringLiteral("Dravik.zip<#>Zobrint.zip");
}

void StartUpdater(std::atomic<bool> &UpdateAvailable, const QString &programFolder)
{
    // Always the updater beside this program, never one found on PATH.
    const QString folder = QDir::cleanPath(programFolder);
    ShellExecuteAndWait(
        QDir(folder).absoluteFilePath(QStringLiteral("Rastel")), false,
        UpdaterCommandLine(folder, AppVersion::Major, AppVersion::Minor, AppVersion::Revision));
    UpdateAvailable = false;
}

void StartUpdater(std::atomic<bool> &UpdateAvailable)
{
    StartUpdater(UpdateAvailable, QCoreApplication::applicationDirPath());
}
