#include "UpdaterTestSupport.h"

#include "UpdaterPaths.h"
#include "platform/zip/ZipArchive.h"
#include "support/files/TestFiles.h"
#include "support/ftpserver/FtpTestServer.h"
#include "support/process/RecordingProgram.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <memory>

namespace testing_support {

bool settleWorker(const QObject &owner, int limitMs)
{
    // findChild searches recursively, so the first QThread found below the owner is the one
    // settled.
    QThread *const thread = owner.findChild<QThread *>();
    if (!thread || !thread->isRunning())
        return false;
    // A round trip behind whatever the owner queued: the worker's signals reach this thread in
    // the order they were sent, so the answer comes after every earlier one.
    auto back = std::make_shared<std::atomic<bool>>(false);
    auto *const probe = new QObject;
    // Moving the probe makes its queued call run on the worker, behind every event already posted
    // there.
    probe->moveToThread(thread);
    QMetaObject::invokeMethod(
        probe,
        [probe, back] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [back] { *back = true; }, Qt::QueuedConnection);
            probe->deleteLater();
        },
        Qt::QueuedConnection);
    return waitUntil([&] { return back->load(); }, limitMs);
}

// The text of each recorded balloon, in the order they were shown.
QStringList RecordingBalloon::texts() const
{
    QStringList out;
    for (const Balloon &b : balloons)
        out.append(b.text);
    return out;
}

void RecordingBalloon::addIcon()
{
    // Counts every add, even while already shown, so tests can tell a repeated add from a single
    // one.
    ++adds;
    shown = true;
}

void RecordingBalloon::removeIcon()
{
    ++removes;
    shown = false;
}

void RecordingBalloon::showBalloon(const QString &text, const QString &title, std::int32_t iconType,
                                   int timeoutMs)
{
    balloons.append({text, title, iconType, timeoutMs});
}

QByteArray updateListXml(const QList<ListEntry> &entries)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("actualizacoes"));
    doc.appendChild(root);
    for (const ListEntry &e : entries) {
        QDomElement el = doc.createElement(QStringLiteral("aplicacoes"));
        // The attribute names pair with ListEntry's fields. A null QString is left out, but an
        // empty non-null one is written as an empty attribute.
        const std::pair<const char *, const QString *> attributes[] = {
            {"filename", &e.filename}, {"descricao", &e.descricao}, {"filesize", &e.filesize},
            {"filedate", &e.filedate}, {"filetime", &e.filetime},   {"filever", &e.filever}};
        for (const auto &[name, value] : attributes) {
            if (!value->isNull())
                el.setAttribute(QLatin1String(name), *value);
        }
        // Each package becomes a "pacote" child carrying its name, its size in bytes and its
        // SHA-256 in hex.
        for (const rastel::UpdatePackage &p : e.pacotes) {
            QDomElement package = doc.createElement(QStringLiteral("pacote"));
            package.setAttribute(QStringLiteral("nome"), p.nome);
            package.setAttribute(QStringLiteral("tamanho"), QString::number(p.tamanho));
            package.setAttribute(QStringLiteral("sha256"), QString::fromLatin1(p.sha256));
            el.appendChild(package);
        }
        root.appendChild(el);
    }
    return doc.toByteArray();
}

rastel::UpdatePackage listedPackage(const QString &path)
{
    const QByteArray bytes = readFile(path);
    // The hash is 64 lowercase hex characters, and the size is the byte count read, so a 10-byte
    // file gives tamanho "10".
    return {QFileInfo(path).fileName(), bytes.size(),
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()};
}

QList<rastel::UpdatePackage> listedPackages(const QString &folder, const QStringList &names)
{
    QList<rastel::UpdatePackage> packages;
    for (const QString &name : names)
        packages.append(listedPackage(QDir(folder).filePath(name)));
    return packages;
}

rastel::UpdaterSettings accountOf(const FtpTestServer &server)
{
    rastel::UpdaterSettings s;
    s.ServidorActualizacoes = server.hostPort();
    s.UtilizadorActualizacoes = server.user();
    s.PasswordActualizacoes = server.password();
    return s;
}

QString downloadsOf(const FtpTestServer &server)
{
    const QString path = server.pathOf(QStringLiteral("downloads"));
    // mkpath also succeeds when the folder already exists, so calling this twice is harmless.
    QDir().mkpath(path);
    return path;
}

