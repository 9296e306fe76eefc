#include "platform/TcpConnection.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

TcpConnection::TcpConnection(qintptr descriptor, QObject* parent)
    : QObject(parent), descriptor_(static_cast<int>(descriptor)) {
    const int flags = ::fcntl(descriptor_, F_GETFL);
    ::fcntl(descriptor_, F_SETFL, flags | O_NONBLOCK);
    readNotifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &TcpConnection::readyRead);
}

TcpConnection::~TcpConnection() {
    close();
}

QHostAddress TcpConnection::peerAddress() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (descriptor_ < 0 || ::getpeername(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return {};
    }
    return QHostAddress(reinterpret_cast<const sockaddr*>(&address));
}

QByteArray TcpConnection::readAvailable(bool* ended, qsizetype maxBytes) {
    QByteArray bytes;
    char buffer[16384];
    while (bytes.size() < maxBytes) {
        const qsizetype wanted = std::min<qsizetype>(sizeof buffer, maxBytes - bytes.size());
        const qsizetype count = receive(buffer, wanted);
        if (count <= 0) {
            break;
        }
        bytes.append(buffer, count);
    }
    *ended = peerEnded_;
    return bytes;
}

void TcpConnection::discardAvailable(bool* ended) {
    char buffer[16384];
    while (receive(buffer, sizeof buffer) > 0) {
    }
    *ended = peerEnded_;
}

qsizetype TcpConnection::receive(char* buffer, qsizetype size) {
    while (descriptor_ >= 0 && !peerEnded_) {
        const ssize_t count = ::recv(descriptor_, buffer, static_cast<size_t>(size), 0);
        if (count > 0) {
            return count;
        }
        if (count == 0) {
            peerEnded_ = true;
            readNotifier_->setEnabled(false); // the end stays readable and would wake us forever
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            close();
            Q_EMIT failed();
        }
        return 0;
    }
    return 0;
}

void TcpConnection::setSignallingReads(bool on) {
    if (readNotifier_ && !peerEnded_) {
        readNotifier_->setEnabled(on);
    }
}

bool TcpConnection::hasPendingBytes() const {
    char byte = 0;
    return descriptor_ >= 0 && !peerEnded_ && ::recv(descriptor_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

void TcpConnection::write(const QByteArray& bytes) {
    pending_.append(bytes);
    flush();
}

void TcpConnection::flush() {
    while (descriptor_ >= 0 && !pending_.isEmpty()) {
        const ssize_t sent = ::send(descriptor_, pending_.constData(), pending_.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            pending_.remove(0, sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Made only now: most answers go out whole at the first try.
            if (!writeNotifier_) {
                writeNotifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Write, this);
                connect(writeNotifier_, &QSocketNotifier::activated, this, &TcpConnection::flush);
            }
            writeNotifier_->setEnabled(true);
            return;
        }
        close();
        Q_EMIT failed();
        return;
    }
    if (descriptor_ >= 0) {
        if (writeNotifier_) {
            writeNotifier_->setEnabled(false);
        }
        Q_EMIT allWritten();
    }
}

void TcpConnection::shutdownWrite() {
    if (descriptor_ >= 0) {
        ::shutdown(descriptor_, SHUT_WR);
    }
}

void TcpConnection::close() {
    if (descriptor_ < 0) {
        return;
    }
    // The notifiers must be gone before the descriptor number can be reused.
    delete readNotifier_;
    delete writeNotifier_;
    readNotifier_ = nullptr;
    writeNotifier_ = nullptr;
    ::close(descriptor_);
    descriptor_ = -1;
}
