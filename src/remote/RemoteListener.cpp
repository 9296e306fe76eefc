#include "remote/RemoteListener.h"

#include "platform/TcpConnection.h"
#include "remote/RemoteAddress.h"

#include <algorithm>

RemoteListener::RemoteListener(RemoteHttpConnection::Responder responder, QObject* parent)
    : QTcpServer(parent), responder_(std::move(responder)) {
    // A burst beyond the places queues here rather than being turned away.
    setListenBacklogSize(kMaxWaiting);
}

RemoteListener::~RemoteListener() {
    // The connections are children and go with the listener; none may report back meanwhile.
    for (RemoteHttpConnection* connection : active_ + lingering_) {
        disconnect(connection, nullptr, this, nullptr);
    }
}

void RemoteListener::incomingConnection(qintptr descriptor) {
    auto connection = std::make_unique<TcpConnection>(descriptor);
    if (!RemoteAddress::isLocalNetworkPeer(connection->peerAddress())) {
        return; // closed as it goes
    }
    if (waiting_.size() >= kMaxWaiting) {
        return; // the accept loop of one wake-up outran every place: this one is turned away
    }
    connection->setSignallingReads(false); // its bytes wait in the system until it has a place
    waiting_.push_back(std::move(connection));
    serveWaiting();
}

void RemoteListener::serveWaiting() {
    if (serving_) {
        return; // a connection given up while making room lands here
    }
    serving_ = true;
    while (!waiting_.empty() && (active_.size() < kMaxConnections || makeRoom())) {
        start(takeNextWaiting());
    }
    // While some wait, new ones stay in the system's backlog.
    if (waiting_.empty()) {
        resumeAccepting();
    } else {
        pauseAccepting();
    }
    serving_ = false;
}

std::unique_ptr<TcpConnection> RemoteListener::takeNextWaiting() {
    // The first from a peer with room goes ahead of a peer that already holds its share.
    auto next = std::find_if(waiting_.begin(), waiting_.end(), [this](const auto& connection) {
        return activePerPeer_.value(connection->peerAddress()) < kMaxPerPeer;
    });
    if (next == waiting_.end()) {
        next = waiting_.begin();
    }
    std::unique_ptr<TcpConnection> connection = std::move(*next);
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
    victim->abandon(); // finished, and its place is free
    return true;
}

RemoteHttpConnection* RemoteListener::oldestSilent() const {
    const auto found = std::find_if(active_.begin(), active_.end(),
                                    [](const RemoteHttpConnection* connection) { return connection->isSilent(); });
    return found == active_.end() ? nullptr : *found;
}

RemoteHttpConnection* RemoteListener::oldestOfAPeerOverItsShare() const {
    const auto found = std::find_if(active_.begin(), active_.end(), [this](const RemoteHttpConnection* connection) {
        return connection->isReading() && activePerPeer_.value(connection->peerAddress()) > kMaxPerPeer;
    });
    return found == active_.end() ? nullptr : *found;
}

bool RemoteListener::waitingPeerHasRoom() const {
    return std::any_of(waiting_.begin(), waiting_.end(), [this](const auto& connection) {
        return activePerPeer_.value(connection->peerAddress()) < kMaxPerPeer;
    });
}

void RemoteListener::start(std::unique_ptr<TcpConnection> connection) {
    connection->setSignallingReads(true);
    auto* request = new RemoteHttpConnection(std::move(connection), responder_, this);
    active_.append(request);
    ++activePerPeer_[request->peerAddress()];
    connect(request, &RemoteHttpConnection::answered, this, [this, request] { linger(request); });
    connect(request, &RemoteHttpConnection::finished, this, [this, request] { finish(request); });
    // Later, not inside the accept loop: answering there would keep the loop from ever ending, and
    // with it every other connection's reading, lingering and clean-up.
    QMetaObject::invokeMethod(request, &RemoteHttpConnection::start, Qt::QueuedConnection);
}

void RemoteListener::release(RemoteHttpConnection* connection) {
    if (!active_.removeOne(connection)) {
        return;
    }
    const QHostAddress peer = connection->peerAddress();
    if (--activePerPeer_[peer] <= 0) {
        activePerPeer_.remove(peer);
    }
}

void RemoteListener::linger(RemoteHttpConnection* connection) {
    release(connection);
    lingering_.append(connection);
    if (lingering_.size() > kMaxLingering) {
        lingering_.first()->abandon();
    }
    serveWaiting();
}

void RemoteListener::finish(RemoteHttpConnection* connection) {
    release(connection);
    lingering_.removeOne(connection);
    connection->deleteLater();
    serveWaiting();
}
