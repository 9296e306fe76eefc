/*
 * Serves canned HTTP replies on a loopback port from one background thread, which takes a
 * connection, reads one request, records it, answers and closes. The test's thread fills the reply
 * table and reads the recorded requests, both under mutex_, while the running flag and the byte
 * count are atomics. Replies can be set before or after start(), but the port and base URL mean
 * something only once start() has succeeded. Clients are handled one after another, so a delayed
 * or paced reply also holds up those behind it.
 */
#include "support/LocalHttpServer.h"

#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads until the headers and the announced body are in. It also stops when the client closes or
// stays silent for 5 s, and then returns whatever arrived, so the caller must check for the end of
// the headers itself.
QByteArray readRequest(int fd) {
    QByteArray data;
    char buffer[4096];
    qsizetype headerEnd = -1;
    qsizetype contentLength = 0;
    while (true) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 5000) <= 0) {
            break;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        data.append(buffer, n);
        if (headerEnd < 0) {
            headerEnd = data.indexOf("\r\n\r\n");
            if (headerEnd >= 0) {
                for (const QByteArray& line : data.left(headerEnd).split('\n')) {
                    if (line.toLower().startsWith("content-length:")) {
                        contentLength = line.mid(15).trimmed().toLongLong();
                    }
                }
            }
        }
        // The 4 is the blank line's CR LF CR LF. With headerEnd at 100 and a Content-Length of 20,
        // the request is complete at 124 bytes; without that header it is complete at 104.
        if (headerEnd >= 0 && data.size() >= headerEnd + 4 + contentLength) {
            break;
        }
    }
    return data;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

QString LocalHttpServer::Request::path() const { return QUrl(QString::fromUtf8(target)).path(); }

QString LocalHttpServer::Request::query(const QString& name) const {
    return QUrlQuery(QUrl(QString::fromUtf8(target))).queryItemValue(name, QUrl::FullyDecoded);
}

LocalHttpServer::LocalHttpServer() = default;

LocalHttpServer::~LocalHttpServer() { stop(); }

void LocalHttpServer::setResponse(const QString& method, const QString& path, const Response& response) {
    std::lock_guard lock(mutex_);
    // The key is method, space, path, as in "GET /items", and handle() builds the same from a
    // request. Setting a pair again replaces its reply.
    responses_.insert(method.toUpper() + " " + path, response);
}

void LocalHttpServer::clear() {
    // The clock and the count of body bytes are left as they are, so a test that needs a fresh
    // figure takes the difference.
    std::lock_guard lock(mutex_);
    responses_.clear();
    requests_.clear();
}

bool LocalHttpServer::start() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        return false;
    }
    int yes = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free one, so test programs can run side by side; getsockname
    // below finds out which it was.
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    socklen_t len = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Set before the thread starts, because handle() measures arrival times from it.
    started_ = std::chrono::steady_clock::now();
    running_ = true;
    thread_ = std::thread([this] { serve(); });
    return true;
}

void LocalHttpServer::stop() {
    // The exchange lets one call do the shutdown. A second stop(), or the destructor after a
    // stop() or a failed start(), returns here and does not join again.
    if (!running_.exchange(false)) {
        return;
    }
    // Joined before the socket is closed, so serve() never polls a descriptor that has been closed
    // or reused.
    thread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
}

QString LocalHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

qint64 LocalHttpServer::elapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count();
}

QList<LocalHttpServer::Request> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LocalHttpServer::serve() {
    while (running_) {
        pollfd pfd{listenFd_, POLLIN, 0};
        // The 100 ms limit is how soon an idle server notices that running_ was cleared.
        if (poll(&pfd, 1, 100) <= 0) {
            continue;
        }
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            handle(client);
            ::close(client);
        }
    }
}

void LocalHttpServer::handle(int client) {
    const QByteArray raw = readRequest(client);
    // Taken once the request has been read in full, and before any delay of the reply.
    const qint64 arrival =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count();
    const qsizetype headerEnd = raw.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return;
    }
    const QList<QByteArray> lines = raw.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines end in CR LF but were split at LF, so trimming also removes the CR. Names are
        // lower-cased to make look-ups independent of the client's spelling.
        if (colon > 0) {
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
    }
    request.body = raw.mid(headerEnd + 4);
    request.arrivalMs = arrival;

    Response response;
    bool found = false;
    {
        // The reply is copied out under the lock and sent without it, so a test can call
        // requests() or setResponse() during a slow answer. The request is recorded even if no
        // reply is found.
        std::lock_guard lock(mutex_);
        requests_.append(request);
        const QString key = QString::fromLatin1(request.method) + " " + request.path();
        found = responses_.contains(key);
        if (found) {
            response = responses_.value(key);
        }
    }
    if (!found) {
        response.status = 404;
        response.body = "{\"error\":\"not found\"}";
    }
    if (response.delayMs > 0) {
        QThread::msleep(static_cast<unsigned long>(response.delayMs));
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " " + reasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    if (response.withContentLength) {
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    for (auto it = response.headers.begin(); it != response.headers.end(); ++it) {
        out += it.key() + ": " + it.value() + "\r\n";
    }
    // One request per connection: the close also marks the body's end when Content-Length is left
    // out.
    out += "Connection: close\r\n\r\n";
    const qsizetype headerSize = out.size();
    if (response.pauseEveryMiB > 0) {
        // A small send buffer, so what counts as taken is what the client read, not what the kernel holds.
        const int size = 64 * 1024;
        setsockopt(client, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    out += response.body;
    qsizetype sent = 0;
    while (sent < out.size()) {
        qsizetype chunk = out.size() - sent;
        if (response.pauseEveryMiB > 0) {
            // When pacing, the headers go out first and alone, then at most 1 MiB at a time, with
            // the pause before each piece of the body.
            chunk = std::min<qsizetype>(chunk, sent < headerSize ? headerSize - sent : 1024 * 1024);
            if (sent >= headerSize) {
                QThread::msleep(static_cast<unsigned long>(response.pauseEveryMiB));
            }
        }
        // MSG_NOSIGNAL turns a client that hung up into an error return; otherwise SIGPIPE would
        // end the test program.
        const ssize_t n = ::send(client, out.constData() + sent, static_cast<size_t>(chunk), MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        // Counts only what lies past the headers: with 100 header bytes, a first send of 300 adds
        // 200, and a later send of 50 adds 50.
        bodyBytesTaken_ += std::max<qsizetype>(0, sent + n - std::max(sent, headerSize));
        sent += n;
    }
}
