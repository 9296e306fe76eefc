/*
 * Owns one socket descriptor and maps the results of recv() and send() to a count, "nothing now"
 * or a closed connection. A descriptor of -1 means closed, and every method checks for it before
 * touching the socket. The peer's end is kept apart from that state, so sending can go on after
 * receiving is over.
 */
#include "platform/TcpConnection.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

TcpConnection::TcpConnection(int descriptor, QHostAddress peer)
    : descriptor_(descriptor), peer_(std::move(peer)) {}

TcpConnection::~TcpConnection() {
    close();
}

// Leaves -1 behind, so the destructor of the moved-from object does not close the descriptor that
// now belongs here.
TcpConnection::TcpConnection(TcpConnection&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), peer_(std::move(other.peer_)),
      peerEnded_(other.peerEnded_) {}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
    if (this != &other) {
        close();
        descriptor_ = std::exchange(other.descriptor_, -1);
        peer_ = std::move(other.peer_);
        peerEnded_ = other.peerEnded_;
    }
    return *this;
}

// `size` must be above 0: recv() with no room returns 0, which would be taken for the peer's end.
qsizetype TcpConnection::receive(char* buffer, qsizetype size) {
    while (descriptor_ >= 0 && !peerEnded_) {
        const ssize_t count = ::recv(descriptor_, buffer, static_cast<size_t>(size), 0);
        if (count > 0) {
            return count;
        }
        if (count == 0) {
            peerEnded_ = true;
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            // Any error other than an interruption or an empty queue is final for the connection.
            close();
        }
        return 0;
    }
    return 0;
}

void TcpConnection::discardAvailable() {
    char buffer[16384];
    while (receive(buffer, sizeof buffer) > 0) {
    }
}

bool TcpConnection::hasPendingBytes() const {
    char byte = 0;
    // Being const, this leaves the state alone: an error or the peer's end just gives false, and
    // the next receive() acts on it.
    return descriptor_ >= 0 && !peerEnded_ && ::recv(descriptor_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

qsizetype TcpConnection::send(QByteArrayView bytes) {
    while (descriptor_ >= 0) {
        // MSG_NOSIGNAL turns a write to a broken connection into an error; without it SIGPIPE
        // would by default end the process.
        const ssize_t sent =
            ::send(descriptor_, bytes.data(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
        if (sent >= 0) {
            return sent;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        close();
        break;
    }
    return -1;
}

void TcpConnection::shutdownWrite() {
    if (descriptor_ >= 0) {
        ::shutdown(descriptor_, SHUT_WR);
    }
}

void TcpConnection::close() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        // Makes a repeated close() harmless; the number may by then belong to another file of the
        // process.
        descriptor_ = -1;
    }
}
