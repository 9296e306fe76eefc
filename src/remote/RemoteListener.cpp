#include "remote/RemoteListener.h"

#include "remote/RemoteAddress.h"

#include <algorithm>
#include <chrono>

namespace {

// Connections taken from the backlog in one wake-up, so that those already open get their turn.
constexpr int kAcceptBatch = 64;
constexpr int kTickMs = 100;

qint64 nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The entry holding `connection`, taken out of `list`; nothing when it is not there.
std::unique_ptr<RemoteHttpConnection> takeFrom(std::vector<std::unique_ptr<RemoteHttpConnection>>& list,
                                               const RemoteHttpConnection* connection) {
    const auto found =
        std::find_if(list.begin(), list.end(), [connection](const auto& c) { return c.get() == connection; });
    if (found == list.end()) {
        return nullptr;
    }
    std::unique_ptr<RemoteHttpConnection> taken = std::move(*found);
    list.erase(found);
    return taken;
}

// One fewer of the peer's connections in `counts`.
void forget(QHash<QHostAddress, int>& counts, const QHostAddress& peer) {
    const auto found = counts.find(peer);
    if (found != counts.end() && --found.value() <= 0) {
        counts.erase(found);
    }
}

} // namespace

RemoteListener::RemoteListener(RemoteHttpConnection::Responder responder, QObject* parent)
    : QObject(parent), responder_(std::move(responder)),
      poller_([this](std::span<const SocketPoller::Event> events) { handleEvents(events); }) {
    ticker_.setInterval(kTickMs);
    connect(&ticker_, &QTimer::timeout, this, &RemoteListener::tick);
}

RemoteListener::~RemoteListener() = default;

bool RemoteListener::listen(const QHostAddress& address, quint16 port) {
    // A burst beyond the places queues in the backlog rather than being turned away.
    if (!poller_.isValid() || !socket_.listen(address, port, kMaxWaiting)) {
        return false;
    }
    accepting_ = poller_.add(socket_.descriptor(), SocketPoller::readable, &socket_);
    return accepting_;
}

void RemoteListener::handleEvents(std::span<const SocketPoller::Event> events) {
    const qint64 now = nowMs();
    for (const SocketPoller::Event& event : events) {
        if (event.tag == &socket_) {
            acceptWaiting(now);
            continue;
        }
        auto* connection = static_cast<RemoteHttpConnection*>(event.tag);
        connection->handle(event, now);
        settle(connection);
    }
    finishBatch(now);
}

void RemoteListener::finishBatch(qint64 now) {
    serveWaiting(now);
    closed_.clear();
    if (!ticker_.isActive() && (!active_.empty() || !lingering_.empty() || outOfDescriptors_)) {
        ticker_.start();
    }
}

void RemoteListener::acceptWaiting(qint64 now) {
    for (int i = 0; i < kAcceptBatch && accepting_; ++i) {
        TcpListenSocket::AcceptError error = TcpListenSocket::AcceptError::none;
        std::optional<TcpConnection> connection = socket_.accept(&error);
        if (!connection) {
            if (error == TcpListenSocket::AcceptError::outOfDescriptors) {
                // Tried again at the next tick rather than at once, over and over.
                outOfDescriptors_ = true;
                setAccepting(false);
            }
            return;
        }
        const QHostAddress& peer = connection->peerAddress();
        if (!RemoteAddress::isLocalNetworkPeer(peer)) {
            continue; // closed as it goes
        }
        if (heldPerPeer_.value(peer) >= kMaxHeldPerPeer) {
            giveUpOneOf(peer); // the new one takes its turn: the queue never stops for one peer
        }
        ++heldPerPeer_[peer];
        waiting_.push_back(std::move(*connection));
        serveWaiting(now);
    }
}

void RemoteListener::serveWaiting(qint64 now) {
    while (!waiting_.empty() && (static_cast<int>(active_.size()) < kMaxConnections || makeRoom())) {
        start(takeNextWaiting(), now);
    }
    // While some wait, new ones stay in the system's backlog.
    setAccepting(waiting_.size() < kMaxWaiting && waiting_.empty() && !outOfDescriptors_);
}

TcpConnection RemoteListener::takeNextWaiting() {
    // The first from a peer with room goes ahead of a peer that already holds its share.
    auto next = std::find_if(waiting_.begin(), waiting_.end(), [this](const TcpConnection& connection) {
        return activePerPeer_.value(connection.peerAddress()) < kMaxPerPeer;
    });
    if (next == waiting_.end()) {
        next = waiting_.begin();
    }
    TcpConnection connection = std::move(*next);
    waiting_.erase(next);
    return connection;
}

bool RemoteListener::makeRoom() {
    RemoteHttpConnection* victim = oldestSilent();
    if (!victim && waitingPeerHasRoom()) {
        victim = oldestOfAPeerOverItsShare();
    }
    if (!victim) {
        return false;
    }
    victim->abandon();
    settle(victim); // its place is free
    return true;
}

