// One driver for every known-answer file under vectors/: each record is checked against
// the cipher its file names, and every file with a facade code also runs the facade's
// round trips (texts, byte arrays, files) under that code.

#include "CipherTestHelpers.h"
#include "VectorFile.h"
#include "ciphers/CipherHexText.h"
#include "ciphers/clsCrypBlowfish.h"
#include "ciphers/clsCrypDES.h"
#include "ciphers/clsCrypGost.h"
#include "ciphers/clsCrypRC4.h"
#include "ciphers/clsCrypRijndael.h"
#include "ciphers/clsCrypSerpent.h"
#include "ciphers/clsCrypSkipjack.h"
#include "ciphers/clsCrypTEA.h"
#include "ciphers/clsCrypTwofish.h"
#include "ciphers/clsEncripta.h"
#include "runtime/CodePage1252.h"
#include "support/TestDoubles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using namespace ciphers;

namespace fs = std::filesystem;
using namespace cipher_test;

namespace {

// What the driver can reach of one cipher.
struct Subject
{
    // The block function on whole blocks, each alone, under raw key bytes (none: a new
    // object); a stream cipher runs its stream.
    std::function<Bytes(const Bytes &key, const Bytes &data, bool encipherIt)> blocks;
    // A new object with the byte members; empty for the ciphers that have none.
    std::function<std::unique_ptr<CipherInterface>()> make;
    // The round function of a word under a key word, where the cipher has one to show.
    std::function<std::uint32_t(std::uint32_t, std::uint32_t)> round;
};

// Each call builds a new Cipher from the same captured constructor arguments, so no state passes
// from one record to the next. An empty key leaves the cipher unkeyed.
template<class Cipher, class... Args> Subject envelopeSubject(Args... args)
{
    Subject s;
    s.blocks = [=](const Bytes &key, const Bytes &data, bool encipherIt) {
        Cipher c(args...);
        if (!key.empty())
            c.setKey(keyOf(key));
        return runBlocks(c, data, encipherIt, false);
    };
    s.make = [=] {
        return std::make_unique<Cipher>(args...);
    };
    return s;
}

const std::map<std::string, Subject> &subjects()
{
    // Built once, on first use, by the lambda; every later call returns the same map.
    static const std::map<std::string, Subject> all = [] {
        std::map<std::string, Subject> m;
        m["Blowfish"] = envelopeSubject<clsCrypBlowfish>();
        // Blowfish's round function ignores the key word, and a fresh object is built for each
        // call.
        m["Blowfish"].round = [](std::uint32_t x, std::uint32_t) {
            return clsCrypBlowfish().RoundFunction(x);
        };
        m["Blowfish, published arrangement"] =
            envelopeSubject<clsCrypBlowfish>(clsCrypBlowfish::Arrangement::Published);
        m["Blowfish, published arrangement"].round = [](std::uint32_t x, std::uint32_t) {
            return clsCrypBlowfish(clsCrypBlowfish::Arrangement::Published).RoundFunction(x);
        };
        m["GOST"] = envelopeSubject<clsCrypGost>();
        m["GOST"].round = [](std::uint32_t x, std::uint32_t k) {
            return clsCrypGost::RoundFunction(x, k);
        };
        m["DES"] = envelopeSubject<clsCrypDES>();
        m["Skipjack"] = envelopeSubject<clsCrypSkipjack>();
        m["TEA"] = envelopeSubject<clsCrypTEA>();
        m["Twofish"] = envelopeSubject<clsCrypTwofish>();
        // RC4 enciphers and deciphers with the same keystream, so the direction flag is ignored.
        m["RC4"].blocks = [](const Bytes &key, Bytes data, bool) {
            clsCrypRC4 c;
            c.EncryptByte(data, keyOf(key));
            return data;
        };
        m["RC4"].make = [] {
            return std::make_unique<clsCrypRC4>();
        };
        m["Rijndael"].blocks = [](const Bytes &key, Bytes data, bool encipherIt) {
            const clsCrypRijndael::Schedule schedule(key.data());
            // Works on 32-byte blocks; a tail shorter than 32 bytes is returned as given.
            for (std::size_t at = 0; at + 32 <= data.size(); at += 32) {
                if (encipherIt)
                    schedule.EncryptBlock(data.data() + at);
                else
                    schedule.DecryptBlock(data.data() + at);
            }
            return data;
        };
        // Whole blocks of text are the block function, each block alone.
        m["Serpent"].blocks = [](const Bytes &key, const Bytes &data, bool encipherIt) {
            clsCrypSerpent c;
            // The data bytes travel as a std::string through the string interface and come back as
            // bytes.
            std::string text = keyOf(data);
            return bytesOf(encipherIt ? c.EncryptString(text, keyOf(key))
                                      : c.DecryptString(text, keyOf(key)));
        };
        return m;
    }();
    return all;
}

std::vector<std::string> vectorFiles()
{
    std::vector<std::string> names;
    // Only ".vec" files count. They are sorted because directory order is unspecified, which keeps
    // the test names and their order stable.
    for (const auto &entry : fs::directory_iterator(CIPHER_VECTORS_DIR)) {
        if (entry.path().extension() == ".vec")
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string hexOf(const Bytes &b)
{
    // Comparing hex strings makes a failure print readable digits rather than raw bytes.
    return CipherHexText::HexEncodeString(std::string(b.begin(), b.end()));
}

class VectorFileTest : public ::testing::TestWithParam<std::string>
{
public:
    // VectorFile::read throws on a malformed file, so the test fails before any check runs.
    void SetUp() override { file = VectorFile::read(fs::path(CIPHER_VECTORS_DIR) / GetParam()); }

    const Subject &subject() const
    {
        // at() throws if the file names an unknown cipher; KnownAnswers asserts the name is
        // present first.
        return subjects().at(file.header.text("Cipher").toStdString());
    }
    bool hasCode() const { return file.header.has("Code"); }
    std::int32_t code() const { return static_cast<std::int32_t>(file.header.number("Code")); }

    void checkBlock(const VectorRecord &r);
    void checkRound(const VectorRecord &r);
    void checkBytes(const VectorRecord &r);
    void checkString(const VectorRecord &r);
    void checkFile(const VectorRecord &r);

    fs::path path(const char *name) const { return fs::path(dir.path().toStdString()) / name; }

    VectorFile file;
    QTemporaryDir dir;
    testing_support::RecordingNotifier notifier;
    // Declared after notifier, so the notifier is built before it is installed and destroyed after
    // it is removed; message boxes land in notifier.boxes.
    rt::ScopedNotifier scopedNotifier {&notifier};
};

// The envelope's random words of a record, for the random sources.
std::pair<std::uint32_t, std::uint32_t> randomOf(const VectorRecord &r)
{
    // Records without a Random field use zeros for both words.
    if (!r.has("Random"))
        return {0, 0};
    const auto w = r.words("Random");
    return {w.at(0), w.at(1)};
}

void VectorFileTest::checkBlock(const VectorRecord &r)
{
    const Bytes key = r.bytes("Key");
    // Each record is checked in both directions: Plain must encipher to Cipher, and Cipher must
    // decipher to Plain.
    EXPECT_EQ(hexOf(subject().blocks(key, r.bytes("Plain"), true)), hexOf(r.bytes("Cipher")));
    EXPECT_EQ(hexOf(subject().blocks(key, r.bytes("Cipher"), false)), hexOf(r.bytes("Plain")));
}

void VectorFileTest::checkRound(const VectorRecord &r)
{
    // A missing Key word defaults to 0, which suits round functions that take no key.
    const std::uint32_t key = r.has("Key") ? r.words("Key").at(0) : 0;
    EXPECT_EQ(subject().round(r.words("Input").at(0), key), r.words("Output").at(0));
}

void VectorFileTest::checkBytes(const VectorRecord &r)
{
    const auto [first, second] = randomOf(r);
    const std::string key = keyOf(r.bytes("Key"));
    // The sealer gets fixed random words so its output matches the record; the opener below is a
    // separate object with no random source set.
    auto sealer = subject().make();
    sealer->setRandomSource(fixedRandom(first, second));
    Bytes data = r.bytes("Plain");
    sealer->EncryptByte(data, key);
    EXPECT_EQ(hexOf(data), hexOf(r.bytes("Cipher")));

    auto opener = subject().make();
    data = r.bytes("Cipher");
    EXPECT_TRUE(opener->DecryptByte(data, key));
    EXPECT_EQ(hexOf(data), hexOf(r.bytes("Plain")));
}

void VectorFileTest::checkString(const VectorRecord &r)
{
    const auto [first, second] = randomOf(r);
    // Unlike checkBytes, the facade draws its random words from the program-wide source, so this
    // source is installed for the rest of the check.
    testing_support::SequenceRandom random({first, second});
    rt::ScopedRandom scopedRandom(&random);
    const QString key = r.text("Key");
    const QString hex = QString::fromStdString(hexOf(r.bytes("Hex")));
    EXPECT_EQ(clsEncripta().Encripta(code(), key, r.text("Text")), hex);
    // A Result field gives the deciphered text where it differs from the original, for example
    // with the zero padding added.
    const QString expected = r.has("Result") ? r.text("Result") : r.text("Text");
    EXPECT_EQ(clsEncripta().Desencripta(code(), key, hex), expected);
}

void VectorFileTest::checkFile(const VectorRecord &r)
{
    const auto [first, second] = randomOf(r);
    testing_support::SequenceRandom random({first, second});
    rt::ScopedRandom scopedRandom(&random);
    const QString key = r.text("Key");
    const fs::path f = path("vector.bin");
    const QString name = QString::fromStdString(f.string());
    // The file is enciphered and deciphered in place, so its contents are read back after each
    // step.
    writeFile(f, r.bytes("Plain"));
    EXPECT_TRUE(clsEncripta().EncryptFile(code(), key, name));
    EXPECT_EQ(hexOf(readFile(f)), hexOf(r.bytes("Cipher")));
    EXPECT_TRUE(clsEncripta().DecryptFile(code(), key, name));
    EXPECT_EQ(hexOf(readFile(f)), hexOf(r.bytes("Plain")));
}

TEST_P(VectorFileTest, KnownAnswers)
{
    ASSERT_TRUE(subjects().count(file.header.text("Cipher").toStdString()))
        << "no test subject for " << file.header.text("Cipher").toStdString();
    ASSERT_FALSE(file.records.empty());
    // Maps each record kind to its check; an unknown kind stops the test at the first such record.
    const std::map<std::string, void (VectorFileTest::*)(const VectorRecord &)> checks = {
        {"Block", &VectorFileTest::checkBlock}, {"Round", &VectorFileTest::checkRound},
        {"Bytes", &VectorFileTest::checkBytes}, {"String", &VectorFileTest::checkString},
        {"File", &VectorFileTest::checkFile},
    };
    for (const VectorRecord &r : file.records) {
        // Every failure inside the loop names the record's file and line.
        SCOPED_TRACE(r.where());
        const auto check = checks.find(r.kind());
        ASSERT_NE(check, checks.end()) << "unknown record kind " << r.kind();
        (this->*check->second)(r);
    }
}

// The facade under the file's code: texts of every code-page character, byte arrays of
// every length around the block sizes, and files, each enciphered and read back.
TEST_P(VectorFileTest, FacadeRoundTrips)
{
    if (!hasCode())
        GTEST_SKIP() << "not a facade cipher";
    // The key has non-ASCII characters (ç, ã, €), all of which exist in Windows-1252.
    const QString key = QStringLiteral("chave de teste 17 çã€");
    // Some ciphers give their zero padding back with the text.
    const qsizetype padding =
        file.header.has("TextPadding") ? file.header.number("TextPadding") : 1;
    const QStringList texts = facadeTexts();
    clsEncripta facade;
    for (const QString &text : texts) {
        SCOPED_TRACE(text.size());
        QString expected = text;
        // Pads to the next multiple of padding, and a full block when empty: with padding 16,
        // length 5 adds 11 zeros, 16 adds none, 17 adds 15 and 0 adds 16.
        if (padding > 1)
            expected += QString(
                std::max<qsizetype>(padding, (text.size() + padding - 1) / padding * padding)
                    - text.size(),
                QChar(0));
        const QString hex = facade.Encripta(code(), key, text);
        EXPECT_EQ(facade.Desencripta(code(), key, hex), expected);
        // A new facade must read what the shared one wrote.
        EXPECT_EQ(clsEncripta().Desencripta(code(), key, hex), expected);
    }

    if (subject().make) {
        // The byte interface gets the same key as the text facade, as Windows-1252 bytes.
        const std::string byteKey = rt::toCp1252(key).toStdString();
        // Lengths sit just below, at and above 8, 16 and 32 bytes, plus one long buffer.
        for (const std::size_t size : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 1000}) {
            SCOPED_TRACE(size);
            const Bytes original = bytesOf(rampText(size, 0x81));
            Bytes data = original;
            // Separate objects encipher and decipher, so nothing is carried between the two calls.
            subject().make()->EncryptByte(data, byteKey);
            EXPECT_TRUE(subject().make()->DecryptByte(data, byteKey));
            EXPECT_EQ(data, original);
        }
    }

    const fs::path f = path("anexo.bin");
    const QString name = QString::fromStdString(f.string());
    // Header flags: Files = refused means file calls fail, Damage = undetected skips the damage
    // checks, and EmptyFiles = refused means a zero-length file is rejected.
    const bool refused = file.header.has("Files") && file.header.text("Files") == "refused";
    const bool detectsDamage =
        !refused && !(file.header.has("Damage") && file.header.text("Damage") == "undetected");
    const bool emptyRefused =
        file.header.has("EmptyFiles") && file.header.text("EmptyFiles") == "refused";
    for (const std::size_t size : {std::size_t {0}, std::size_t {1}, std::size_t {1} << 20}) {
        SCOPED_TRACE(size);
        const Bytes original = bytesOf(rampText(size, 11));
        writeFile(f, original);
        // A refused empty file must stay empty after both calls.
        if (size == 0 && emptyRefused) {
            EXPECT_FALSE(facade.EncryptFile(code(), key, name));
            EXPECT_FALSE(facade.DecryptFile(code(), key, name));
            EXPECT_TRUE(readFile(f).empty());
            continue;
        }
        EXPECT_EQ(facade.EncryptFile(code(), key, name), !refused);
        // Only sizes above 1 are checked for changed contents.
        if (size > 1 && !refused) {
            EXPECT_NE(readFile(f), original);
        }
        if (detectsDamage) {
            // A failed decipherment never overwrites the file: another key, then the sealed
            // file cut by a byte and by 32 bytes (whole blocks of every block size).
            const Bytes sealed = readFile(f);
            EXPECT_FALSE(facade.DecryptFile(code(), QStringLiteral("outra chave"), name));
            EXPECT_EQ(readFile(f), sealed);
            // The second cut is capped at the sealed size, so a short sealed file is never cut
            // past its start.
            for (const std::size_t cut :
                 {std::size_t {1}, std::min<std::size_t>(32, sealed.size())}) {
                SCOPED_TRACE(cut);
                const Bytes shorter(sealed.begin(),
                                    sealed.end() - static_cast<std::ptrdiff_t>(cut));
                writeFile(f, shorter);
                EXPECT_FALSE(facade.DecryptFile(code(), key, name));
                EXPECT_EQ(readFile(f), shorter);
            }
            // The intact sealed file is restored before the normal decipherment below.
            writeFile(f, sealed);
        }
        EXPECT_EQ(facade.DecryptFile(code(), key, name), !refused);
        EXPECT_EQ(readFile(f), original);
    }
    // Under a refused code, three sizes each make one EncryptFile and one DecryptFile call, each
    // showing one box: six boxes.
    EXPECT_EQ(notifier.boxes.size(), refused ? 6 : 0);
}

std::string testName(const ::testing::TestParamInfo<std::string> &info)
{
    // Test names must be identifiers, so each character of the file stem that is not a letter or
    // digit becomes '_': "tea-cbc.vec" gives "tea_cbc".
    std::string name = fs::path(info.param).stem().string();
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Ciphers, VectorFileTest, ::testing::ValuesIn(vectorFiles()), testName);

TEST(VectorFiles, EveryFacadeCodeHasAFile)
{
    std::set<long> codes;
    for (const std::string &name : vectorFiles()) {
        const VectorFile f = VectorFile::read(fs::path(CIPHER_VECTORS_DIR) / name);
        if (f.header.has("Code"))
            codes.insert(f.header.number("Code"));
    }
    // Codes 0 through 8 must each appear in at least one file's header.
    EXPECT_EQ(codes, (std::set<long> {0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

} // namespace
