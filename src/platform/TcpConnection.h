#pragma once

#include <QByteArrayView>
#include <QHostAddress>

// One accepted TCP connection, non-blocking. A thin layer over the socket because the server needs
// what QTcpSocket does not give: to read on after the peer has ended its sending (a half-close), to
// shut down its own sending while still reading, and no object, notifier or buffer per connection:
// the owner watches many at once (SocketPoller) and calls in when one is ready.
class TcpConnection {
public:
    TcpConnection() = default;
    // Takes the descriptor (non-blocking); closing it is ours from now on.
    TcpConnection(int descriptor, QHostAddress peer);
    ~TcpConnection();
    TcpConnection(TcpConnection&& other) noexcept;
    TcpConnection& operator=(TcpConnection&& other) noexcept;

    int descriptor() const { return descriptor_; }
    const QHostAddress& peerAddress() const { return peer_; }
    bool isOpen() const { return descriptor_ >= 0; }
    // The peer has sent its last byte.
    bool peerEnded() const { return peerEnded_; }

    // One receive into `buffer`: the byte count; 0 when nothing waits, the peer ended (peerEnded)
    // or the connection broke (then it is closed).
    qsizetype receive(char* buffer, qsizetype size);
    // Reads and drops what has arrived, without holding it.
    void discardAvailable();
    // True when bytes wait to be read (without reading them).
    bool hasPendingBytes() const;
    // As much of `bytes` as the system takes now: the count sent, 0 when it takes nothing yet, -1
    // when the connection broke (then it is closed).
    qsizetype send(QByteArrayView bytes);
    // Sends no more (the peer reads the end) while reading goes on.
    void shutdownWrite();
    void close();

private:
    int descriptor_ = -1;
    QHostAddress peer_;
    bool peerEnded_ = false;
};
