/*
 * Tests runTask, which runs work on another thread with a stop token and hands a TaskResult to a
 * done callback on the calling thread. The tests check that a value arrives on the test's own
 * thread, that an exception thrown by the work is rethrown by result.get(), and that nothing is
 * delivered once the stop is requested or the context object is destroyed.
 */
#include "app/run_task.h"

#include "core/error.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace vorla;

TEST(RunTask, DeliversTheValueOnTheGuiThread)
{
    QObject context;
    std::stop_source stop;
    std::optional<int> value;
    QThread *workerThread = nullptr;
    QThread *doneThread = nullptr;
    runTask(
        &context, stop.get_token(),
        [&](std::stop_token) {
            workerThread = QThread::currentThread();
            return 42;
        },
        [&](TaskResult<int> result) {
            doneThread = QThread::currentThread();
            value = result.get();
        });
    // qWaitFor runs the event loop, which is what lets the delivery to this thread happen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return value.has_value(); }, 5000));
    EXPECT_EQ(*value, 42);
    EXPECT_NE(workerThread, QThread::currentThread());
    EXPECT_EQ(doneThread, QThread::currentThread());
}

TEST(RunTask, DeliversTheExceptionThatWorkThrew)
{
    QObject context;
    std::optional<QString> message;
    runTask(
        &context, std::stop_token(),
        [](std::stop_token) -> QString { throw StoreError(QStringLiteral("disk full")); },
        [&](TaskResult<QString> result) {
            try {
                // get() rethrows the StoreError from the work, caught here through its Error base.
                result.get();
            } catch (const Error &error) {
                message = error.message();
            }
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return message.has_value(); }, 5000));
    EXPECT_EQ(*message, QStringLiteral("disk full"));
}

TEST(RunTask, DropsResultsAfterStopOrContextDestruction)
{
    std::atomic<bool> release = false;
    std::atomic<int> finishedWork = 0;
    bool delivered = false;
    // Both tasks spin until released, so the stop and the context's destruction both happen while
    // their work is still running.
    auto work = [&](std::stop_token) {
        while (!release)
            QThread::msleep(1);
        ++finishedWork;
    };
    std::stop_source stop;
    QObject context;
    runTask(&context, stop.get_token(), work, [&](TaskResult<void>) { delivered = true; });
    auto gone = std::make_unique<QObject>();
    // A default stop token can never be stopped, so only destroying the context can drop this
    // result.
    runTask(gone.get(), std::stop_token(), work, [&](TaskResult<void>) { delivered = true; });

    stop.request_stop();
    gone.reset();
    release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return finishedWork == 2; }, 5000));
    // After both tasks have finished, 50 ms of event processing gives any queued delivery its
    // chance; none may come.
    QTest::qWait(50);
    EXPECT_FALSE(delivered);
}
