// Work handed to the connection's main loop runs on the loop's own thread while the caller waits,
// and work the loop cannot reach in time is never run later, when the caller's state is gone.
#include "audio/output/PulseContext.h"
#include "audio/output/PulseLibrary.h"

#include "platform/RealtimeScheduling.h"
#include "support/PrivatePulseServer.h"
#include "support/SinkRecorder.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

class PulseContextIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SinkRecorder::serverAvailable()) {
            GTEST_SKIP() << "no sound server";
        }
        ASSERT_TRUE(server.start());
        auto connected = PulseContext::connect(server.address(), QStringLiteral("Velmora tests"));
        ASSERT_TRUE(connected.ok()) << connected.errorMessage().toStdString();
        pulse = std::move(connected).value();
    }

    PrivatePulseServer server;
    std::unique_ptr<PulseContext> pulse;
};

TEST_F(PulseContextIntegrationTest, WorkRunsOnTheLoopsThreadBeforeTheCallReturns) {
    const pid_t loopThread = pulse->threadId();
    ASSERT_GT(loopThread, 0);
    pid_t ranOn = 0;
    bool ran = false;
    {
        PulseContext::Lock lock(*pulse);
        ran = pulse->runOnLoop([&] { ranOn = RealtimeScheduling::currentThreadId(); });
    }
    EXPECT_TRUE(ran);
    EXPECT_EQ(ranOn, loopThread);
}

TEST_F(PulseContextIntegrationTest, WorkTheLoopDoesNotReachInTimeIsNeverRun) {
    std::atomic<bool> released{false};
    {
        PulseContext::Lock lock(*pulse);
        // Keeps the loop's thread busy, outside the lock, for longer than the call waits.
        PulseLibrary::api().pa_threaded_mainloop_once_unlocked(
            pulse->mainloop(),
            [](pa_threaded_mainloop*, void* flag) {
                QThread::msleep(300);
                static_cast<std::atomic<bool>*>(flag)->store(true);
            },
            &released);
    }
    QThread::msleep(50);
    std::atomic<int> runs{0};
    bool ran = true;
    {
        PulseContext::Lock lock(*pulse);
        ran = pulse->runOnLoop([&] { runs.fetch_add(1); }, 0.05);
    }
    EXPECT_FALSE(ran);
    for (int i = 0; i < 100 && !released.load(); ++i) {
        QThread::msleep(10);
    }
    ASSERT_TRUE(released.load());
    QThread::msleep(100); // the loop has gone round since
    EXPECT_EQ(runs.load(), 0);
}

} // namespace
