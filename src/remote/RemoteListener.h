#pragma once

#include "remote/RemoteHttpConnection.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>

#include <deque>
#include <memory>

// The remote control's listening socket on every local address, IPv4 and IPv6, on the server's
// queue. Each accepted connection carries one request; peers outside the local network are closed
// unanswered at once. At most kMaxConnections requests are read or answered at a time (that bounds
// the memory); the rest wait, accepted or in the system's backlog, for a place. When every place is
// taken, a connection that has said nothing gives its place up, and so does the oldest unanswered
// one of a peer holding more than kMaxPerPeer when another peer waits: one client cannot keep the
// others from being answered.
class RemoteListener : public QTcpServer {
    Q_OBJECT
public:
    static constexpr int kMaxConnections = 128;
    static constexpr int kMaxPerPeer = 8;
    // Accepted connections waiting for a place; more are left in the backlog.
    static constexpr int kMaxWaiting = 512;
    // Answered connections still reading what the peer sends before it closes (they hold no buffers).
    static constexpr int kMaxLingering = 512;

    explicit RemoteListener(RemoteHttpConnection::Responder responder, QObject* parent = nullptr);
    ~RemoteListener() override;

    // Requests being read or answered.
    int openConnections() const { return static_cast<int>(active_.size()); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void serveWaiting();
    std::unique_ptr<TcpConnection> takeNextWaiting();
    bool makeRoom();
    RemoteHttpConnection* oldestSilent() const;
    RemoteHttpConnection* oldestOfAPeerOverItsShare() const;
    bool waitingPeerHasRoom() const;
    void start(std::unique_ptr<TcpConnection> connection);
    void release(RemoteHttpConnection* connection);
    void linger(RemoteHttpConnection* connection);
    void finish(RemoteHttpConnection* connection);

    RemoteHttpConnection::Responder responder_;
    QList<RemoteHttpConnection*> active_; // oldest first
    QList<RemoteHttpConnection*> lingering_; // oldest first
    std::deque<std::unique_ptr<TcpConnection>> waiting_;
    QHash<QHostAddress, int> activePerPeer_;
    bool serving_ = false;
};
