#include "CipherTestHelpers.h"
#include "ciphers/CipherError.h"
#include "ciphers/CipherHexText.h"
#include "ciphers/clsCrypRijndael.h"
#include "ciphers/clsEncripta.h"
#include "runtime/CodePage1252.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mcrypt.h>

using namespace ciphers;

namespace fs = std::filesystem;
using namespace cipher_test;

namespace {

Bytes utf16le(const std::u16string &s)
{
    Bytes b;
    for (const char16_t c : s) {
        b.push_back(static_cast<std::uint8_t>(c));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return b;
}

// mcrypt's rijndael-256 in ECB over a frame laid out by hand. Its keys of other lengths
// are padded only to the next legal size, so the key is given as 32 bytes.
Bytes mcryptFrame(const std::u16string &key, const std::u16string &text)
{
    Bytes k = utf16le(key);
    k.resize(32, 0);
    const Bytes message = utf16le(text);
    Bytes frame((message.size() + 4 + 31) / 32 * 32, 0);
    for (int i = 0; i < 4; ++i)
        frame[i] = static_cast<std::uint8_t>(message.size() >> (8 * i));
    std::copy(message.begin(), message.end(), frame.begin() + 4);
    MCRYPT td = mcrypt_module_open(const_cast<char *>("rijndael-256"), nullptr,
                                   const_cast<char *>("ecb"), nullptr);
    if (td == MCRYPT_FAILED) {
        ADD_FAILURE() << "mcrypt has no rijndael-256";
        return {};
    }
    mcrypt_generic_init(td, k.data(), 32, nullptr);
    mcrypt_generic(td, frame.data(), static_cast<int>(frame.size()));
    mcrypt_generic_deinit(td);
    mcrypt_module_close(td);
    return frame;
}

std::u16string hexOf(const Bytes &b)
{
    const std::string h = CipherHexText::HexEncodeString(std::string(b.begin(), b.end()));
    return std::u16string(h.begin(), h.end());
}

std::u16string randomText(std::mt19937 &rng, std::size_t n)
{
    std::u16string s(n, u'\0');
    for (auto &c : s)
        c = static_cast<char16_t>(rng() % 3 == 0 ? rng() : rng() % 256); // beyond 1252 too
    return s;
}

Bytes unframe(const std::u16string &key, const std::u16string &hex)
{
    Bytes k = utf16le(key);
    k.resize(32, 0);
    const std::string digits(hex.begin(), hex.end());
    const std::string raw = CipherHexText::HexDecodeString(digits);
    Bytes b(raw.begin(), raw.end());
    const clsCrypRijndael::Schedule schedule(k.data());
    for (std::size_t at = 0; at < b.size(); at += 32)
        schedule.DecryptBlock(b.data() + at);
    return b;
}

} // namespace

TEST(Rijndael, AgreesWithMcryptOverRandomKeysAndTexts)
{
    std::mt19937 rng(4);
    clsCrypRijndael r;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const std::u16string key = randomText(rng, rng() % 20);
        const std::u16string text = randomText(rng, rng() % 100);
        const std::u16string hex = r.EncryptString(text, key, true);
        ASSERT_EQ(hex, hexOf(mcryptFrame(key, text)));
        std::u16string in = hex;
        ASSERT_EQ(r.DecryptString(in, key, true), text);
    }
}

