/*
 * Checks the update list against its detached Ed25519 signature. The PEM public key is parsed from
 * memory and refused unless it is Ed25519. The signature file is read, and the list is
 * memory-mapped and verified whole in one EVP_DigestVerify call. Each OpenSSL object is held by a
 * unique_ptr with its own deleter, so every early return frees it. Each failure puts a reason
 * naming the list's file in *why.
 */
#include "PackageSignature.h"

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace rastel::PackageSignature {

namespace {

// The raw length of every Ed25519 signature.
constexpr qint64 kSignatureSize = 64;

struct KeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct BioFree
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

Key readPublicKey(const QByteArray &pem)
{
    const std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return nullptr;
    Key key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // A well-formed key of another type (RSA, EC) parses here too, but is refused.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

} // namespace

QString signatureName(const QString &file)
{
    return file + QStringLiteral(".sig");
}

bool isPublicKey(const QByteArray &publicKeyPem)
{
    return readPublicKey(publicKeyPem) != nullptr;
}

bool verify(const QByteArray &publicKeyPem, const QString &listPath, const QString &signaturePath,
            QString *why)
{
    const QString name = QFileInfo(listPath).fileName();
    const Key key = readPublicKey(publicKeyPem);
    if (!key) {
        *why = QStringLiteral("a chave pública não é uma chave Ed25519");
        return false;
    }
    QFile signatureFile(signaturePath);
    if (!signatureFile.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("a lista de actualizações %1 não tem assinatura").arg(name);
        return false;
    }
    // One byte more than a signature is read, so a file of 65 or more bytes fails the size test
    // instead of being cut to 64.
    const QByteArray signature = signatureFile.read(kSignatureSize + 1);
    QFile list(listPath);
    if (!list.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("não foi possível ler a lista de actualizações %1").arg(name);
        return false;
    }
    // Ed25519 signs the message whole; the mapping spares a copy of a large list.
    const qint64 size = list.size();
    // An empty list is not mapped; it is verified as zero bytes through a pointer to the local
    // dummy byte.
    const uchar *bytes = size > 0 ? list.map(0, size) : nullptr;
    const unsigned char empty = 0;
    const std::unique_ptr<EVP_MD_CTX, ContextFree> ctx(EVP_MD_CTX_new());
    // The conditions short-circuit, so a bad size, a failed map or a missing context never reaches
    // OpenSSL. The digest is null because Ed25519 hashes the message itself.
    const bool valid = signature.size() == kSignatureSize && (size == 0 || bytes) && ctx
        && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.data()),
                            std::size_t(signature.size()), bytes ? bytes : &empty,
                            std::size_t(size))
            == 1;
    if (!valid)
        *why = QStringLiteral("a assinatura da lista de actualizações %1 não é válida").arg(name);
    return valid;
}

} // namespace rastel::PackageSignature
