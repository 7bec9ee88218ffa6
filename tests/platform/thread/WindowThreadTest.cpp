/*
 * Checks that runOnWindowThread runs its action at once when called on the window thread. From a
 * worker it only posts the action, which runs when the window thread's posted events are
 * delivered. An action posted with runOnThreadOf is dropped if its context object is deleted
 * first.
 */
#include "platform/thread/WindowThread.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

TEST(WindowThread, ActsAtOnceThereAndQueuesFromAWorkerWithoutWaiting)
{
    ASSERT_TRUE(platform::isWindowThread());
    bool ranAtOnce = false;
    platform::runOnWindowThread([&] { ranAtOnce = true; });
    EXPECT_TRUE(ranAtOnce);

    QThread *ranOn = nullptr;
    bool workerSawWindowThread = true;
    bool doneWhenQueued = true;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        workerSawWindowThread = platform::isWindowThread();
        platform::runOnWindowThread([&] { ranOn = QThread::currentThread(); });
        // This is read right after the call: ranOn still being null shows the worker did not wait
        // for the action.
        doneWhenQueued = ranOn != nullptr;
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    EXPECT_FALSE(workerSawWindowThread);
    EXPECT_FALSE(doneWhenQueued);
    EXPECT_EQ(ranOn, nullptr);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ranOn, QThread::currentThread());
}

TEST(WindowThread, AQueuedActionDiesWithItsContext)
{
    auto context = std::make_unique<QObject>();
    bool ran = false;
    std::unique_ptr<QThread> worker(QThread::create(
        [&, target = context.get()] { platform::runOnThreadOf(target, [&] { ran = true; }); }));
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    // Deleting the context before the posted events are delivered must discard the action.
    context.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ran);
}
