/*
 * Tests the clsEncripta facade under numeric cipher codes and CipherCode names. It covers texts
 * turned into hexadecimal and back, files enciphered in place, byte buffers in memory, codes it
 * refuses or does not know, and how cipher errors reach the caller as rt::Error. The fixture
 * installs a RecordingNotifier, so message boxes are counted and checked instead of shown. Files
 * go in a per-test temporary directory, and a fresh clsEncripta is used wherever a test must show
 * that no state carries over from the shared facade.
 */
#include "ciphers/clsEncripta.h"
#include "CipherTestHelpers.h"
#include "ciphers/CipherHexText.h"
#include "ciphers/clsCrypBlowfish.h"
#include "runtime/CodePage1252.h"
#include "runtime/RtError.h"
#include "support/TestDoubles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ciphers;

namespace fs = std::filesystem;
using namespace cipher_test;
using testing_support::RecordingNotifier;
using testing_support::SequenceRandom;

namespace {

const QString kKey = QStringLiteral("chave de teste 17");

class EncriptaTest : public ::testing::Test
{
protected:
    // Builds a path inside the test's temporary directory, which is removed with the fixture.
    fs::path file(const char *name) const { return fs::path(dir.path().toStdString()) / name; }
    QString name(const fs::path &p) const { return QString::fromStdString(p.string()); }

    QTemporaryDir dir;
    RecordingNotifier notifier;
    // Declared after notifier, so the notifier exists before it is installed and outlives the
    // scope that installs it.
    rt::ScopedNotifier scopedNotifier {&notifier};
    clsEncripta facade;
};

} // namespace

TEST_F(EncriptaTest, TextsRoundTripWithCodesZeroAndTwo)
{
    const QStringList texts = facadeTexts();
    // Codes 0 and 2 are Blowfish and GOST, as the named-codes test below shows.
    for (const int tipo : {0, 2}) {
        for (const QString &text : texts) {
            SCOPED_TRACE(tipo);
            SCOPED_TRACE(text.size());
            const QString hex = facade.Encripta(tipo, kKey, text);
            // Both are 64-bit block ciphers, so the output is whole 8-byte blocks, each written as
            // 16 hexadecimal digits.
            EXPECT_EQ(hex.size() % 16, 0);
            EXPECT_EQ(facade.Desencripta(tipo, kKey, hex), text);
            // A new facade object reads it too.
            EXPECT_EQ(clsEncripta().Desencripta(tipo, kKey, hex), text);
        }
    }
    // Even an empty text enciphers to 32 digits, that is 16 bytes or two 8-byte blocks.
    EXPECT_EQ(facade.Encripta(0, kKey, QString()).size(), 32);
    EXPECT_EQ(facade.Desencripta(0, kKey, QString()), QString());
}

TEST_F(EncriptaTest, RandomBlockComesFromTheProgramSourceMaskedTo31Bits)
{
    // Both words have the top bit set; the expected envelope below holds them with that bit
    // cleared, 0x7FFFFFFF and 1.
    SequenceRandom random({0xFFFFFFFFu, 0x80000001u});
    rt::ScopedRandom scopedRandom(&random);
    const QString hex = facade.Encripta(0, kKey, QStringLiteral("x"));
    clsCrypBlowfish bf;
    bf.setKey(rt::toCp1252(kKey).toStdString());
    const std::string raw = CipherHexText::HexDecodeString(hex.toStdString());
    // The hex is deciphered by hand with a Blowfish keyed from the key's Windows-1252 bytes, so
    // the envelope layout itself is checked, not only the round trip.
    const Bytes plain = chainDecipher(bf, bytesOf(raw));
    EXPECT_EQ(plain, plainEnvelope(0x7FFFFFFFu, 1u, 1, bytesOf("x"), 16));
}

TEST_F(EncriptaTest, MalformedTextGivesGarbageNotAnError)
{
    const QString hex = facade.Encripta(0, kKey, QStringLiteral("palavra"));
    EXPECT_NE(facade.Desencripta(0, QStringLiteral("outra chave"), hex), QStringLiteral("palavra"));
    // Input that is not hexadecimal, or hex cut to a length that is not whole blocks, must not
    // throw under code 0.
    EXPECT_NO_THROW(facade.Desencripta(0, kKey, QStringLiteral("ZZ")));
    EXPECT_NO_THROW(facade.Desencripta(0, kKey, hex.left(hex.size() - 3)));

    // A length field of -1 in a one-block text, as a crafted Config.xml password could hold.
    clsCrypBlowfish bf;
    bf.setKey(rt::toCp1252(kKey).toStdString());
    // A one-block envelope claiming a length of -1 still yields a 16-character result rather than
    // an error.
    const Bytes crafted = chainEncipher(bf, plainEnvelope(7, 7, -1, {}, 16));
    const QString craftedHex = QString::fromStdString(
        CipherHexText::HexEncodeString(std::string(crafted.begin(), crafted.end())));
    EXPECT_EQ(facade.Desencripta(0, kKey, craftedHex).size(), 16);
}

