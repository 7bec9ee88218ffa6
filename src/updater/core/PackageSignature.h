#pragma once

#include <QByteArray>
#include <QString>

namespace rastel {

// The detached Ed25519 signature of the update list, which binds each package by its size and
// hash: "<file>.sig" holds the 64 raw bytes that "openssl pkeyutl -sign -rawin" writes for the
// file's bytes.
namespace PackageSignature {

// The file name of a file's signature.
QString signatureName(const QString &file);

// True when the PEM text holds an Ed25519 public key.
bool isPublicKey(const QByteArray &publicKeyPem);

// True when signaturePath holds a valid signature of the whole update list at listPath under
// the key; otherwise false with the reason in *why (which names it as the update list).
bool verify(const QByteArray &publicKeyPem, const QString &listPath, const QString &signaturePath,
            QString *why);

} // namespace PackageSignature

} // namespace rastel