// The peer's longest-idle connection still being read (silent ones first) is closed; when it has
// none, its longest-waiting one.
void RemoteListener::giveUpOneOf(const QHostAddress& peer) {
    RemoteHttpConnection* victim = longestIdleOf(peer, true);
    if (!victim) {
        victim = longestIdleOf(peer, false);
    }
    if (victim) {
        victim->abandon();
        settle(victim);
        return;
    }
    const auto waiting = std::find_if(waiting_.begin(), waiting_.end(),
                                      [&](const TcpConnection& c) { return c.peerAddress() == peer; });
    if (waiting != waiting_.end()) {
        waiting_.erase(waiting); // closed as it goes
        forget(heldPerPeer_, peer);
    }
}

RemoteHttpConnection* RemoteListener::longestIdleOf(const QHostAddress& peer, bool silentOnly) const {
    RemoteHttpConnection* found = nullptr;
    for (const Owned& c : active_) {
        const bool candidate =
            c->isReading() && (!found || c->lastHeard() < found->lastHeard()) && c->peerAddress() == peer;
        if (candidate && (!silentOnly || c->isSilent())) {
            found = c.get();
        }
    }
    return found;
}

RemoteHttpConnection* RemoteListener::oldestSilent() const {
    // One of a peer beyond its share first: another device's spare connection (a browser keeps one)
    // outlives a flood.
    const auto overShare = std::find_if(active_.begin(), active_.end(), [this](const Owned& c) {
        return c->isReading() && activePerPeer_.value(c->peerAddress()) > kMaxPerPeer && c->isSilent();
    });
    if (overShare != active_.end()) {
        return overShare->get();
    }
    const auto found =
        std::find_if(active_.begin(), active_.end(), [](const Owned& c) { return c->isSilent(); });
    return found == active_.end() ? nullptr : found->get();
}

RemoteHttpConnection* RemoteListener::oldestOfAPeerOverItsShare() const {
    const auto found = std::find_if(active_.begin(), active_.end(), [this](const Owned& c) {
        return c->isReading() && activePerPeer_.value(c->peerAddress()) > kMaxPerPeer;
    });
    return found == active_.end() ? nullptr : found->get();
}

bool RemoteListener::waitingPeerHasRoom() const {
    return std::any_of(waiting_.begin(), waiting_.end(), [this](const TcpConnection& connection) {
        return activePerPeer_.value(connection.peerAddress()) < kMaxPerPeer;
    });
}

void RemoteListener::start(TcpConnection connection, qint64 now) {
    ++activePerPeer_[connection.peerAddress()];
    active_.push_back(
        std::make_unique<RemoteHttpConnection>(std::move(connection), responder_, poller_, now));
    RemoteHttpConnection* request = active_.back().get();
    request->start(now); // what came with the connection is often the whole request
    settle(request);
}

// Moves a connection to the list of its phase: a place is held while reading or writing.
void RemoteListener::settle(RemoteHttpConnection* connection) {
    const RemoteHttpConnection::Phase phase = connection->phase();
    if (phase == RemoteHttpConnection::Phase::reading || phase == RemoteHttpConnection::Phase::writing) {
        return;
    }
    Owned owned = takeFrom(active_, connection);
    if (owned) {
        release(owned->peerAddress());
    }
    if (phase == RemoteHttpConnection::Phase::lingering) {
        if (owned) {
            lingering_.push_back(std::move(owned));
            if (static_cast<int>(lingering_.size()) > kMaxLingering) {
                lingering_.front()->abandon();
                closed_.push_back(std::move(lingering_.front()));
                lingering_.erase(lingering_.begin());
            }
        }
        return;
    }
    if (!owned) {
        owned = takeFrom(lingering_, connection);
    }
    if (owned) {
        closed_.push_back(std::move(owned));
    }
}

void RemoteListener::release(const QHostAddress& peer) {
    forget(activePerPeer_, peer);
    forget(heldPerPeer_, peer);
}

void RemoteListener::tick() {
    const qint64 now = nowMs();
    if (outOfDescriptors_) {
        outOfDescriptors_ = false;
        setAccepting(waiting_.empty());
    }
    std::vector<RemoteHttpConnection*> held;
    held.reserve(active_.size() + lingering_.size());
    for (const Owned& c : active_) {
        held.push_back(c.get());
    }
    for (const Owned& c : lingering_) {
        held.push_back(c.get());
    }
    for (RemoteHttpConnection* connection : held) {
        connection->checkDeadline(now);
        settle(connection);
    }
    if (active_.empty() && lingering_.empty() && !outOfDescriptors_) {
        ticker_.stop();
    }
    finishBatch(now);
}

void RemoteListener::setAccepting(bool on) {
    if (on != accepting_ && socket_.isListening()) {
        accepting_ = on;
        poller_.change(socket_.descriptor(), on ? SocketPoller::readable : SocketPoller::none, &socket_);
    }
}