TEST_F(EncriptaTest, FilesRoundTripInPlaceWithCodesZeroAndTwo)
{
    const fs::path f = file("anexo.bin");
    for (const int tipo : {0, 2}) {
        // Sizes 0, 1 and 1 MiB, each under both codes.
        for (const std::size_t size : {std::size_t {0}, std::size_t {1}, std::size_t {1} << 20}) {
            SCOPED_TRACE(tipo);
            SCOPED_TRACE(size);
            const Bytes original = bytesOf(rampText(size, 11));
            writeFile(f, original);
            ASSERT_TRUE(facade.EncryptFile(tipo, kKey, name(f)));
            EXPECT_NE(readFile(f), original);
            ASSERT_TRUE(facade.DecryptFile(tipo, kKey, name(f)));
            EXPECT_EQ(readFile(f), original);
        }
    }
    // No message box appears during any successful file operation.
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

// A receiver deciphers the file form of what a sender enciphered in memory, and back.
TEST_F(EncriptaTest, BytesInMemoryAreEncipheredAsTheFileFormDoesAFile)
{
    const fs::path f = file("anexo.bin");
    for (const std::size_t size : {std::size_t {0}, std::size_t {5}, std::size_t {70001}}) {
        SCOPED_TRACE(size);
        const Bytes original = bytesOf(rampText(size, 3));
        Bytes bytes = original;
        // Bytes enciphered in memory must decipher from a file, and a file's enciphered form must
        // decipher in memory; both checks run at each size.
        ASSERT_TRUE(facade.EncryptBytes(CipherCode::Gost, kKey, bytes));
        writeFile(f, bytes);
        ASSERT_TRUE(facade.DecryptFile(CipherCode::Gost, kKey, name(f)));
        EXPECT_EQ(readFile(f), original);

        ASSERT_TRUE(facade.EncryptFile(CipherCode::Gost, kKey, name(f)));
        bytes = readFile(f);
        ASSERT_TRUE(facade.DecryptBytes(CipherCode::Gost, kKey, bytes));
        EXPECT_EQ(bytes, original);
    }
    Bytes sealed = bytesOf("conteudo");
    ASSERT_TRUE(facade.EncryptBytes(CipherCode::Gost, kKey, sealed));
    // A wrong key makes DecryptBytes report failure.
    EXPECT_FALSE(facade.DecryptBytes(CipherCode::Gost, QStringLiteral("errada"), sealed));
    // Only the common ciphers have the form in memory.
    Bytes plain = bytesOf("plain");
    EXPECT_FALSE(facade.EncryptBytes(CipherCode::Rijndael, kKey, plain));
    EXPECT_FALSE(facade.EncryptBytes(CipherCode::Serpent, kKey, plain));
    // A refused EncryptBytes leaves the buffer unchanged.
    EXPECT_EQ(plain, bytesOf("plain"));
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(EncriptaTest, FailuresAreReportedAndLeaveTheFileAlone)
{
    const fs::path f = file("anexo.bin");
    writeFile(f, bytesOf("conteudo"));
    ASSERT_TRUE(facade.EncryptFile(2, kKey, name(f)));
    const Bytes sealed = readFile(f);
    // A wrong key fails and leaves the sealed contents byte for byte as they were.
    EXPECT_FALSE(facade.DecryptFile(2, QStringLiteral("errada"), name(f)));
    EXPECT_EQ(readFile(f), sealed);
    EXPECT_FALSE(facade.EncryptFile(2, kKey, name(file("missing"))));
    // Enciphering a missing file fails without creating it.
    EXPECT_FALSE(fs::exists(file("missing")));
}

TEST_F(EncriptaTest, CodeFiveRefusesFilesWithItsMessage)
{
    const fs::path f = file("plain.txt");
    writeFile(f, bytesOf("plain"));
    EXPECT_FALSE(facade.EncryptFile(5, kKey, name(f)));
    EXPECT_FALSE(facade.DecryptFile(5, kKey, name(f)));
    EXPECT_EQ(readFile(f), bytesOf("plain"));
    // One box for each refused call, each with the same text, title and style.
    ASSERT_EQ(notifier.boxes.size(), 2);
    for (const auto &box : notifier.boxes) {
        EXPECT_EQ(box.text, QStringLiteral("Este Não Funciona!"));
        EXPECT_EQ(box.title, rt::applicationTitle());
        EXPECT_EQ(box.style, rt::mb::OkOnly | rt::mb::Critical);
    }
}

TEST_F(EncriptaTest, UnknownCodesDoNothing)
{
    const fs::path f = file("plain.txt");
    writeFile(f, bytesOf("plain"));
    // All three lie outside the codes 0 to 8.
    for (const int tipo : {-1, 9, 100}) {
        SCOPED_TRACE(tipo);
        // An unknown code gives an empty string rather than an error.
        EXPECT_EQ(facade.Encripta(tipo, kKey, QStringLiteral("texto")), QString());
        EXPECT_EQ(facade.Desencripta(tipo, kKey, QStringLiteral("0011")), QString());
        EXPECT_FALSE(facade.EncryptFile(tipo, kKey, name(f)));
        EXPECT_FALSE(facade.DecryptFile(tipo, kKey, name(f)));
    }
    EXPECT_EQ(readFile(f), bytesOf("plain"));
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

// Every code from 0 to 8 has its cipher; what a cipher raises arrives as the program's
// error with the cipher's number.
TEST_F(EncriptaTest, CipherErrorsArriveAsProgramErrors)
{
    for (int tipo = 0; tipo <= 8; ++tipo) {
        SCOPED_TRACE(tipo);
        const QString hex = facade.Encripta(tipo, kKey, QStringLiteral("texto"));
        EXPECT_FALSE(hex.isEmpty());
        // startsWith rather than equality, because some ciphers give their zero padding back with
        // the text.
        EXPECT_TRUE(facade.Desencripta(tipo, kKey, hex).startsWith(QStringLiteral("texto")));
    }
    struct Row
    {
        int tipo;
        QString password;
        QString buffer;
        bool decipher;
        int number;
    };
    const Row rows[] = {
        {3, QString(), QStringLiteral("texto"), false, rt::ErrInvalidCall}, // RC4 never keyed
        {8, QString(), QStringLiteral("texto"), false, rt::ErrSubscript}, // Twofish never keyed
        {4, kKey, QStringLiteral("ABC"), true, rt::ErrSubscript}, // an odd number of digits
        {4, kKey, QStringLiteral("A"), true, rt::ErrSubscript},
        {4, kKey, QStringLiteral("00ZZ"), true, rt::ErrTypeMismatch}, // no hexadecimal digit
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.buffer.toStdString());
        // Each row uses a new facade, so no key set by an earlier row carries over.
        clsEncripta fresh;
        try {
            if (row.decipher)
                fresh.Desencripta(row.tipo, row.password, row.buffer);
            else
                fresh.Encripta(row.tipo, row.password, row.buffer);
            // Reached only when the call returned normally, which counts as a failure.
            ADD_FAILURE() << "no error for code " << row.tipo;
        } catch (const rt::Error &e) {
            EXPECT_EQ(e.number(), row.number);
            EXPECT_FALSE(e.description().isEmpty());
        }
    }
}

TEST_F(EncriptaTest, NamedCodesAreTheStoredNumbersAndEitherFormReadsTheOther)
{
    const std::pair<CipherCode, std::int32_t> codes[] = {
        {CipherCode::Blowfish, 0}, {CipherCode::DES, 1},      {CipherCode::Gost, 2},
        {CipherCode::RC4, 3},      {CipherCode::Rijndael, 4}, {CipherCode::Serpent, 5},
        {CipherCode::Skipjack, 6}, {CipherCode::TEA, 7},      {CipherCode::Twofish, 8},
    };
    for (const auto &[code, number] : codes) {
        EXPECT_EQ(static_cast<std::int32_t>(code), number);
        // cipherCodeOf maps each stored number back to its name and gives an empty optional for
        // any number outside 0 to 8.
        EXPECT_EQ(cipherCodeOf(number), code);
    }
    for (const std::int32_t number : {-1, 9, 100})
        EXPECT_FALSE(cipherCodeOf(number).has_value()) << number;

    const QString text = QStringLiteral("Conteúdo");
    for (const CipherCode code : {CipherCode::Blowfish, CipherCode::Gost, CipherCode::Rijndael}) {
        const auto number = static_cast<std::int32_t>(code);
        SCOPED_TRACE(number);
        // Enciphers under one form of the code and deciphers under the other, in both directions.
        EXPECT_EQ(facade.Desencripta(number, kKey, facade.Encripta(code, kKey, text)), text);
        EXPECT_EQ(facade.Desencripta(code, kKey, facade.Encripta(number, kKey, text)), text);
    }
}
