#include "runtime/Services.h"
#include "support/TestDoubles.h"

#include <gtest/gtest.h>

using namespace testing_support;

TEST(Services, DoublesReplaceAndRestoreTheDefaults)
{
    {
        FixedClock clock;
        SequenceRandom random({7, 9});
        RecordingNotifier notifier;
        notifier.answers.push_back(rt::mb::Yes);
        rt::ScopedClock c(&clock);
        rt::ScopedRandom r(&random);
        rt::ScopedNotifier n(&notifier);
        EXPECT_EQ(rt::clock().now(), QDateTime(QDate(2026, 12, 7), QTime(14, 30, 15)));
        EXPECT_EQ(rt::random().next32(), 7u);
        EXPECT_EQ(rt::random().next32(), 9u);
        EXPECT_EQ(rt::random().next32(), 9u);
        EXPECT_EQ(rt::notifier().messageBox("q", "t", rt::mb::YesNo | rt::mb::Question),
                  rt::mb::Yes);
        rt::notifier().logLine("line", 255);
        ASSERT_EQ(notifier.boxes.size(), 1);
        EXPECT_EQ(notifier.boxes[0].style, rt::mb::YesNo | rt::mb::Question);
        EXPECT_EQ(notifier.log, QStringList {"line"});
    }
    // Back to the system services.
    const QDateTime before = QDateTime::currentDateTime();
    EXPECT_GE(rt::clock().now(), before);
    const auto a = rt::random().next32();
    const auto b = rt::random().next32();
    const auto c = rt::random().next32();
    EXPECT_FALSE(a == b && b == c);
}

TEST(Services, MessageBoxWithoutTitleTakesTheProgramTitle)
{
    RecordingNotifier notifier;
    notifier.answers.push_back(rt::mb::Retry);
    rt::ScopedNotifier n(&notifier);
    EXPECT_EQ(rt::messageBox("a", rt::mb::RetryCancel | rt::mb::Critical), rt::mb::Retry);
    rt::messageBox("b");
    ASSERT_EQ(notifier.boxes.size(), 2);
    EXPECT_EQ(notifier.boxes[0].text, "a");
    EXPECT_EQ(notifier.boxes[0].title, rt::applicationTitle());
    EXPECT_EQ(notifier.boxes[0].style, rt::mb::RetryCancel | rt::mb::Critical);
    EXPECT_EQ(notifier.boxes[1].style, rt::mb::OkOnly);
    EXPECT_FALSE(rt::applicationTitle().isEmpty());
}
