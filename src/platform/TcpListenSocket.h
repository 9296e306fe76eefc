#pragma once

#include "platform/TcpConnection.h"

#include <QHostAddress>

#include <optional>

// A listening TCP socket, non-blocking, with local address reuse allowed; on QHostAddress::Any it
// takes IPv4 and IPv6 peers alike. The owner watches descriptor() and accepts while connections wait.
class TcpListenSocket {
public:
    TcpListenSocket() = default;
    ~TcpListenSocket();
    TcpListenSocket(const TcpListenSocket&) = delete;
    TcpListenSocket& operator=(const TcpListenSocket&) = delete;

    bool listen(const QHostAddress& address, quint16 port, int backlog);
    bool isListening() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    // The port listened on (the one the system chose for port 0).
    quint16 port() const;

    enum class AcceptError { none, nothingWaiting, outOfDescriptors };
    // The next connection of the backlog, non-blocking; nothing when none waits or the process may
    // open no more descriptors (`error` tells which).
    std::optional<TcpConnection> accept(AcceptError* error);
    void close();

private:
    int descriptor_ = -1;
};
