// The main job on one machine: two sites exchange one document through a local FTP server,
// each run by the real Dravik program. Prints what happened; exits 0 only when the document
// arrived intact.
#include "support/twosites/TwoSites.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        say(QStringLiteral("usage: dravik_demo <folder of the built Dravik>"));
        return 2;
    }
    testing_support::TwoSites sites(args.at(1));
    QString error;
    if (!sites.prepare(error)) {
        say(QStringLiteral("demo: ") + error);
        return 1;
    }
    say(QStringLiteral("Two sites (A 0012, B 0034) and an FTP server on 127.0.0.1; starting "
                       "both Dravik programs..."));
    if (!sites.run(std::chrono::seconds(120), error)) {
        say(QStringLiteral("demo: ") + error);
        sites.stop();
        return 1;
    }
    sites.stop();
    for (const QString &line : sites.report())
        say(line);
    if (!sites.arrivedIntact()) {
        say(sites.programOutput());
        return 1;
    }
    return 0;
}
