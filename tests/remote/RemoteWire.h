#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

// A raw client for the remote server's tests: exactly these bytes go out, everything that comes
// back until the server closes is returned.
namespace remote_wire {

// A port nobody listens on now, above 1024 as the server requires.
inline quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// From `source` (another loopback address stands for another device); -1 when it fails.
inline int connectTo(quint16 port, const char* source = nullptr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (source) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &local.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// True once the server has closed (or reset) this connection; false while it holds it open.
inline bool closedByServer(int fd) {
    char byte = 0;
    const ssize_t count = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

inline void sendAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = ::send(fd, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) {
            return;
        }
        done += sent;
    }
}

// Until the server ends its sending (or 10 s pass, or the connection is reset).
inline QByteArray readToEnd(int fd) {
    QByteArray answer;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count <= 0) {
            return answer;
        }
        answer.append(buffer, count);
    }
}

struct Exchange {
    QList<QByteArray> writes;
    int gapMs = 0;
    bool halfClose = false;
};

inline QByteArray exchange(quint16 port, const Exchange& e, const char* source = nullptr) {
    const int fd = connectTo(port, source);
    if (fd < 0) {
        return "no connection";
    }
    for (qsizetype i = 0; i < e.writes.size(); ++i) {
        if (i > 0 && e.gapMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(e.gapMs));
        }
        sendAll(fd, e.writes[i]);
    }
    if (e.halfClose) {
        ::shutdown(fd, SHUT_WR);
    }
    QByteArray answer = readToEnd(fd);
    ::close(fd);
    return answer;
}

inline QByteArray exchange(quint16 port, const QByteArray& request) {
    return exchange(port, Exchange{{request}});
}

inline QByteArray get(quint16 port, const QByteArray& method, const QByteArray& target,
                      const QByteArray& token = {}) {
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.isEmpty()) {
        request += "Authorization: Bearer " + token + "\r\n";
    }
    return exchange(port, request + "\r\n");
}

inline int statusOf(const QByteArray& answer) {
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

inline QByteArray bodyOf(const QByteArray& answer) {
    const qsizetype end = answer.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}

} // namespace remote_wire
