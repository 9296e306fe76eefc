#pragma once

#include "remote/RemoteRequest.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

#include <functional>
#include <memory>

class QTimer;
class TcpConnection;

// One request on one connection: its bytes are gathered until the headers end (within 64 KiB, the
// first of them within 2 s of the connection's start and the end within 5 s of the first), answered,
// written as fast as the peer reads, and then the sending side is shut down while whatever the peer
// still sends (a body) is read and dropped until it closes or 2 s pass, so that closing never resets
// an answer the peer has not read yet.
class RemoteHttpConnection : public QObject {
    Q_OBJECT
public:
    // The head of a request (request line and header lines) to the bytes of its answer.
    using Responder = std::function<QByteArray(const QByteArray& head)>;

    // A connection that says nothing is closed soon: it holds a place others may need.
    static constexpr int kFirstByteDeadlineMs = 2000;
    static constexpr int kRequestDeadlineMs = 5000;
    static constexpr int kWriteDeadlineMs = 10000;
    static constexpr int kLingerMs = 2000;

    RemoteHttpConnection(std::unique_ptr<TcpConnection> connection, Responder responder,
                         QObject* parent = nullptr);
    ~RemoteHttpConnection() override;

    // Reads what came with the connection itself; call once its signals are connected.
    Q_INVOKABLE void start();

    // The answer to a request that cannot be read (too large, too slow).
    static QByteArray badRequest();

    QHostAddress peerAddress() const { return peer_; }
    // Nothing has come yet, nor waits to be read: the connection may be dropped without loss.
    bool isSilent() const;
    // The request is still being read (nothing has been answered).
    bool isReading() const { return phase_ == Phase::reading; }
    // Closes at once, unanswered; finished follows.
    void abandon() { close(); }

Q_SIGNALS:
    // The whole answer is with the peer's system; only the linger is left.
    void answered();
    // The connection is closed; the object may go.
    void finished();

private:
    enum class Phase { reading, writing, lingering, closed };

    void readRequest();
    void answer(const QByteArray& bytes);
    void startLingering();
    void drain();
    void deadlinePassed();
    void close();

    std::unique_ptr<TcpConnection> connection_;
    Responder responder_;
    RemoteRequest::Reader reader_;
    QTimer* deadline_ = nullptr;
    QHostAddress peer_;
    Phase phase_ = Phase::reading;
    bool receivedAnything_ = false;
};
