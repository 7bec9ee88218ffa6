// The wait cursor that the database members hold while they work.
#include "widgets/BusyCursor.h"
#include "util/BusyPointer.h"

#include <QCursor>
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace util;
using namespace widgets;

namespace {

class BusyCursorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
        BusyCursor::install();
    }
    void TearDown() override { BusyCursor::uninstall(); }

    static bool waiting()
    {
        const QCursor *const cursor = QGuiApplication::overrideCursor();
        return cursor && cursor->shape() == Qt::WaitCursor;
    }
    static bool plain() { return QGuiApplication::overrideCursor() == nullptr; }
};

} // namespace

TEST_F(BusyCursorTest, NestedHoldersRestoreTheCursorOnlyAtTheOutermostEnd)
{
    {
        const BusyPointer outer;
        EXPECT_TRUE(waiting());
        {
            const BusyPointer inner;
            EXPECT_TRUE(waiting());
        }
        EXPECT_TRUE(waiting()) << "the inner end took back the outer's cursor";
    }
    EXPECT_TRUE(plain());
}

TEST_F(BusyCursorTest, AWorkerThreadNeverTouchesTheCursor)
{
    bool setByWorker = true;
    std::thread([&setByWorker] {
        const BusyPointer busy;
        setByWorker = !plain();
    }).join();
    EXPECT_FALSE(setByWorker);
    EXPECT_TRUE(plain());

    // Nor does a worker's end take back the window thread's cursor.
    {
        const BusyPointer busy;
        std::thread([] { const BusyPointer other; }).join();
        EXPECT_TRUE(waiting());
    }
    EXPECT_TRUE(plain());
}

TEST_F(BusyCursorTest, UninstallingGivesBackAHeldCursor)
{
    std::optional<BusyPointer> busy;
    busy.emplace();
    ASSERT_TRUE(waiting());
    BusyCursor::uninstall();
    EXPECT_TRUE(plain());
    busy.reset(); // an end after the handler went changes nothing
    EXPECT_TRUE(plain());

    // Without the handler nothing is shown at all.
    const BusyPointer unseen;
    EXPECT_TRUE(plain());
}
