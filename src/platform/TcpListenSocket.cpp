/*
 * Opens a listening socket for a QHostAddress and hands out its connections as TcpConnection
 * objects. listen() has socketAddress() build the kernel's form of the address and openBound()
 * create, bind and start the socket, with one more try on IPv4 when the system lacks IPv6.
 * Afterwards port() and accept() work on the stored descriptor, where -1 means not listening.
 */
#include "platform/TcpListenSocket.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The socket address for `address`; `dualStack` when it stands for every IPv4 and IPv6 address.
socklen_t socketAddress(const QHostAddress& address, quint16 port, sockaddr_storage* storage,
                        bool* dualStack) {
    *storage = {};
    *dualStack = address == QHostAddress::Any;
    bool isIPv4 = false;
    // toIPv4Address() also succeeds for an IPv4-mapped IPv6 address, which is then bound as plain
    // IPv4. The wildcard for both families is tested first below, so it goes on to the IPv6
    // branch.
    const quint32 v4 = address == QHostAddress::AnyIPv4 ? INADDR_ANY : address.toIPv4Address(&isIPv4);
    if (!*dualStack && (isIPv4 || address == QHostAddress::AnyIPv4)) {
        auto* in = reinterpret_cast<sockaddr_in*>(storage);
        in->sin_family = AF_INET;
        // The kernel wants network byte order: port 8080 is 0x1F90 and is stored as the bytes 1F
        // 90.
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(v4);
        return sizeof(sockaddr_in);
    }
    auto* in6 = reinterpret_cast<sockaddr_in6*>(storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    // For the two wildcards the address stays all zero, as cleared above, which is the IPv6 "any"
    // address; only the IPV6_V6ONLY option set in openBound() tells them apart.
    if (!*dualStack && address != QHostAddress::AnyIPv6) {
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        in6->sin6_scope_id = address.scopeId().toUInt();
    }
    return sizeof(sockaddr_in6);
}

int openBound(const sockaddr_storage& storage, socklen_t length, bool dualStack, int backlog) {
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // Both options have to be set before bind(). Address reuse lets a restarted program take its
    // port again while old connections still linger in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (storage.ss_family == AF_INET6) {
        // Set either way, because the default is a system setting: 0 admits IPv4 peers too, 1
        // keeps the socket to IPv6.
        const int v6Only = dualStack ? 0 : 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only);
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TcpListenSocket::~TcpListenSocket() {
    close();
}

bool TcpListenSocket::listen(const QHostAddress& address, quint16 port, int backlog) {
    // The former socket goes first, so listening again on the same port does not collide with it;
    // if the new attempt fails, nothing is listening.
    close();
    sockaddr_storage storage{};
    bool dualStack = false;
    const socklen_t length = socketAddress(address, port, &storage, &dualStack);
    descriptor_ = openBound(storage, length, dualStack, backlog);
    // Only a missing address family leads to the second try. A port already in use, for instance,
    // is reported as a failure at once.
    if (descriptor_ < 0 && dualStack && errno == EAFNOSUPPORT) {
        // A system without IPv6: every IPv4 address then.
        const socklen_t v4Length = socketAddress(QHostAddress::AnyIPv4, port, &storage, &dualStack);
        descriptor_ = openBound(storage, v4Length, false, backlog);
    }
    return descriptor_ >= 0;
}

quint16 TcpListenSocket::port() const {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (descriptor_ < 0 || ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        return 0;
    }
    // The port is read through the structure of the family actually bound, which after the
    // fallback in listen() is IPv4 even for a wildcard request.
    const quint16 port = storage.ss_family == AF_INET6
                             ? reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port
                             : reinterpret_cast<const sockaddr_in*>(&storage)->sin_port;
    return ntohs(port);
}

// `error` must not be null: it is written on every path. A socket that is not listening skips the
// loop and reports nothingWaiting.
std::optional<TcpConnection> TcpListenSocket::accept(AcceptError* error) {
    // Linux passes on a network error of the new connection as accept's: that one is gone, the next
    // may wait. Bounded, so that a socket in a lasting error cannot hold the thread.
    for (int attempt = 0; descriptor_ >= 0 && attempt < 16; ++attempt) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd =
            ::accept4(descriptor_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            *error = AcceptError::none;
            // On a socket serving both families the kernel gives an IPv4 peer's address in its
            // IPv4-mapped IPv6 form.
            return TcpConnection(fd, QHostAddress(reinterpret_cast<const sockaddr*>(&peer)));
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        }
        // Told apart from an empty queue because the connection stays in the backlog and the
        // socket stays readable: an owner that simply waited for readiness would be woken again at
        // once. A lack of kernel memory is reported the same way.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            *error = AcceptError::outOfDescriptors;
            return std::nullopt;
        }
    }
    *error = AcceptError::nothingWaiting;
    return std::nullopt;
}

void TcpListenSocket::close() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}
