/*
 * Loads the update account from the settings file in the program folder, throwing rt::Error with
 * advice whenever a check fails. Load first requires the file to exist and to grant no group or
 * other permission. It then parses the key=value lines with readKeys and requires the three
 * account keys. After that it either takes the built-in key or reads the PEM file that PublicKey
 * names. Before that file is read, checkKeyOwnership tests the owner and write bits of the real
 * file, of its folder and of the folder the given name sits in. The key text is kept only when
 * PackageSignature::isPublicKey accepts it.
 */
#include "UpdaterSettings.h"

#include "PackageSignature.h"

#include "runtime/RtError.h"
#include "runtime/Strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTextStream>

#include <sys/stat.h>
#include <unistd.h>

namespace rastel {

namespace {

// Largest key file read; a bigger one is refused without being read.
constexpr qint64 kMaxKeyFileSize = 64 * 1024;

[[noreturn]] void refuse(int number, const QString &text)
{
    throw rt::Error(number, text);
}

// The split is at the first '=', so values may contain '=': " Server = h:21 " gives key "Server"
// and value "h:21". A line with no '=', or starting with '=', is skipped, and a key that appears
// again replaces the earlier value.
QMap<QString, QString> readKeys(QFile &file)
{
    QMap<QString, QString> keys;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = rt::trim(in.readLine().remove(u'\r'));
        const qsizetype equals = line.indexOf(u'=');
        const bool comment = line.startsWith(u';') || line.startsWith(u'#');
        if (comment || equals <= 0)
            continue;
        keys[rt::trim(line.left(equals))] = rt::trim(line.mid(equals + 1));
    }
    return keys;
}

// Whoever may change the key may sign updates: the key file, the file a link leads to, and the
// folders holding both must be this user's (or the administrator's) and writable by no one else.
void checkKeyOwnership(const QFileInfo &key, const QString &settingsPath)
{
    const QString named = key.absoluteFilePath();
    const QString real = key.canonicalFilePath();
    QStringList checked;
    // Skips items already checked, since the real folder and the link's folder are the same when
    // no link is involved. An item that stat cannot read is passed over.
    const auto check = [&](const QString &item, bool isFolder) {
        if (item.isEmpty() || checked.contains(item))
            return;
        checked.append(item);
        struct stat st = {};
        if (::stat(QFile::encodeName(item).constData(), &st) != 0)
            return;
        const QString what = isFolder
            ? QStringLiteral("A pasta \"%1\" da chave pública indicada em \"%2\"")
            : QStringLiteral("A chave pública \"%1\" indicada em \"%2\"");
        // Accepted only when owned by the running user or by uid 0.
        if (st.st_uid != ::getuid() && st.st_uid != 0)
            refuse(rt::ErrInvalidCall,
                   (what
                    + QStringLiteral(" pertence a outro utilizador (uid %3): só o dono do "
                                     "programa pode guardar a chave (chown)."))
                       .arg(item, settingsPath, QString::number(st.st_uid)));
        // Any group or other write bit is refused, whatever the owner.
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            refuse(rt::ErrInvalidCall,
                   (what
                    + QStringLiteral(" pode ser alterada por outros utilizadores: reserve a "
                                     "escrita ao seu dono (chmod go-w \"%1\")."))
                       .arg(item, settingsPath));
    };
    // canonicalFilePath follows links, so the target and its folder are checked, and then the
    // folder of the name as it was given.
    check(real, false);
    check(QFileInfo(real).path(), true);
    // A link is as safe as the folder that holds it.
    check(QFileInfo(named).path(), true);
}

} // namespace

UpdaterSettings UpdaterSettings::Load(const QString &programFolder, const QByteArray &builtInKey)
{
    const QString path = QDir(programFolder).filePath(fileName());
    QFile file(path);
    if (!file.exists())
        refuse(rt::ErrFileNotFound,
               QStringLiteral("Falta o ficheiro de definições \"%1\" com a conta de "
                              "actualizações.")
                   .arg(path));
    // The file holds the update account's password.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Any group or other bit refuses the file, read alone included, because the password is
    // inside.
    if (file.permissions() & others)
        refuse(rt::ErrInvalidCall,
               QStringLiteral("O ficheiro de definições \"%1\" pode ser lido por outros "
                              "utilizadores: reserve-o ao seu dono (chmod 600 \"%1\").")
                   .arg(path));
    if (!file.open(QIODevice::ReadOnly))
        refuse(rt::ErrFileNotFound,
               QStringLiteral("Não foi possível ler o ficheiro de definições \"%1\": %2")
                   .arg(path, file.errorString()));
    const QMap<QString, QString> keys = readKeys(file);

    UpdaterSettings s;
    // An empty value is refused just like a missing key.
    const auto required = [&](const char *key) {
        const QString value = keys.value(QLatin1String(key));
        if (value.isEmpty())
            refuse(rt::ErrInvalidCall,
                   QStringLiteral("Falta a chave \"%1\" no ficheiro de definições \"%2\".")
                       .arg(QLatin1String(key), path));
        return value;
    };
    s.ServidorActualizacoes = required("ServidorActualizacoes");
    s.UtilizadorActualizacoes = required("UtilizadorActualizacoes");
    s.PasswordActualizacoes = required("PasswordActualizacoes");

    const QString keyFile = keys.value(QStringLiteral("PublicKey"));
    // PublicKeyFile stays empty here, so no path is protected. If builtInKey is empty too,
    // PublicKey is empty and the run refuses at Form_Load.
    if (keyFile.isEmpty()) {
        s.PublicKey = builtInKey;
        return s;
    }
    // A relative name is taken from the program folder; an absolute one is kept as it is.
    QFile pem(QDir(programFolder).absoluteFilePath(keyFile));
    const QFileInfo info(pem.fileName());
    // A folder or a device named as the key is refused before anything is opened.
    if (info.exists() && !info.isFile())
        refuse(rt::ErrInvalidCall,
               QStringLiteral("A chave pública \"%1\" indicada em \"%2\" não é um ficheiro "
                              "simples.")
                   .arg(pem.fileName(), path));
    // Ownership is checked only for a file that exists; a missing one fails to open just below.
    if (info.exists())
        checkKeyOwnership(info, path);
    // The size is checked after the open, so a file too big and a file that cannot be read give
    // the same message.
    if (!pem.open(QIODevice::ReadOnly) || pem.size() > kMaxKeyFileSize)
        refuse(rt::ErrFileNotFound,
               QStringLiteral("Não foi possível ler a chave pública \"%1\" indicada em \"%2\".")
                   .arg(pem.fileName(), path));
    s.PublicKey = pem.readAll();
    // Kept as an absolute path; UpdaterRun makes it relative to the program folder to protect it.
    s.PublicKeyFile = info.absoluteFilePath();
    if (!PackageSignature::isPublicKey(s.PublicKey))
        refuse(rt::ErrInvalidCall,
               QStringLiteral("O ficheiro \"%1\" indicado em \"%2\" não tem uma chave "
                              "pública Ed25519.")
                   .arg(pem.fileName(), path));
    return s;
}

} // namespace rastel
