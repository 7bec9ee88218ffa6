/*
 * Builds a site's program folder for the two-site test and the environment its program runs in.
 * makeSiteFolder copies the built program in and makes it executable by its owner, then writes the
 * settings file and Config.xml through writePrivate, which leaves each readable and writable by
 * the owner only. programEnvironment starts from the system environment and adds the offscreen
 * platform only when no platform, X display or Wayland display is already set.
 */
#include "SiteFolder.h"

#include "support/ftpserver/FtpTestServer.h"

#include <QDir>
#include <QFile>

namespace testing_support {

namespace {

bool writePrivate(const QString &path, const QByteArray &bytes)
{
    // Succeeds only when the file opens, every byte is written and the owner-only permissions
    // take; WriteOnly empties a file that already exists.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()
        && f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

bool makeSiteFolder(const QString &folder, const QString &programFolder,
                    const FtpTestServer &server, const QString &chave,
                    const QByteArray &configExtra)
{
    const QDir site(folder);
    const QString program = site.filePath(QStringLiteral("Dravik"));
    const QByteArray ini = QStringLiteral("FtpHost=%1\nFtpUser=%2\nFtpPassword=%3\nChaveCifra=%4\n")
                               .arg(server.hostPort(), server.user(), server.password(), chave)
                               .toUtf8();
    const QByteArray config =
        QByteArrayLiteral("<Configura><tipocliente>0</tipocliente><tempoverificacao>1"
                          "</tempoverificacao><server>sqlite:</server><login/><password/>"
                          "<pause>0</pause>")
        + configExtra + QByteArrayLiteral("</Configura>");
    // QFile::copy will not overwrite an existing file, so a program left by an earlier run is
    // removed first.
    QFile::remove(program);
    return QFile::copy(QDir(programFolder).filePath(QStringLiteral("Dravik")), program)
        && QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        && writePrivate(site.filePath(QStringLiteral("Dravik.ini")), ini)
        && writePrivate(site.filePath(QStringLiteral("Config.xml")), config);
}

QProcessEnvironment programEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))
        && env.value(QStringLiteral("DISPLAY")).isEmpty()
        && env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

} // namespace testing_support
