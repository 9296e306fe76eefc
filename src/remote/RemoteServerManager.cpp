/*
 * Runs the listener's life on a serial queue and answers the requests it reads. start and stop, on
 * the main thread, queue the work that creates or deletes the listener, and each outcome is posted
 * back to the main thread, where the published state changes. A request's head goes through
 * handleRequest, which serves the page, refuses, or checks the token and asks the API handler;
 * httpResponse turns each answer into bytes. The queue's order keeps an old listener's port closed
 * before a new one opens.
 */
#include "remote/RemoteServerManager.h"

#include "platform/Keychain.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "remote/NowPlayingSnapshot.h"
#include "remote/RemoteAddress.h"
#include "remote/RemoteListener.h"
#include "remote/RemoteRequest.h"
#include "shared/DispatchQueue.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/Preferences.h"

#include <QFile>
#include <QPointer>

#include <charconv>

namespace {

void appendNumber(QByteArray& bytes, qint64 number) {
    // The longest qint64, "-9223372036854775808", has 20 characters, so to_chars cannot run out of
    // room. It writes no terminating NUL, hence the explicit length below.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    bytes.append(digits, end - digits);
}

QByteArrayView reason(int statusCode) {
    switch (statusCode) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    // A code without a case keeps its own number in the status line and gets this phrase, so a new
    // status needs a case here.
    default:
        return "Internal Server Error";
    }
}

} // namespace

RemoteServerManager& RemoteServerManager::shared() {
    // Held by pointer, so no destructor runs for it at exit. The first call decides which thread
    // the object belongs to.
    static RemoteServerManager* manager =
        new RemoteServerManager({Preferences::standard(), Keychain::shared(), PlayerManager::shared(),
                                 QueueManager::shared(), NowPlayingSnapshot::shared()});
    return *manager;
}

