// An install run in a process of its own that kills itself after one of its steps, so that a
// test can see what an install cut short leaves behind:
//   rastel_install_child <program folder> <download folder> <step> <package>...
#include "updater/core/PackageInstaller.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>

#include <csignal>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5)
        return 2;
    rastel::PackageInstaller::Setup setup;
    setup.CaptionPrograma = QStringLiteral("Dravikactualiza");
    setup.NomePrograma = QStringLiteral("Dravik");
    setup.PastaInstalacao = args[1];
    setup.closeAttempts = 1;
    const QStringList packages = args.mid(4);
    for (const QString &package : packages) {
        QFile file(args[2] + u'/' + package);
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        const QByteArray bytes = file.readAll();
        setup.listed.insert(package,
                            {package, bytes.size(),
                             QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()});
    }
    const int killAt = args[3].toInt();
    setup.afterStep = [killAt](int step) {
        if (step == killAt)
            std::raise(SIGKILL);
    };
    rastel::PackageInstaller installer(setup, [](const QString &, std::int16_t, std::int16_t) {});
    return installer.run(args[2], packages) == rastel::PackageInstaller::Outcome::Installed ? 0 : 1;
}
