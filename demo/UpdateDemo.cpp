// The whole update on one machine: a site's Dravik receives an update notice, hands over to
// Rastel, which closes it, fetches the signed newer build and the support tool from a local FTP
// server, installs them and starts the new Dravik. Prints what happened; exits 0 only when the
// new version runs.
#include "UpdateSite.h"
#include "UpdaterPaths.h"
#include "UpdaterTestSupport.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"

#include <QApplication>
#include <QTextStream>

using namespace util;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const auto say = [&out](const QString &line) {
        out << line << Qt::endl;
    };
    // The notice is written as the publisher's own site would: with the utility object.
    globals().GlobalEDiv = std::make_unique<EDiv>();

    testing_support::UpdateSite site(UpdaterPaths::kProgramFolder,
                                     UpdaterPaths::kNewerProgramFolder,
                                     UpdaterPaths::kInstalledVersion, UpdaterPaths::kNewerVersion);
    QString error;
    if (!site.prepare(error) || !site.start(error)) {
        say(QStringLiteral("demo: ") + error);
        return 1;
    }
    say(QStringLiteral("Site 0034 runs Dravik %1; the update account publishes %2, signed. "
                       "Sending the update notice...")
            .arg(QString::fromLatin1(UpdaterPaths::kInstalledVersion),
                 QString::fromLatin1(UpdaterPaths::kNewerVersion)));
    if (!site.sendNotice(error)) {
        say(QStringLiteral("demo: ") + error);
        return 1;
    }
    const bool ended =
        site.waitForLog(QStringLiteral("Rastel terminado."), 1, std::chrono::seconds(180));
    const bool running =
        ended && testing_support::waitUntil([&] { return site.runningProgram() != 0; }, 30000);
    for (const QString &line : site.report())
        say(line);
    // Both times count clock ticks of 10 ms: the tool's end and the start can share one.
    const bool ok = running && site.programReplaced() && site.firstProgramEndedCleanly()
        && site.toolRanAt() > 0 && site.toolRanAt() <= site.runningProgramStartedAt();
    if (!ok)
        say(site.programOutput());
    site.stop();
    say(ok ? QStringLiteral("The new version runs.")
           : QStringLiteral("The update did NOT complete."));
    return ok ? 0 : 1;
}
