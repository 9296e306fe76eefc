#include "remote/RemoteListener.h"

#include "remote/RemoteServerManager.h"
#include "remote/RemoteWire.h"
#include "shared/DispatchQueue.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace remote_wire;

namespace {

constexpr const char* kOtherDevice = "127.0.0.2";

// A listener on a queue of its own, as the server runs it, answering every request with 404.
class RemoteListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        queue.sync([this] {
            listener = new RemoteListener([](const QByteArray&) {
                return RemoteServerManager::httpResponse({404, "text/plain", "Not Found"});
            });
            ASSERT_TRUE(listener->listen(QHostAddress::Any, 0));
            port = listener->serverPort();
        });
    }

    void TearDown() override {
        queue.sync([this] { delete listener; });
    }

    int openConnections() {
        return queue.syncResult([this] { return listener->openConnections(); });
    }

    // Until `done` holds, or 30 s pass.
    static bool waitFor(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 30000) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    static int countOpen(const QList<int>& fds) {
        return static_cast<int>(
            std::count_if(fds.begin(), fds.end(), [](int fd) { return fd >= 0 && !closedByServer(fd); }));
    }

    static void closeAll(const QList<int>& fds) {
        for (int fd : fds) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    DispatchQueue queue{QStringLiteral("remote-listener-test")};
    RemoteListener* listener = nullptr;
    quint16 port = 0;
};

const QByteArray kRequest = "GET /x HTTP/1.1\r\nHost: x\r\n\r\n";

TEST_F(RemoteListenerTest, ASilentConnectionIsClosedSoonAndASlowOneIsRefused) {
    QElapsedTimer timer;
    timer.start();
    const int silent = connectTo(port);
    EXPECT_EQ(readToEnd(silent), QByteArray()); // closed, nothing said
    EXPECT_GE(timer.elapsed(), RemoteHttpConnection::kFirstByteDeadlineMs - 500);
    ::close(silent);

    // Once it has spoken, a request gets its full time to end.
    timer.restart();
    const int slow = connectTo(port);
    sendAll(slow, "GET / HTTP/1.1\r\n");
    EXPECT_EQ(statusOf(readToEnd(slow)), 400);
    EXPECT_GE(timer.elapsed(), RemoteHttpConnection::kRequestDeadlineMs - 500);
    ::close(slow);
}

TEST_F(RemoteListenerTest, AFloodOfIdleConnectionsLocksNobodyOut) {
    // One client opens 1,000 connections, says nothing on any, and opens each again as it is closed.
    std::atomic<bool> flooding = true;
    std::atomic<bool> opened = false;
    std::thread flooder([&] {
        QList<int> fds;
        for (int i = 0; i < 1000 && flooding; ++i) {
            fds << connectTo(port);
        }
        opened = true;
        while (flooding) {
            for (int& fd : fds) {
                if (fd < 0 || closedByServer(fd)) {
                    if (fd >= 0) {
                        ::close(fd);
                    }
                    fd = connectTo(port);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        closeAll(fds);
    });
    ASSERT_TRUE(waitFor([&] { return opened && openConnections() == RemoteListener::kMaxConnections; }));
    // Another device, and another program on the flooder's own address, are answered all the same.
    for (const char* source : {kOtherDevice, "127.0.0.1"}) {
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(statusOf(exchange(port, Exchange{{kRequest}}, source)), 404)
                << source << " request " << i;
        }
    }
    flooding = false;
    flooder.join();
}

TEST_F(RemoteListenerTest, APeerHoldingEveryPlaceGivesOneUpToAnother) {
    // Every place taken by requests that have begun and never end.
    QList<int> stalled;
    for (int i = 0; i < RemoteListener::kMaxConnections; ++i) {
        stalled << connectTo(port);
        sendAll(stalled.last(), "GET / HTTP/1.1\r\n");
    }
    ASSERT_TRUE(waitFor([&] { return openConnections() == RemoteListener::kMaxConnections; }));
    EXPECT_EQ(statusOf(exchange(port, Exchange{{kRequest}}, kOtherDevice)), 404);
    // It took one place, not the end of their time: the others are still held unanswered.
    EXPECT_GE(countOpen(stalled), RemoteListener::kMaxConnections - 8);
    closeAll(stalled);
}

TEST_F(RemoteListenerTest, APeerThatMayStillSendIsReadToItsEndAndNeverReset) {
    // A body announced or already begun: the answer comes first, and what follows it is read and
    // dropped, so the peer sees a clean end and never a reset.
    for (const QByteArray& request : {QByteArray("POST /x HTTP/1.1\r\nContent-Length: 4\r\n\r\n"),
                                      QByteArray("POST /x HTTP/1.1\r\ntransfer-encoding: chunked\r\n\r\n"),
                                      QByteArray("POST /x HTTP/1.1\r\nHost: x\r\n\r\nbo")}) {
        const int fd = connectTo(port);
        sendAll(fd, request);
        EXPECT_EQ(statusOf(readToEnd(fd)), 404) << request.constData();
        sendAll(fd, "body");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        char byte = 0;
        errno = 0;
        EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << request.constData() << " errno " << errno;
        ::close(fd);
    }
}

TEST_F(RemoteListenerTest, ABurstBeyondThePlacesWaitsAndIsAnswered) {
    // Three times as many requests as places, all sent before any answer is read.
    QList<int> burst;
    for (int i = 0; i < 3 * RemoteListener::kMaxConnections; ++i) {
        burst << connectTo(port);
        sendAll(burst.last(), kRequest);
    }
    int answered = 0;
    for (int fd : burst) {
        answered += statusOf(readToEnd(fd)) == 404 ? 1 : 0;
    }
    EXPECT_EQ(answered, burst.size());
    closeAll(burst);
    EXPECT_TRUE(waitFor([&] { return openConnections() == 0; }));
}

} // namespace
