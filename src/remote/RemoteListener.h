#pragma once

#include "remote/RemoteHttpConnection.h"

#include <QTcpServer>

// The remote control's listening socket on every local address, IPv4 and IPv6, on the server's
// queue. Each accepted connection carries one request; peers outside the local network and
// connections beyond the limit are closed unanswered at once.
class RemoteListener : public QTcpServer {
    Q_OBJECT
public:
    static constexpr int kMaxConnections = 128;

    explicit RemoteListener(RemoteHttpConnection::Responder responder, QObject* parent = nullptr);

    int openConnections() const { return open_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    RemoteHttpConnection::Responder responder_;
    int open_ = 0;
};
