#pragma once

#include "platform/SocketPoller.h"
#include "platform/TcpListenSocket.h"
#include "remote/RemoteHttpConnection.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>
#include <vector>

// The remote control's listening socket on every local address, IPv4 and IPv6, on the server's
// queue. Each accepted connection carries one request; peers outside the local network are closed
// unanswered at once. At most kMaxConnections requests are read or answered at a time (that bounds
// the memory); the rest wait, accepted or in the system's backlog, for a place. When every place is
// taken, a connection that has said nothing gives its place up, and so does the oldest unanswered
// one of a peer holding more than kMaxPerPeer when another peer waits. A peer holding
// kMaxHeldPerPeer accepted connections gives up its longest-idle unanswered one for each new one,
// so that its own connections never fill the queue and stop the listener from taking others': one
// client cannot keep the others from being answered. All sockets are watched through one poller,
// so a wake-up of the queue serves every connection that is ready.
class RemoteListener : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxConnections = 128;
    // A peer's share of the places while another peer waits for one.
    static constexpr int kMaxPerPeer = 8;
    // Accepted connections of one peer, read or waiting. As many as there are places: a load tool
    // or a house behind one address may use them all while nobody else asks.
    static constexpr int kMaxHeldPerPeer = kMaxConnections;
    // Accepted connections waiting for a place; more are left in the backlog.
    static constexpr int kMaxWaiting = 512;
    // Answered connections still reading what the peer sends before it closes (they hold no buffers).
    static constexpr int kMaxLingering = 512;

    explicit RemoteListener(RemoteHttpConnection::Responder responder, QObject* parent = nullptr);
    ~RemoteListener() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 serverPort() const { return socket_.port(); }
    // Requests being read or answered.
    int openConnections() const { return static_cast<int>(active_.size()); }

private:
    using Owned = std::unique_ptr<RemoteHttpConnection>;

    void handleEvents(std::span<const SocketPoller::Event> events);
    void acceptWaiting(qint64 now);
    void serveWaiting(qint64 now);
    TcpConnection takeNextWaiting();
    bool makeRoom();
    void giveUpOneOf(const QHostAddress& peer);
    RemoteHttpConnection* longestIdleOf(const QHostAddress& peer, bool silentOnly) const;
    RemoteHttpConnection* oldestSilent() const;
    RemoteHttpConnection* oldestOfAPeerOverItsShare() const;
    bool waitingPeerHasRoom() const;
    void start(TcpConnection connection, qint64 now);
    void settle(RemoteHttpConnection* connection);
    void release(const QHostAddress& peer);
    void tick();
    void setAccepting(bool on);
    void finishBatch(qint64 now);

    RemoteHttpConnection::Responder responder_;
    SocketPoller poller_;
    TcpListenSocket socket_;
    QTimer ticker_;                // deadlines, while any connection is held
    std::vector<Owned> active_;    // oldest first
    std::vector<Owned> lingering_; // oldest first
    std::vector<Owned> closed_;    // freed once no event of the batch can name them
    std::deque<TcpConnection> waiting_;
    QHash<QHostAddress, int> activePerPeer_;
    QHash<QHostAddress, int> heldPerPeer_; // active and waiting
    bool accepting_ = true;
    bool outOfDescriptors_ = false;
};
