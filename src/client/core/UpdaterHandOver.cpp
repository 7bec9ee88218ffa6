#include "UpdaterHandOver.h"
#include "AppVersion.h"
#include "MainMod.h"
#include "platform/process/modProcess.h"
#include "runtime/ProgramName.h"
#include "runtime/Services.h"

#include <QCoreApplication>
#include <QDir>

namespace dravik {

namespace {

const QString kFieldSeparator = QStringLiteral("<@>");

} // namespace

QString UpdaterCommandLine(const QString &programFolder, int major, int minor, int revision)
{
    const QString &separator = kFieldSeparator;
    const QString version =
        QStringLiteral("%1.%2.0.%3")
            .arg(QString::number(major), QString::number(minor), QString::number(revision));
    // The updater closes this program through the window of that caption.
    return QStringLiteral("1") + separator + MainMod::actualizaCaption() + separator
        + rt::programName() + separator + QDir::cleanPath(programFolder) + separator + version
        + separator + separator + QStringLiteral("Dravik.zip<#>Zobrint.zip");
}

bool CanHandOverFolder(const QString &programFolder)
{
    // A separator inside the name would shift the fields: the updater would read another folder.
    return !QDir::cleanPath(programFolder).contains(kFieldSeparator);
}

void StartUpdater(std::atomic<bool> &UpdateAvailable, const QString &programFolder)
{
    // Once per notice: cleared first, since a message box below lets the scheduler run.
    UpdateAvailable = false;
    // Always the updater beside this program, never one found on PATH.
    const QString folder = QDir::cleanPath(programFolder);
    if (!CanHandOverFolder(folder)) {
        rt::notifier().messageBox(
            QStringLiteral("Não é possível actualizar o programa na pasta \"%1\": o nome da pasta "
                           "contém \"%2\", que o actualizador não consegue receber. Instale o "
                           "programa numa pasta sem \"%2\" no nome.")
                .arg(folder, kFieldSeparator),
            QStringLiteral("Actualização"), rt::mb::OkOnly | rt::mb::Exclamation);
        return;
    }
    platform::ShellExecuteAndWait(
        QDir(folder).absoluteFilePath(QStringLiteral("Rastel")), false,
        UpdaterCommandLine(folder, AppVersion::Major, AppVersion::Minor, AppVersion::Revision));
}

void StartUpdater(std::atomic<bool> &UpdateAvailable)
{
    StartUpdater(UpdateAvailable, QCoreApplication::applicationDirPath());
}

} // namespace dravik
