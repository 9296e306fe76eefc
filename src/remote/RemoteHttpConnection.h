#pragma once

#include "remote/RemoteRequest.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

class QTimer;
class TcpConnection;

// One request on one connection: its bytes are gathered until the headers end (within 64 KiB and
// 5 s of the connection's start), answered, written as fast as the peer reads, and then the
// sending side is shut down while whatever the peer still sends (a body) is read and dropped until
// it closes or 2 s pass, so that closing never resets an answer the peer has not read yet.
class RemoteHttpConnection : public QObject {
    Q_OBJECT
public:
    // The head of a request (request line and header lines) to the bytes of its answer.
    using Responder = std::function<QByteArray(const QByteArray& head)>;

    static constexpr int kRequestDeadlineMs = 5000;
    static constexpr int kWriteDeadlineMs = 10000;
    static constexpr int kLingerMs = 2000;

    RemoteHttpConnection(std::unique_ptr<TcpConnection> connection, Responder responder,
                         QObject* parent = nullptr);
    ~RemoteHttpConnection() override;

    // The answer to a request that cannot be read (too large, too slow).
    static QByteArray badRequest();

Q_SIGNALS:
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
    Phase phase_ = Phase::reading;
    bool receivedAnything_ = false;
};
