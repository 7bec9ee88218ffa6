#pragma once

#include <QByteArray>
#include <QString>

namespace rastel {

// The update account and the key that vouches for packages, kept out of the program in
// "Rastel.ini" beside it, readable by its user only.
//
// The file holds "key=value" lines; blank lines and lines starting with ";" or "#" are
// comments; blanks around keys and values are dropped. ServidorActualizacoes is "host" or
// "host:port". PublicKey, when given, names a PEM file (relative to the program folder) with
// the Ed25519 public key of the site that publishes updates; without it the key built into the
// program (the build's DRAVIK_UPDATE_KEY) is used, and with neither nothing is installed.
struct UpdaterSettings
{
    QString ServidorActualizacoes;
    QString UtilizadorActualizacoes;
    QString PasswordActualizacoes;
    // The server folder of the update list and the packages.
    QString PastaDownloads = QStringLiteral("/downloads");
    // The PEM text of the publisher's public key; empty when there is none (nothing installs).
    QByteArray PublicKey;
    // The key file named by PublicKey, as an absolute path; empty for the built-in key.
    QString PublicKeyFile;

    static QString fileName() { return QStringLiteral("Rastel.ini"); }

    // Reads the file of that program folder; builtInKey is the key the program was built with.
    // A file that others may read, that cannot be read, that lacks a key, or that names a key
    // file that cannot be read or that another user owns or may change (the file or its folder,
    // symbolic links followed) raises an rt::Error whose description says what to do; no value
    // ever appears in a message.
    static UpdaterSettings Load(const QString &programFolder,
                                const QByteArray &builtInKey = QByteArray());
};

} // namespace rastel
