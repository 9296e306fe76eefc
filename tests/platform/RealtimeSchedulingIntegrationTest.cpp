// The audio threads' priority request, against a RealtimeKit stand-in of the test's own on the
// session bus (the real one lives on the system bus, which tests do not have): what is asked for,
// and the quiet fall-back when real-time scheduling is refused.
#include "platform/RealtimeScheduling.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>

// Plays the service on its own thread: it records which thread asked for what, and can be told to
// refuse real-time scheduling. The three properties are the limits a client reads before it asks.
class FakeRealtimeKit : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.RealtimeKit1")
    Q_PROPERTY(int MaxRealtimePriority READ maxRealtimePriority)
    Q_PROPERTY(int MinNiceLevel READ minNiceLevel)
    Q_PROPERTY(qlonglong RTTimeUSecMax READ rtTimeUSecMax)

public:
    std::atomic<bool> allowRealtime{true};
    std::atomic<qulonglong> realtimeThread{0};
    std::atomic<uint> realtimePriority{0};
    std::atomic<qulonglong> niceThread{0};
    std::atomic<int> niceLevel{0};

    int maxRealtimePriority() const { return 3; }
    int minNiceLevel() const { return -15; }
    qlonglong rtTimeUSecMax() const { return 200000; }

public slots:
    void MakeThreadRealtime(qulonglong thread, uint priority) {
        if (!allowRealtime.load()) {
            // Once an error reply is sent, Qt drops the slot's normal reply, so the caller sees
            // only the refusal. Returning here also leaves realtimeThread at 0, which the refusal
            // test relies on.
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not allowed"));
            return;
        }
        realtimeThread.store(thread);
        realtimePriority.store(priority);
    }
    void MakeThreadHighPriority(qulonglong thread, int level) {
        niceThread.store(thread);
        niceLevel.store(level);
    }
};

namespace {

class RealtimeSchedulingIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("rtkit-peer"));
        if (!peer.isConnected()) {
            GTEST_SKIP() << "no session bus";
        }
        // The stand-in answers on a thread of its own while the test's thread waits for it.
        kit.moveToThread(&thread);
        thread.start();
        // The properties must be exported along with the slots, or a client could not read the
        // limits.
        ASSERT_TRUE(
            peer.registerObject(QStringLiteral("/org/freedesktop/RealtimeKit1"), &kit,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(peer.registerService(QStringLiteral("org.freedesktop.RealtimeKit1")));
        // A separate connection, so the request comes from another peer than the one that owns the
        // service name.
        client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("rtkit-client"));
    }
    void TearDown() override {
        // The service leaves the bus before its thread stops, so no new call reaches an object
        // that nobody runs. Waiting for the thread matters too, as kit is destroyed soon after. If
        // SetUp skipped, the thread never started and both calls return at once.
        peer.unregisterService(QStringLiteral("org.freedesktop.RealtimeKit1"));
        peer.unregisterObject(QStringLiteral("/org/freedesktop/RealtimeKit1"));
        thread.quit();
        thread.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("rtkit-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("rtkit-peer"));
    }

    QThread thread;
    FakeRealtimeKit kit;
    // QDBusConnection has no default constructor; an empty name gives an unconnected placeholder
    // until SetUp assigns the real one.
    QDBusConnection peer{QString()};
    QDBusConnection client{QString()};
};

TEST_F(RealtimeSchedulingIntegrationTest, AsksForRealTimeWithinTheGrantedPriorityAndLimit) {
    const pid_t self = RealtimeScheduling::currentThreadId();
    EXPECT_EQ(RealtimeScheduling::raiseThread(self, client), RealtimeScheduling::Outcome::Realtime);
    EXPECT_EQ(kit.realtimeThread.load(), static_cast<qulonglong>(self));
    EXPECT_EQ(kit.realtimePriority.load(), 3u) << "no more than the service grants";
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &limit), 0);
    EXPECT_LE(limit.rlim_max, 200000u) << "the CPU-time limit the service asks of its clients";
    EXPECT_EQ(kit.niceThread.load(), 0u);
}

TEST_F(RealtimeSchedulingIntegrationTest, ARefusalFallsBackToARaisedNiceLevel) {
    kit.allowRealtime.store(false);
    const pid_t self = RealtimeScheduling::currentThreadId();
    EXPECT_EQ(RealtimeScheduling::raiseThread(self, client), RealtimeScheduling::Outcome::RaisedNice);
    EXPECT_EQ(kit.niceThread.load(), static_cast<qulonglong>(self));
    EXPECT_EQ(kit.niceLevel.load(), -11);
    EXPECT_EQ(kit.realtimeThread.load(), 0u);
}

} // namespace

#include "RealtimeSchedulingIntegrationTest.moc"