RemoteServerManager::RemoteServerManager(Dependencies dependencies, QObject* parent)
    : QObject(parent), preferences_(dependencies.preferences),
      token_(dependencies.keychain, dependencies.preferences, dependencies.tokenAccount),
      apiHandler_({dependencies.player, dependencies.queue, dependencies.nowPlaying, nullptr}),
      queue_(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.remote"))) {}

RemoteServerManager::~RemoteServerManager() {
    // Waits for the work queued earlier, whose blocks use a plain this, and deletes the listener
    // on the thread where it was created and its sockets are watched.
    queue_->sync([this] {
        delete listener_;
        listener_ = nullptr;
    });
    queue_.reset();
}

void RemoteServerManager::start() {
    stop();
    const std::uint64_t generation = ++generation_;
    // Read here, so the block on the queue carries a plain number and does not touch the
    // preferences.
    const quint16 port = configuredPort(preferences_);
    QPointer<RemoteServerManager> self(this);
    queue_->async([this, self, generation, port] {
        auto* listener = new RemoteListener([this](const QByteArray& head) { return handleRequest(head); });
        const bool listening = listener->listen(QHostAddress::Any, port);
        if (listening) {
            listener_ = listener;
        } else {
            delete listener;
        }
        const ListenerState state = listening ? ListenerState::ready : ListenerState::failed;
        // The check of self happens on the main thread, where the manager may have been destroyed
        // before this block runs.
        DispatchQueue::main().async([self, generation, state, port] {
            if (self) {
                self->handleListenerState(generation, state, port);
            }
        });
    });
}

// Returns before the port is closed: isRunning() keeps its old value until the report reaches the
// main thread. That report carries no generation, so the notification goes out for each stop, even
// when nothing was listening.
void RemoteServerManager::stop() {
    ++generation_; // a listener still starting reports to nobody
    QPointer<RemoteServerManager> self(this);
    // Reported once the port is closed, and before anything a later start reports.
    queue_->async([this, self] {
        delete listener_; // with it its open connections
        listener_ = nullptr;
        DispatchQueue::main().async([self] {
            if (!self) {
                return;
            }
            self->setRunning(false);
            self->setServerURL(std::nullopt);
            NotificationCenter::defaultCenter().post(Notifications::remoteServerStateChanged);
        });
    });
}

void RemoteServerManager::handleListenerState(std::uint64_t generation, ListenerState state, quint16 port) {
    // From generation 0, start makes it 1 in stop() and then 2; a stop right after makes it 3. The
    // "ready" carrying 2 is then dropped and cannot show a stopped server as running.
    if (generation != generation_) {
        return;
    }
    if (state == ListenerState::ready) {
        setRunning(true);
        updateServerURL(port);
    } else {
        setRunning(false);
        setServerURL(std::nullopt);
    }
    NotificationCenter::defaultCenter().post(Notifications::remoteServerStateChanged);
}

void RemoteServerManager::updateServerURL(quint16 port) {
    // Without a local address the URL stays as it was, which after a start is empty, since the
    // stop before it has already reported. The server then runs with no URL to show.
    if (const std::optional<QString> address = RemoteAddress::localIPAddress()) {
        setServerURL(QStringLiteral("http://") + *address + QLatin1Char(':') + QString::number(port));
    }
}

void RemoteServerManager::setRunning(bool running) {
    if (isRunning_ != running) {
        // Changed before the signal, so a slot that reads isRunning() sees the new value.
        isRunning_ = running;
        Q_EMIT isRunningChanged();
    }
}

void RemoteServerManager::setServerURL(const std::optional<QString>& url) {
    if (serverURL_ != url) {
        serverURL_ = url;
        Q_EMIT serverURLChanged();
    }
}

QString RemoteServerManager::authToken() {
    return token_.current();
}

void RemoteServerManager::storeAuthToken(const QString& token) {
    token_.store(token);
    QPointer<RemoteServerManager> self(this);
    // The caller may be on any thread, so the signal goes through the main queue, after the token
    // is stored.
    DispatchQueue::main().async([self] {
        if (self) {
            Q_EMIT self->authTokenChanged();
        }
    });
}

// current() is called for its effect alone. Requests run on the same serial queue, so they wait
// while a prompt is open.
void RemoteServerManager::loadAuthToken() {
    QPointer<RemoteServerManager> self(this);
    queue_->async([this, self] {
        (void)token_.current();
        DispatchQueue::main().async([self] {
            if (self) {
                Q_EMIT self->authTokenChanged();
            }
        });
    });
}

quint16 RemoteServerManager::configuredPort(const Preferences& preferences) {
    const std::int64_t port = preferences.integerForKey(portKey);
    // The range is checked in 64 bits before narrowing: 70000 cast directly would become port
    // 4464.
    return port >= 1025 && port <= 65535 ? static_cast<quint16>(port) : kDefaultPort;
}

QByteArray RemoteServerManager::httpResponse(const RemoteAPIResponse& response) {
    // One buffer, written once: every answer goes out in a single send.
    const QByteArray contentType = response.contentType.toUtf8();
    QByteArray bytes;
    // For "200 OK" the fixed text takes 104 bytes, which leaves 16 for the length's digits. A
    // longer reason phrase may make the buffer grow, which costs only a reallocation.
    bytes.reserve(120 + contentType.size() + response.body.size());
    bytes.append("HTTP/1.1 ");
    appendNumber(bytes, response.statusCode);
    bytes.append(' ').append(reason(response.statusCode)).append("\r\nContent-Type: ").append(contentType);
    bytes.append("\r\nContent-Length: ");
    appendNumber(bytes, response.body.size());
    bytes.append("\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n");
    bytes.append(response.body);
    return bytes;
}

// The path is compared with its query still attached, so "/?x=1" gets 404. A head that is not
// UTF-8 becomes empty text, which parses as GET of "/" and gets the page. The views point into
// head and must not outlive it.
QByteArray RemoteServerManager::handleRequest(const QByteArray& head) {
    const QByteArrayView text = RemoteRequest::text(head);
    const RemoteRequest::RequestLine line = RemoteRequest::parseRequestLine(text);
    if (line.path == "/" || line.path == "/index.html") {
        return httpResponse({200, QStringLiteral("text/html"), pageHTML()});
    }
    if (!line.path.startsWith("/api/")) {
        return httpResponse({404, QStringLiteral("text/plain"), QByteArrayLiteral("Not Found")});
    }
    // Checked before the handler sees the path, so an unknown "/api/" path without the token gets
    // 401.
    if (!isAuthorized(text)) {
        return httpResponse(
            {401, QStringLiteral("application/json"), QByteArrayLiteral(R"({"error":"unauthorized"})")});
    }
    return httpResponse(
        apiHandler_.handle(RemoteRequest::toString(line.method), RemoteRequest::toString(line.path)));
}

bool RemoteServerManager::isAuthorized(QByteArrayView requestText) {
    const std::optional<QByteArray> presented = RemoteRequest::presentedToken(requestText);
    // Without the header the token is not even read. Keep the constant-time comparison: the time
    // of a plain == can depend on how many leading bytes match.
    return presented && RemoteRequest::constantTimeEquals(*presented, token_.currentUtf8());
}

const QByteArray& RemoteServerManager::pageHTML() {
    // Read once, with thread-safe initialisation, as requests may come from any thread. If the
    // resource cannot be opened, the empty page is kept for the rest of the run.
    static const QByteArray page = [] {
        QFile file(QStringLiteral(":/remote/index.html"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return page;
}
