/*
 * Tests whole-file encryption and decryption in a temporary folder, both in place and into a
 * separate output file. Each test gets a fresh `QTemporaryDir`. `file()` builds paths inside that
 * folder, and `filesInFolder()` counts its entries to catch leftovers. Most checks run through
 * `clsCrypGost`; the link test uses `clsCrypBlowfish`. Failing calls must leave existing files
 * byte for byte as they were.
 */
#include "CipherTestHelpers.h"
#include "ciphers/clsCrypBlowfish.h"
#include "ciphers/clsCrypGost.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ciphers;

namespace fs = std::filesystem;
using namespace cipher_test;

namespace {

class CipherFileTest : public ::testing::Test
{
protected:
    // Only joins the name to the folder path; nothing is created on disk.
    fs::path file(const char *name) const { return fs::path(dir.path().toStdString()) / name; }
    std::size_t filesInFolder() const
    {
        // Counts every entry in the folder, so a temporary file left behind by in-place
        // replacement shows up as an extra entry.
        return static_cast<std::size_t>(std::distance(
            fs::directory_iterator(dir.path().toStdString()), fs::directory_iterator {}));
    }
    // The folder and its contents are removed when the fixture is destroyed, so each test starts
    // empty.
    QTemporaryDir dir;
    clsCrypGost gost;
};

} // namespace

TEST_F(CipherFileTest, InPlaceRoundTripGrowsBy12To19Bytes)
{
    const fs::path f = file("anexo.pdf");
    for (const std::size_t size : {0u, 1u, 4u, 5u, 12u, 13u, 1000u}) {
        SCOPED_TRACE(size);
        const Bytes original = bytesOf(rampText(size, 3));
        writeFile(f, original);
        ASSERT_TRUE(gost.EncryptFile(f, f, true, "chave"));
        const Bytes sealed = readFile(f);
        EXPECT_EQ(sealed.size() % 8, 0u);
        // The growth is 12 header bytes plus padding to a multiple of 8: size 4 grows to 16 (+12),
        // size 5 to 24 (+19).
        EXPECT_GE(sealed.size() - size, 12u);
        EXPECT_LE(sealed.size() - size, 19u);
        ASSERT_TRUE(gost.DecryptFile(f, f, true, "chave"));
        EXPECT_EQ(readFile(f), original);
        EXPECT_EQ(filesInFolder(), 1u); // no temporary file left behind
    }
}

TEST_F(CipherFileTest, SeparateOutputAndTheOverwriteRule)
{
    const fs::path in = file("in.bin");
    const fs::path out = file("out.bin");
    writeFile(in, bytesOf("payload"));
    EXPECT_TRUE(gost.EncryptFile(in, out, false, "k"));
    EXPECT_EQ(readFile(in), bytesOf("payload"));
    const Bytes sealed = readFile(out);

    // An existing OutFile without Overwrite: False, nothing touched.
    EXPECT_FALSE(gost.DecryptFile(out, in, false, "k"));
    EXPECT_EQ(readFile(in), bytesOf("payload"));
    // Input and output are the same existing file and overwrite is off, so the call must refuse.
    EXPECT_FALSE(gost.EncryptFile(out, out, false, "k"));
    EXPECT_EQ(readFile(out), sealed);

    // A missing InFile: False, and no OutFile appears.
    EXPECT_FALSE(gost.EncryptFile(file("missing"), file("never"), true, "k"));
    EXPECT_FALSE(fs::exists(file("never")));
    // A folder is not a file.
    EXPECT_FALSE(gost.EncryptFile(dir.path().toStdString(), file("never"), true, "k"));
}

TEST_F(CipherFileTest, FailedDecipherNeverOverwritesTheFile)
{
    const fs::path f = file("a.dat");
    writeFile(f, bytesOf(rampText(100)));
    ASSERT_TRUE(gost.EncryptFile(f, f, true, "right"));
    const Bytes sealed = readFile(f);

    EXPECT_FALSE(gost.DecryptFile(f, f, true, "wrong"));
    EXPECT_EQ(readFile(f), sealed);

    // Dropping one byte leaves a length that is not a whole number of 8-byte blocks.
    Bytes truncated(sealed.begin(), sealed.end() - 1);
    writeFile(f, truncated);
    EXPECT_FALSE(gost.DecryptFile(f, f, true, "right"));
    EXPECT_EQ(readFile(f), truncated);

    writeFile(f, {});
    EXPECT_FALSE(gost.DecryptFile(f, f, true, "right"));
    EXPECT_TRUE(readFile(f).empty());
    EXPECT_EQ(filesInFolder(), 1u);
}

TEST_F(CipherFileTest, ReplacementKeepsModeAndFollowsLinks)
{
    const fs::path target = file("target.txt");
    const fs::path link = file("link.txt");
    writeFile(target, bytesOf("linked"));
    // Unusual mode bits, so the later check shows the rewritten file kept them.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(target, link);

    clsCrypBlowfish bf;
    ASSERT_TRUE(bf.EncryptFile(link, link, true, "k"));
    // The path is still a link, so the target was rewritten rather than the link being replaced.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(bf.DecryptFile(target, target, true, "k"));
    EXPECT_EQ(readFile(link), bytesOf("linked"));
}