void writeRastelIni(const QString &programFolder, const FtpTestServer &server,
                    const QString &publicKeyFile)
{
    const QString path = QDir(programFolder).filePath(QStringLiteral("Rastel.ini"));
    writeFile(path,
              QStringLiteral("ServidorActualizacoes=%1\nUtilizadorActualizacoes=%2\n"
                             "PasswordActualizacoes=%3\nPublicKey=%4\n")
                  .arg(server.hostPort(), server.user(), server.password(), publicKeyFile)
                  .toUtf8());
    // The permissions are narrowed only after the write, so the file briefly has the default mode.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

SigningKey::SigningKey()
{
    const auto run = [](const QStringList &args) {
        QProcess p;
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit
            && p.exitCode() == 0;
    };
    // The && chain short-circuits. Without a temporary folder no openssl runs, and if genpkey
    // fails the public key is never derived, leaving m_valid false.
    m_valid = m_dir.isValid()
        && run({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                QStringLiteral("-out"), privateKeyPath()})
        && run({QStringLiteral("pkey"), QStringLiteral("-in"), privateKeyPath(),
                QStringLiteral("-pubout"), QStringLiteral("-out"), publicKeyPath()});
}

QByteArray SigningKey::publicKeyPem() const
{
    return readFile(publicKeyPath());
}

bool SigningKey::signFile(const QString &path, const QString &signaturePath) const
{
    QProcess p;
    // openssl needs -rawin to sign raw input with an Ed25519 key, because that scheme signs the
    // message itself rather than a digest.
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"),
             QStringLiteral("-inkey"), privateKeyPath(), QStringLiteral("-in"), path,
             QStringLiteral("-out"),
             signaturePath.isEmpty() ? path + QStringLiteral(".sig") : signaturePath});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool SigningKey::publishList(const QString &folder, const QList<ListEntry> &entries) const
{
    const QString list = QDir(folder).filePath(rastel::kUpdateListName);
    // The list is overwritten in place, then signed beside itself as kUpdateListName plus ".sig".
    writeFile(list, updateListXml(entries));
    return signFile(list);
}

bool SigningKey::publish(const QString &folder, const QString &program, const QString &version,
                         const QStringList &packages, QString *output) const
{
    QProcess p;
    // Merged channels put the script's error messages into the same output the caller receives on
    // failure.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromUtf8(UpdaterPaths::kSignScript),
            QStringList {privateKeyPath(), folder, program, version} + packages);
    const bool ok =
        p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // Output is read even after a timeout or failure, so it holds whatever the script wrote before
    // then.
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> files;
    // Hidden entries are included, and keys are relative paths. Because the QMap is ordered, two
    // snapshots compare equal regardless of the order in which the iterator visited files.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path),
                     QFileInfo(path).isDir() ? QByteArray("<pasta>") : readFile(path));
    }
    return files;
}

bool copySleepProgram(const QString &path)
{
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    // QFile::copy refuses to overwrite an existing file, so any earlier copy is removed first.
    QFile::remove(path);
    return !sleep.isEmpty() && QFile::copy(sleep, path)
        && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool writePackage(const QString &zipPath, const QList<std::pair<QString, QByteArray>> &files)
{
    QTemporaryDir dir;
    QStringList paths;
    for (const auto &[name, content] : files) {
        QFile f(dir.filePath(name));
        // Stops at the first file that cannot be written whole. Each QFile closes at the end of
        // its iteration, so the contents are flushed before pack reads them.
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return false;
        paths.append(f.fileName());
    }
    // The temporary folder and its files are deleted when this returns, after the zip is written.
    return platform::ZipArchive::pack(zipPath, paths);
}

QByteArray recordingScript(const QByteArray &comment)
{
    QTemporaryDir scratch;
    const RecordingProgram program(scratch.filePath(QStringLiteral("p")));
    // With a comment, it appends a shell comment line, so "novo" produces the script followed by
    // "# novo\n".
    return comment.isEmpty() ? readFile(program.path())
                             : readFile(program.path()) + "# " + comment + '\n';
}

// The marker path is placed inside single quotes, so it must not itself contain a single quote.
QByteArray toolScript(const QString &markerPath)
{
    // The pause after the mark outlasts the clock's tick for file times, so a program
    // started only once the tool has ended writes its files strictly later than the mark.
    return QStringLiteral("#!/bin/sh\nsleep 0.2\n"
                          "echo \"zobrint $(cut -d' ' -f1 /proc/uptime)\" >> '%1'\n"
                          "sleep 0.05\n")
        .arg(markerPath)
        .toUtf8();
}

} // namespace testing_support
