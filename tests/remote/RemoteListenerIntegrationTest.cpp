#include "remote/RemoteListener.h"

#include "remote/RemoteHttpConnection.h"
#include "remote/RemoteServerManager.h"
#include "remote/RemoteWire.h"
#include "shared/DispatchQueue.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace remote_wire;

namespace {

constexpr const char* kOtherDevice = "127.0.0.2";
// More than the system buffers of a connection whose peer reads slowly.
constexpr qsizetype kBigAnswer = 256 * 1024;

void closeAll(const QList<int>& fds) {
    for (int fd : fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// A listener on a queue of its own, as the server runs it, answering every request with 404.
class RemoteListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        queue.sync([this] {
            listener = new RemoteListener([](const QByteArray& head) {
                if (head.startsWith("POST /big ")) {
                    return RemoteServerManager::httpResponse(
                        {200, "text/plain", QByteArray(kBigAnswer, 'x')});
                }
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

    DispatchQueue queue{QStringLiteral("remote-listener-test")};
    RemoteListener* listener = nullptr;
    quint16 port = 0;
};

const QByteArray kRequest = "GET /x HTTP/1.1\r\nHost: x\r\n\r\n";

TEST_F(RemoteListenerTest, AnswersOnIPv4AndIPv6Alike) {
    EXPECT_EQ(statusOf(exchange(port, kRequest)), 404);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const int probe = ::socket(AF_INET6, SOCK_STREAM, 0);
    const bool hasIPv6 =
        probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0) {
        ::close(probe);
    }
    if (!hasIPv6) {
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    address.sin6_port = htons(port);
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << errno;
    sendAll(fd, kRequest);
    EXPECT_EQ(statusOf(readToEnd(fd)), 404);
    ::close(fd);
}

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

// One client opening `count` connections from 127.0.0.1, sending `opening` on each (nothing when
// empty) and never more, and opening each again as soon as the server closes it.
class Flood {
public:
    Flood(quint16 port, int count, QByteArray opening) {
        // The flood's descriptors and the server's share this process: past a default limit of 1,024.
        rlimit limit{};
        const rlim_t wanted = rlim_t(4 * count + 1024);
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < wanted) {
            limit.rlim_cur = std::min(limit.rlim_max, wanted);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        thread_ = std::thread([this, port, count, opening] {
            QList<int> fds;
            for (int i = 0; i < count && flooding_; ++i) {
                fds << open(port, opening);
            }
            opened_ = true;
            while (flooding_) {
                for (int& fd : fds) {
                    if (fd < 0 || closedByServer(fd)) {
                        if (fd >= 0) {
                            ::close(fd);
                        }
                        fd = open(port, opening);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            closeAll(fds);
        });
    }
    ~Flood() {
        flooding_ = false;
        thread_.join();
    }
    bool opened() const { return opened_; }

private:
    static int open(quint16 port, const QByteArray& opening) {
        const int fd = connectTo(port);
        if (fd >= 0 && !opening.isEmpty()) {
            sendAll(fd, opening);
        }
        return fd;
    }

    std::atomic<bool> flooding_ = true;
    std::atomic<bool> opened_ = false;
    std::thread thread_;
};

// Under the first deadline that frees a flooder's place by itself (its silence): an answer this soon
// was not waiting for one to time out. A machine under a hog can take a second over ten answers.
constexpr qint64 kPromptMs = RemoteHttpConnection::kFirstByteDeadlineMs * 3 / 4;

// Ten requests from `source`, each answered (404) within kPromptMs.
void expectAnsweredPromptly(quint16 port, const char* source) {
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(statusOf(exchange(port, Exchange{{kRequest}}, source)), 404) << source << " request " << i;
        EXPECT_LT(timer.elapsed(), kPromptMs) << source << " request " << i;
    }
}

TEST_F(RemoteListenerTest, AFloodOfIdleConnectionsLocksNobodyOut) {
    // One client opens 2,000 connections, says nothing on any, and opens each again as it is closed.
    Flood flood(port, 2000, {});
    ASSERT_TRUE(
        waitFor([&] { return flood.opened() && openConnections() == RemoteListener::kMaxConnections; }));
    // Another device, and another program on the flooder's own address, are answered all the same.
    expectAnsweredPromptly(port, kOtherDevice);
    expectAnsweredPromptly(port, "127.0.0.1");
}

TEST_F(RemoteListenerTest, AFloodOfRequestsThatNeverEndLocksNobodyOut) {
    // Each of the flood's connections begins a request and stops: none is silent, none ends.
    Flood flood(port, 2000, "GET / HTTP/1.1\r\nHost: x\r\n");
    ASSERT_TRUE(
        waitFor([&] { return flood.opened() && openConnections() == RemoteListener::kMaxConnections; }));
    expectAnsweredPromptly(port, kOtherDevice);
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

TEST_F(RemoteListenerTest, AnAnswerIsNeverCutShortByABodyThatComesAfterIt) {
    // The peer reads slowly and sends the body it announced only once the whole answer has been
    // handed to the system: a connection closed then would be reset by the body's arrival, and the
    // part of the answer still unsent would be lost.
    for (const QByteArray& head : {QByteArray("POST /big HTTP/1.1\r\nContent-Length: 4\r\n\r\n"),
                                   QByteArray("POST /big HTTP/1.1\r\ntransfer-encoding: chunked\r\n\r\n"),
                                   QByteArray("POST /big HTTP/1.1\r\nHost: x\r\n\r\nbo")}) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        timeval timeout{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sendAll(fd, head);
        QByteArray answer;
        char buffer[1024];
        while (openConnections() > 0) {
            const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
            ASSERT_GT(count, 0) << head.constData();
            answer.append(buffer, count);
        }
        sendAll(fd, "body");
        answer += readToEnd(fd);
        EXPECT_EQ(statusOf(answer), 200) << head.constData();
        EXPECT_EQ(bodyOf(answer).size(), kBigAnswer) << head.constData();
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
