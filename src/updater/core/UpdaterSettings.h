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
// the Ed25519 public key of the site that publishes updates.
struct UpdaterSettings
{
    QString ServidorActualizacoes;
    QString UtilizadorActualizacoes;
    QString PasswordActualizacoes;
    // The server folder of the update list and the packages.
    QString PastaDownloads = QStringLiteral("/downloads");
    // The PEM text of the public key; empty when packages are not verified.
    QByteArray PublicKey;

    static QString fileName() { return QStringLiteral("Rastel.ini"); }

    // Reads the file of that program folder. A file that others may read, that cannot be
    // read, that lacks a key, or that names a key file that cannot be read raises an rt::Error
    // whose description says what to do; no value ever appears in a message.
    static UpdaterSettings Load(const QString &programFolder);
};

} // namespace rastel
