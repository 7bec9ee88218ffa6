// System helpers that need no window: free space and the members kept for callers.
#include "support/program/ProgramState.h"

#include <QTemporaryDir>

namespace {

class EDivHost : public testing_support::ProgramStateTest
{
protected:
    EDiv &e() { return *globals().GlobalEDiv; }
};

} // namespace

TEST_F(EDivHost, FreeSpaceInItsThreeUnits)
{
    const QTemporaryDir dir;
    const double bytes = e().FreeSpace(dir.path(), 0);
    ASSERT_GT(bytes, 0);
    // Other programs write meanwhile: the units agree to a megabyte.
    EXPECT_NEAR(e().FreeSpace(dir.path(), 1), bytes / 1024, 1024);
    EXPECT_NEAR(e().FreeSpace(dir.path(), 2), bytes / 1024000, 1);
    EXPECT_EQ(e().FreeSpace(dir.path(), 3), 0);
    EXPECT_EQ(e().FreeSpace(dir.path(), -1), 0);
    EXPECT_EQ(e().FreeSpace(dir.filePath(QStringLiteral("no/such/folder")), 0), 0);
    EXPECT_EQ(e().FreeSpace(QString(), 0), 0);
}

TEST_F(EDivHost, MembersThatChangeNothing)
{
    e().MudaResolucao(800, 600);
    EXPECT_EQ(e().BrowseForOutLookContacts(), QString());
}
