/*
 * Tests a PPP dialer against a temporary folder that holds peer files, recording pon and poff
 * programs, and a net folder of interface flag files. Entries map to peer files by name regardless
 * of case, with an exact spelling preferred. Dialling and hanging up run pon and poff with the
 * file's own spelling. Unknown entries and missing programs fail with a message and run nothing,
 * and the connection state comes from the interface flags.
 */
#include "platform/dialup/PppDialer.h"
#include "support/files/TestFiles.h"
#include "support/process/RecordingProgram.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::PppDialer;
using testing_support::RecordingProgram;

namespace {

// A peers folder, stand-ins for pon and poff that record their arguments, and a network
// interface folder laid out as /sys/class/net.
class PppDialerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char *sub : {"peers", "net"})
            ASSERT_TRUE(QDir(dir.path()).mkdir(sub));
        // "Filial" and "filial" differ only in case, so a case-blind lookup has two candidates,
        // and the exact spelling must pick between them.
        for (const char *peer : {"Casa", "escritorio", "Filial", "filial"})
            write("peers/" + QString::fromLatin1(peer), "/dev/ttyS0 115200\n");
        paths.peersDir = dir.filePath("peers");
        paths.pon = dir.filePath("pon");
        paths.poff = dir.filePath("poff");
        paths.netDir = dir.filePath("net");
    }

    void write(const QString &relative, const QByteArray &content)
    {
        testing_support::writeFile(dir.filePath(relative), content);
    }

    void addInterface(const QString &name, const QByteArray &flags)
    {
        ASSERT_TRUE(QDir(dir.filePath("net")).mkdir(name));
        write("net/" + name + "/flags", flags);
    }

    QTemporaryDir dir;
    // These record whatever runs at the pon and poff paths that SetUp gives the dialer.
    RecordingProgram pon {dir.filePath("pon")};
    RecordingProgram poff {dir.filePath("poff")};
    PppDialer::Paths paths;
};

} // namespace

TEST_F(PppDialerTest, FindsThePeerWithoutRegardToCase)
{
    const PppDialer dialer(paths);
    const std::pair<const char *, const char *> cases[] = {
        {"casa", "Casa"},      {"ESCRITORIO", "escritorio"},
        {"filial", "filial"}, // an exact match wins over an earlier one in another case
        {"Filial", "Filial"},  {"fILIAL", "Filial"},
        {"nada", ""},          {"", ""},
        {"../peers/Casa", ""}, {"peers", ""},
    };
    // "../peers/Casa" and "peers" name a real file and folder by path, yet they find no peer: only
    // a file name inside the peers folder matches.
    for (const auto &[entry, peer] : cases)
        EXPECT_EQ(dialer.findPeer(entry), peer) << entry;
}

// The phone book is the peer files by name; a folder that cannot be read holds none.
TEST_F(PppDialerTest, EntriesAreThePeerFiles)
{
    PppDialer dialer(paths);
    ASSERT_TRUE(QDir(dir.filePath("peers")).mkdir("sub"));
    // The sub-folder is left out, and the names come in byte order, so uppercase sorts first.
    EXPECT_EQ(dialer.entries(), QStringList({"Casa", "Filial", "escritorio", "filial"}));
    PppDialer::Paths missing = paths;
    missing.peersDir = dir.filePath("none");
    EXPECT_TRUE(PppDialer(missing).entries().isEmpty());
}

TEST_F(PppDialerTest, DialsAndHangsUpThePeerByItsOwnName)
{
    PppDialer dialer(paths);
    QString error;
    EXPECT_TRUE(dialer.dial("casa", error));
    EXPECT_TRUE(error.isEmpty());
    // Asked for "casa", pon gets the file's spelling, "Casa".
    EXPECT_EQ(pon.arguments(), QStringList {"Casa"});
    dialer.hangUp("casa");
    EXPECT_EQ(poff.arguments(), QStringList {"Casa"});
}

TEST_F(PppDialerTest, UnknownEntryOrMissingProgramIsReportedWithoutDialling)
{
    {
        PppDialer dialer(paths);
        QString error;
        EXPECT_FALSE(dialer.dial("nada", error));
        EXPECT_TRUE(error.contains("\"nada\"")) << error.toStdString();
        // Hanging up an unknown entry must not run poff either; the check is at the end.
        dialer.hangUp("nada");
    }
    {
        PppDialer::Paths missing = paths;
        missing.pon = dir.filePath("no-such-pon");
        PppDialer dialer(missing);
        QString error;
        EXPECT_FALSE(dialer.dial("casa", error));
        EXPECT_TRUE(error.contains("no-such-pon")) << error.toStdString();
    }
    EXPECT_FALSE(pon.ran());
    EXPECT_FALSE(poff.ran());
}

TEST_F(PppDialerTest, ConnectedWhenAPppInterfaceIsUp)
{
    PppDialer dialer(paths);
    QString error;
    EXPECT_FALSE(dialer.isConnected(error)); // no interface at all
    addInterface("lo", "0x9\n");
    addInterface("eth0", "0x1003\n");
    // lo (0x9) and eth0 (0x1003) have the up bit 0x1 but are not ppp interfaces. ppp0's 0x1090
    // lacks that bit, and ppp1's 0x10d1 has it.
    addInterface("ppp0", "0x1090\n"); // link created, network not up yet
    EXPECT_FALSE(dialer.isConnected(error));
    addInterface("ppp1", "0x10d1\n");
    EXPECT_TRUE(dialer.isConnected(error));
    EXPECT_TRUE(error.isEmpty());

    paths.netDir = dir.filePath("no-such-folder");
    PppDialer unreadable(paths);
    // A net folder that cannot be read is reported through error, not taken as merely no
    // connection.
    EXPECT_FALSE(unreadable.isConnected(error));
    EXPECT_FALSE(error.isEmpty());
}
