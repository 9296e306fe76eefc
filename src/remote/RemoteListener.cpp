#include "remote/RemoteListener.h"

#include "platform/TcpConnection.h"
#include "remote/RemoteAddress.h"

RemoteListener::RemoteListener(RemoteHttpConnection::Responder responder, QObject* parent)
    : QTcpServer(parent), responder_(std::move(responder)) {
    setListenBacklogSize(kMaxConnections);
}

void RemoteListener::incomingConnection(qintptr descriptor) {
    auto connection = std::make_unique<TcpConnection>(descriptor);
    if (open_ >= kMaxConnections || !RemoteAddress::isLocalNetworkPeer(connection->peerAddress())) {
        return; // closed as it goes
    }
    ++open_;
    auto* request = new RemoteHttpConnection(std::move(connection), responder_, this);
    connect(request, &RemoteHttpConnection::finished, this, [this, request] {
        --open_;
        request->deleteLater();
    });
}