TEST(Rijndael, FrameLayoutAndSizes)
{
    // The two-character text AB: one block, 04 00 00 00 41 00 42 00 and zeros.
    clsCrypRijndael r;
    const std::u16string hex = r.EncryptString(u"AB", u"k", true);
    EXPECT_EQ(hex.size(), 64u);
    Bytes frame(32, 0);
    const std::uint8_t head[] = {4, 0, 0, 0, 0x41, 0, 0x42, 0};
    std::copy(std::begin(head), std::end(head), frame.begin());
    EXPECT_EQ(unframe(u"k", hex), frame);

    // 14 characters fill one block exactly; 15 take two.
    EXPECT_EQ(r.EncryptString(std::u16string(14, u'x'), u"k", true).size(), 64u);
    EXPECT_EQ(r.EncryptString(std::u16string(15, u'x'), u"k", true).size(), 128u);
    // No random part: equal texts and equal blocks give equal cipher text.
    EXPECT_EQ(r.EncryptString(u"mesmo", u"k", true), r.EncryptString(u"mesmo", u"k", true));
    // Blocks 2 and 3 of this frame hold the same 16 characters each.
    const std::u16string text = std::u16string(14, u'a') + std::u16string(32, u'x');
    const std::u16string sealed = r.EncryptString(text, u"k");
    ASSERT_EQ(sealed.size(), 96u);
    EXPECT_EQ(sealed.substr(32, 32), sealed.substr(64, 32));
}

TEST(Rijndael, KeyIsTheFirst32BytesZeroFilled)
{
    clsCrypRijndael r;
    const std::u16string k16 = u"0123456789abcdef";
    EXPECT_EQ(r.EncryptString(u"t", k16, true), r.EncryptString(u"t", k16 + u"more", true));
    EXPECT_EQ(r.EncryptString(u"t", u"abc", true),
              r.EncryptString(u"t", u"abc" + std::u16string(13, u'\0'), true));
    EXPECT_NE(r.EncryptString(u"t", u"abc", true), r.EncryptString(u"t", u"abd", true));
    // An empty key is 32 zero bytes.
    EXPECT_EQ(r.EncryptString(u"t", u"", true),
              r.EncryptString(u"t", std::u16string(16, u'\0'), true));
}

TEST(Rijndael, TextMembers)
{
    clsCrypRijndael r;
    // An empty text has a frame of its own, and comes back empty.
    std::u16string empty = r.EncryptString(u"", u"k", true);
    EXPECT_EQ(empty.size(), 64u);
    EXPECT_EQ(r.DecryptString(empty, u"k", true), u"");

    // One character per byte, and the caller's text becomes its digits.
    const std::u16string text = u"Olá, € e Ω";
    const std::u16string raw = r.EncryptString(text, u"k", false);
    EXPECT_EQ(raw.size(), 32u);
    std::u16string in = raw;
    EXPECT_EQ(r.DecryptString(in, u"k", false), text);
    EXPECT_EQ(in, r.EncryptString(text, u"k", true));

    // Lower-case digits read as upper-case ones.
    std::u16string lower = r.EncryptString(text, u"k", true);
    for (auto &c : lower)
        c = static_cast<char16_t>(std::tolower(c));
    EXPECT_EQ(r.DecryptString(lower, u"k", true), text);

    // Another key: "" or unrelated text, never an error.
    std::u16string sealed = r.EncryptString(u"segredo de estado", u"certa", true);
    EXPECT_NE(r.DecryptString(sealed, u"errada", true), u"segredo de estado");
}

TEST(Rijndael, DigitsAreReadStrictly)
{
    struct Row
    {
        std::u16string text;
        int number;
    };
    const Row rows[] = {{u"", 9}, {u"A", 9}, {u"ABC", 9}, {u"G0", 13}, {u" 1", 13}, {u"00Zz", 13}};
    clsCrypRijndael r;
    for (const Row &row : rows) {
        std::u16string text = row.text;
        try {
            r.DecryptString(text, u"k", true);
            ADD_FAILURE() << "no error for " << row.text.size() << " digits";
        } catch (const CipherError &e) {
            EXPECT_EQ(e.number(), row.number);
        }
    }
    // Whole digits of no frame: a length that is not whole blocks gives "".
    std::u16string notBlocks = u"0011";
    EXPECT_EQ(r.DecryptString(notBlocks, u"k", true), u"");
}

class RijndaelFileTest : public ::testing::Test
{
protected:
    fs::path file(const char *name) const { return fs::path(dir.path().toStdString()) / name; }
    QTemporaryDir dir;
    clsCrypRijndael r;
};

