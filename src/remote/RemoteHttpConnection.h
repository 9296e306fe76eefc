#pragma once

#include "platform/SocketPoller.h"
#include "platform/TcpConnection.h"
#include "remote/RemoteRequest.h"

#include <QByteArray>

#include <functional>

// One request on one connection: its bytes are gathered until the headers end (within 64 KiB, the
// first of them within 2 s of the connection's start and the end within 5 s of the first), answered,
// written as fast as the peer reads, and closed. When the peer may still be sending (a body, or more
// bytes after the head), the sending side is shut down instead and what comes is read and dropped
// until the peer closes or 2 s pass, so that closing never resets an answer it has not read yet.
// Its owner watches the socket through the poller and calls in; times are its clock, in ms.
class RemoteHttpConnection {
public:
    // The head of a request (request line and header lines) to the bytes of its answer.
    using Responder = std::function<QByteArray(const QByteArray& head)>;
    enum class Phase { reading, writing, lingering, closed };

    // A connection that says nothing is closed soon: it holds a place others may need.
    static constexpr int kFirstByteDeadlineMs = 2000;
    static constexpr int kRequestDeadlineMs = 5000;
    static constexpr int kWriteDeadlineMs = 10000;
    static constexpr int kLingerMs = 2000;

    // `responder` and `poller` outlive the connection.
    RemoteHttpConnection(TcpConnection connection, const Responder& responder, SocketPoller& poller,
                         qint64 now);
    RemoteHttpConnection(const RemoteHttpConnection&) = delete;
    RemoteHttpConnection& operator=(const RemoteHttpConnection&) = delete;

    // Reads what came with the connection, and watches for the rest.
    void start(qint64 now);
    void handle(const SocketPoller::Event& event, qint64 now);
    // Once its time is up: a request that has begun is refused, anything else closed.
    void checkDeadline(qint64 now);
    // Closes at once, unanswered.
    void abandon() { close(); }

    // The answer to a request that cannot be read (too large, too slow).
    static QByteArray badRequest();

    Phase phase() const { return phase_; }
    const QHostAddress& peerAddress() const { return connection_.peerAddress(); }
    // Nothing has come yet, nor waits to be read: the connection may be dropped without loss.
    bool isSilent() const;
    // The request is still being read (nothing has been answered).
    bool isReading() const { return phase_ == Phase::reading; }
    // When the peer last sent a byte, or the connection began.
    qint64 lastHeard() const { return lastHeard_; }

private:
    void readRequest(qint64 now);
    void answer(const QByteArray& bytes, bool peerMaySendMore, qint64 now);
    void flush(qint64 now);
    void finishSending(qint64 now);
    void drain();
    void watch(unsigned interest);
    void close();

    TcpConnection connection_;
    const Responder& responder_;
    SocketPoller& poller_;
    RemoteRequest::Reader reader_;
    QByteArray pending_;
    qsizetype sent_ = 0;
    qint64 deadline_;
    qint64 lastHeard_;
    Phase phase_ = Phase::reading;
    unsigned interest_ = SocketPoller::none;
    bool watched_ = false;
    bool receivedAnything_ = false;
    bool peerMaySendMore_ = true;
};
