#include "CipherTestHelpers.h"
#include "ciphers/CipherError.h"
#include "ciphers/clsCrypRC4.h"
#include "ciphers/clsEncripta.h"
#include "runtime/RtError.h"
#include "support/ErrorOf.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <openssl/rc4.h>

using namespace ciphers;

namespace fs = std::filesystem;
using namespace cipher_test;
using testing_support::errorOf;

namespace {

Bytes openSslRc4(const std::string &key, Bytes data)
{
    RC4_KEY k;
    RC4_set_key(&k, static_cast<int>(std::min<std::size_t>(key.size(), 256)),
                reinterpret_cast<const unsigned char *>(key.data()));
    RC4(&k, data.size(), data.data(), data.data());
    return data;
}

} // namespace

TEST(RC4, AgreesWithOpenSslOverRandomKeysAndBuffers)
{
    std::mt19937 rng(3);
    clsCrypRC4 rc4; // one object: the key changes, the stream restarts every call
    for (int round = 0; round < 200; ++round) {
        const Bytes keyBytes = randomBytes(rng, 1 + rng() % 300);
        const std::string key(keyBytes.begin(), keyBytes.end());
        const Bytes data = randomBytes(rng, rng() % 2000);
        SCOPED_TRACE(round);
        Bytes out = data;
        rc4.EncryptByte(out, key);
        ASSERT_EQ(out, openSslRc4(key, data));
        // The same key again gives the same stream; deciphering is the same operation.
        Bytes again = data;
        rc4.EncryptByte(again);
        ASSERT_EQ(again, out);
        ASSERT_TRUE(rc4.DecryptByte(out));
        ASSERT_EQ(out, data);
    }
}

// A never-keyed stream is all zeros: either way the data would come back as it was.
TEST(RC4, RefusesToWorkWithoutAKey)
{
    clsCrypRC4 rc4;
    Bytes data = bytesOf("segredo");
    EXPECT_THROW(rc4.EncryptByte(data), CipherError);
    EXPECT_EQ(data, bytesOf("segredo"));
    EXPECT_THROW(rc4.DecryptByte(data), CipherError);
    EXPECT_EQ(data, bytesOf("segredo"));
    EXPECT_THROW(rc4.EncryptString("segredo"), CipherError);
    std::string text = "segredo";
    EXPECT_THROW(rc4.DecryptString(text), CipherError);

    QTemporaryDir dir;
    const fs::path f = fs::path(dir.path().toStdString()) / "anexo.bin";
    writeFile(f, bytesOf("segredo"));
    EXPECT_FALSE(rc4.EncryptFile(f, f, true));
    EXPECT_FALSE(rc4.DecryptFile(f, f, true));
    EXPECT_EQ(readFile(f), bytesOf("segredo"));

    // Through the facade: the program's error, never the text handed back, and deciphering
    // fails as enciphering does.
    const QString cipherText =
        clsEncripta().Encripta(3, QStringLiteral("chave"), QStringLiteral("segredo"));
    clsEncripta facade;
    const rt::Error refused =
        errorOf([&] { facade.Encripta(3, QString(), QStringLiteral("segredo")); });
    EXPECT_EQ(refused.number(), rt::ErrInvalidCall);
    const rt::Error deciphering = errorOf([&] { facade.Desencripta(3, QString(), cipherText); });
    EXPECT_EQ(deciphering.number(), refused.number());
    EXPECT_EQ(deciphering.description(), refused.description());
    EXPECT_FALSE(facade.EncryptFile(3, QString(), QString::fromStdString(f.string())));
    EXPECT_FALSE(facade.DecryptFile(3, QString(), QString::fromStdString(f.string())));
    EXPECT_EQ(readFile(f), bytesOf("segredo"));
}

TEST(RC4, KeyStaysInForceAsTheStringMembersLeaveIt)
{
    // An empty text still applies a given key to the encipherer ...
    clsCrypRC4 a;
    EXPECT_EQ(a.EncryptString("", "chave"), "");
    EXPECT_EQ(a.EncryptString("abc"), a.EncryptString("abc", "chave"));
    // ... but not to the decipherer.
    clsCrypRC4 b;
    std::string empty;
    EXPECT_EQ(b.DecryptString(empty, "chave"), "");
    Bytes probe = bytesOf("abc");
    EXPECT_THROW(b.DecryptByte(probe), CipherError); // still without a key

    // An odd number of digits: the last one is a byte of its own.
    std::string hex = a.EncryptString("ab", "", true) + "7";
    EXPECT_EQ(a.DecryptString(hex, "", true).size(), 3u);
}

TEST(RC4, ProgressFollowsTheCommonRule)
{
    clsCrypRC4 rc4;
    rc4.setKey("k");
    std::vector<std::int32_t> seen;
    rc4.setProgressHandler([&](std::int32_t &p) { seen.push_back(p); });
    Bytes empty;
    rc4.EncryptByte(empty);
    EXPECT_EQ(seen, (std::vector<std::int32_t> {100}));

    // One report per byte offset that reaches the next position: 0..99, then 100.
    seen.clear();
    Bytes data(1000, 0);
    rc4.EncryptByte(data);
    std::vector<std::int32_t> expected;
    for (int p = 0; p < 100; ++p)
        expected.push_back(p);
    expected.push_back(100);
    EXPECT_EQ(seen, expected);

    seen.clear();
    Bytes one(1, 0);
    rc4.EncryptByte(one);
    EXPECT_EQ(seen, (std::vector<std::int32_t> {0, 100}));
}