TEST_F(RijndaelFileTest, FilesAreTheTextFrameOfTheirBytes)
{
    const fs::path f = file("anexo.bin");
    for (const std::size_t size : {1u, 13u, 14u, 256u, 100000u}) {
        SCOPED_TRACE(size);
        const Bytes original = bytesOf(rampText(size, 0x80));
        writeFile(f, original);
        ASSERT_TRUE(r.EncryptFile(f, f, true, u"chave"));
        // The cipher file holds the frame of the file read as Windows-1252 text.
        const QString text = rt::fromCp1252(reinterpret_cast<const char *>(original.data()),
                                            static_cast<qsizetype>(original.size()));
        EXPECT_EQ(hexOf(readFile(f)), r.EncryptString(text.toStdU16String(), u"chave", true));
        ASSERT_TRUE(r.DecryptFile(f, f, true, u"chave"));
        EXPECT_EQ(readFile(f), original);
    }
}

TEST_F(RijndaelFileTest, NoFrameLeavesTheFileAsItWas)
{
    const fs::path f = file("anexo.bin");
    writeFile(f, bytesOf("conteúdo do anexo"));
    ASSERT_TRUE(r.EncryptFile(f, f, true, u"certa"));
    const Bytes sealed = readFile(f);
    EXPECT_FALSE(r.DecryptFile(f, f, true, u"errada"));
    EXPECT_EQ(readFile(f), sealed);

    const Bytes damaged(sealed.begin(), sealed.end() - 1);
    writeFile(f, damaged);
    EXPECT_FALSE(r.DecryptFile(f, f, true, u"certa"));
    EXPECT_EQ(readFile(f), damaged);

    // A frame that holds no message (a stored length of 0) is no enciphered file: it is
    // refused like any damaged one and stays as it was, here and through the facade.
    const Bytes noMessage = mcryptFrame(u"certa", u"");
    ASSERT_EQ(noMessage.size(), 32u);
    writeFile(f, noMessage);
    EXPECT_FALSE(r.DecryptFile(f, f, true, u"certa"));
    EXPECT_EQ(readFile(f), noMessage);
    clsEncripta facade;
    EXPECT_FALSE(
        facade.DecryptFile(4, QStringLiteral("certa"), QString::fromStdString(f.string())));
    EXPECT_EQ(readFile(f), noMessage);

    // An empty file has no message either way.
    writeFile(f, {});
    EXPECT_FALSE(r.EncryptFile(f, f, true, u"certa"));
    EXPECT_FALSE(r.DecryptFile(f, f, true, u"certa"));
    EXPECT_TRUE(readFile(f).empty());

    // Overwrite and a missing file as in every file member.
    const fs::path other = file("outro.bin");
    writeFile(other, bytesOf("x"));
    EXPECT_FALSE(r.EncryptFile(other, f, false, u"k"));
    EXPECT_FALSE(r.EncryptFile(file("falta"), file("nunca"), true, u"k"));
    EXPECT_FALSE(fs::exists(file("nunca")));
}

// Through the facade a wrong key never empties the file in place.
TEST_F(RijndaelFileTest, FacadeKeepsTheFileOnAWrongKey)
{
    const fs::path f = file("anexo.bin");
    writeFile(f, bytesOf("conteúdo"));
    const QString name = QString::fromStdString(f.string());
    clsEncripta facade;
    ASSERT_TRUE(facade.EncryptFile(4, QStringLiteral("certa"), name));
    const Bytes sealed = readFile(f);
    EXPECT_FALSE(facade.DecryptFile(4, QStringLiteral("errada"), name));
    EXPECT_EQ(readFile(f), sealed);
    EXPECT_TRUE(facade.DecryptFile(4, QStringLiteral("certa"), name));
    EXPECT_EQ(readFile(f), bytesOf("conteúdo"));
}
