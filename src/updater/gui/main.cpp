// Rastel: the updater of Dravik. Started by it with one argument string, it checks the update
// list, fetches the packages, closes the program, installs them and starts it again.
#include "RastelNotifier.h"
#include "SystemBalloon.h"
#include "frmRastel1.h"
#include "platform/install/InstallJournal.h"
#include "platform/ipc/InstanceLock.h"
#include "runtime/Regional.h"
#include "runtime/RtError.h"
#include "updater/core/BuiltInKey.h"
#include "updater/core/MainMod.h"
#include "updater/core/UpdaterRun.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <cstdio>

namespace {

// How long a last balloon stays, and a run waits before it ends. The tests' environment may
// shorten both (RASTEL_TEST_BALLOON_MS), so that a run that ends on a balloon is tried without
// waiting seconds.
int testBalloonMs()
{
    bool set = false;
    const int ms = qEnvironmentVariableIntValue("RASTEL_TEST_BALLOON_MS", &set);
    return set && ms > 0 ? ms : 0;
}

// A site without anyone at it never sees a box: the refusal goes to the log and to an error
// balloon that stays its time, and the program ends.
int refuseUnattended(QApplication &app, rastel::RastelNotifier &notifier, const QString &text)
{
    notifier.logLine(QStringLiteral("Balão TEVRA: ") + text, 255);
    rastel::SystemBalloon balloon;
    balloon.setTrayIcon(rastel::frmRastel1::animationFrames().last());
    balloon.setText(QStringLiteral("Rastel - Actualizações"));
    balloon.ShowNotifyBalloonTip(text, QStringLiteral("TEVRA"),
                                 rastel::CBalloonToolTipNotify::Error, -1);
    const int shown = testBalloonMs();
    QTimer::singleShot(shown > 0 ? shown : rastel::CBalloonToolTipNotify::kDefaultTimeoutMs, &app,
                       [] { QApplication::exit(1); });
    const int code = QApplication::exec();
    balloon.setVisible(false);
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    // An install cut short in this folder is finished or undone before anything else.
    const QString programFolder =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
    rastel::RastelNotifier notifier(programFolder);
    rt::setNotifier(&notifier);
    platform::InstallJournal::recoverAtStart(programFolder);

    // One argument string; should a shell have split it, it is joined again. A string the
    // updater cannot use ends it before anything shows: whoever started it by hand is told, in
    // one line, who starts it.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    std::optional<rastel::ProgramValues> values = rastel::ReadArguments(arguments.join(u' '));
    if (!values) {
        std::fputs(QStringLiteral("Rastel: o Rastel é iniciado pelo Dravik quando chega uma "
                                  "actualização; não se inicia à mão.\n")
                       .toLocal8Bit()
                       .constData(),
                   stderr);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rastel"));
    // The program lives on in the notification area with its window hidden.
    QApplication::setQuitOnLastWindowClosed(false);

    rt::Regional regional;
    regional.decimalSeparator = QLocale::system().decimalPoint();
    regional.thousandsSeparator = QLocale::system().groupSeparator();
    rt::setRegional(regional);

    // Two notices must not start two installs of one program.
    platform::InstanceLock lock(QStringLiteral("Rastel"), values->PastaInstalacao);
    if (!lock.tryLock()) {
        if (lock.heldByOtherCopy()) {
            notifier.logLine(QStringLiteral("Rastel: já há uma actualização em curso em %1.")
                                 .arg(values->PastaInstalacao),
                             255);
            return 0;
        }
        // No lock file could be made: nothing could be installed in that folder either.
        notifier.logLine(QStringLiteral("Rastel: ") + lock.failureText(), 255);
        return 1;
    }
    if (QFileInfo(values->PastaInstalacao).canonicalFilePath() != programFolder) {
        for (const QString &line : platform::InstallJournal::recover(values->PastaInstalacao))
            notifier.logLine(line, 0);
    }

    rastel::UpdaterSettings settings;
    try {
        settings = rastel::UpdaterSettings::Load(programFolder, rastel::BuiltInPublicKey());
    } catch (const rt::Error &e) {
        if (values->ModoAutomatico)
            return refuseUnattended(app, notifier, e.description());
        notifier.messageBox(e.description(), QStringLiteral("Rastel"),
                            rt::mb::OkOnly | rt::mb::Critical);
        return 1;
    }

    rastel::SystemBalloon balloon;
    rastel::UpdaterRun::Timings timings;
    if (const int shown = testBalloonMs(); shown > 0) {
        timings.endPauseMs = shown;
        timings.balloonWaitMs = shown;
    }
    rastel::UpdaterRun run(*values, settings, balloon, rastel::frmRastel1::animationFrames(),
                           timings);
    rastel::frmRastel1 window(run);
    QObject::connect(&run, &rastel::UpdaterRun::ended, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&app, &QApplication::aboutToQuit, &run, &rastel::UpdaterRun::endRun);
    run.Form_Load();
    const int code = QApplication::exec();
    rt::setNotifier(nullptr);
    return code;
}
