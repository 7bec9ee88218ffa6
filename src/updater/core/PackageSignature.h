#pragma once

#include <QByteArray>
#include <QString>

namespace rastel {

// Detached Ed25519 signatures of update packages: "<package>.sig" holds the 64 raw bytes that
// "openssl pkeyutl -sign -rawin" writes for the package's bytes.
namespace PackageSignature {

// The file name of a package's signature.
QString signatureName(const QString &package);

// True when the PEM text holds an Ed25519 public key.
bool isPublicKey(const QByteArray &publicKeyPem);

// True when signaturePath holds a valid signature of the whole file at packagePath under the
// key; otherwise false with the reason in *why.
bool verify(const QByteArray &publicKeyPem, const QString &packagePath,
            const QString &signaturePath, QString *why);

} // namespace PackageSignature

} // namespace rastel
