/*
 * Decides whether this process becomes the running program or hands its files to one that already
 * runs. claim() tries to connect to the user's socket: if that works, forward() sends one encoded
 * message and waits for the acknowledgement, otherwise listen() opens the socket here. In the
 * listening process acceptConnection() gathers each client's bytes until decodeMessage() finds the
 * end, answers, and emits filesReceived. Accepting and reading run from the event loop, so a later
 * launch gets no answer until that loop turns. A lock file beside the socket covers the step from
 * connecting to listening.
 */
#include "platform/SingleInstanceGuard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray kHeader = QByteArrayLiteral("velmora-open/1");
const QByteArray kAcknowledgement = QByteArrayLiteral("ok\n");
// "token <value>": an older program reads it as no file URL and passes it over.
const QByteArray kTokenPrefix = QByteArrayLiteral("token ");
constexpr qsizetype kTokenLimit = 1024;
// A launch's arguments are bounded by the kernel (a few MiB); anything longer is not one of ours.
constexpr qsizetype kMessageLimit = 16 * 1024 * 1024;
constexpr int kConnectTimeoutMs = 2000;
constexpr int kClientTimeoutMs = 10000;

// Asks the kernel, not the client, who is at the other end: SO_PEERCRED gives the user id recorded
// when the peer connected. A closed socket (descriptor -1) or a failed query counts as another
// user.
bool peerIsThisUser(const QLocalSocket& socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const int fd = static_cast<int>(socket.socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::geteuid();
}

bool isAbsoluteFileUrl(const QUrl& url) {
    return url.isValid() && url.isLocalFile() && QDir::isAbsolutePath(url.toLocalFile());
}

// Tokens are opaque printable text of the desktop; anything else could break the line format.
bool isUsableToken(const QByteArray& token) {
    // The range holds whether char is signed or not: byte 0xC3 is -61 or 195, and both fall
    // outside 33 to 126. A space or line break fails too, so a token stays on its one line.
    return !token.isEmpty() && token.size() <= kTokenLimit &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 127; });
}

} // namespace

QString SingleInstanceGuard::defaultSocketPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    // The user id keeps the names of several users apart when the folder is the shared temporary
    // one.
    return folder + QStringLiteral("/velmora-%1.socket").arg(::geteuid());
}

SingleInstanceGuard::SingleInstanceGuard(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {}

// A second call, such as the destructor's after an explicit release(), finds server_ null and does
// nothing.
void SingleInstanceGuard::release() {
    if (server_) {
        server_->close(); // removes the socket file
        server_.reset();
    }
}

SingleInstanceGuard::~SingleInstanceGuard() {
    release();
}

bool SingleInstanceGuard::isListening() const {
    return server_ && server_->isListening();
}

SingleInstanceGuard::Outcome SingleInstanceGuard::claim(const QList<QUrl>& files, int timeoutMs,
                                                        const QString& activationToken) {
    // The lock file and the socket both live in this folder, so it has to exist before either is
    // created.
    QDir().mkpath(QFileInfo(socketPath_).absolutePath());
    // Two launches at the same moment must not both find no program and both listen; the lock
    // orders them. A lock left by a crashed process is stale by its dead owner, not by its age.
    QLockFile lock(socketPath_ + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    const bool locked = lock.tryLock(timeoutMs);

    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    // The lock is still held here and is let go by its destructor on return. With the lock taken,
    // a failed connection means that no other launch is between its own connect and listen.
    if (socket.waitForConnected(kConnectTimeoutMs)) {
        return forward(socket, encodeMessage(files, activationToken), timeoutMs);
    }
    // Nobody answers: a missing socket, or one left behind by a crash, which listen() replaces.
    if (!listen()) {
        // Failing to listen does not stop the program: the outcome is still primary, and
        // isListening() tells the two cases apart. server_ is kept after the failure so that its
        // error text can be read here.
        qWarning("Velmora: cannot listen on %s: %s", qPrintable(socketPath_),
                 qPrintable(server_ ? server_->errorString() : QString()));
    }
    if (locked) {
        lock.unlock();
    }
    return Outcome::primary;
}

SingleInstanceGuard::Outcome SingleInstanceGuard::forward(QLocalSocket& socket, const QByteArray& message,
                                                          int timeoutMs) {
    socket.write(message);
    QElapsedTimer timer;
    timer.start();
    QByteArray answer;
    // Waits in slices of 100 ms so that the deadline and the connection state are looked at again
    // between them. The message is written out completely before an answer is awaited, and the
    // answer may come in pieces, so it is gathered until it starts with the whole acknowledgement.
    while (timer.elapsed() < timeoutMs && socket.state() == QLocalSocket::ConnectedState) {
        if (socket.bytesToWrite() > 0) {
            socket.waitForBytesWritten(100);
            continue;
        }
        if (socket.waitForReadyRead(100)) {
            answer += socket.readAll();
            if (answer.startsWith(kAcknowledgement)) {
                return Outcome::forwarded;
            }
        }
    }
    // The other side disconnects right after answering, which can end the loop with the answer
    // still in the buffer; this last read picks it up.
    answer += socket.readAll();
    return answer.startsWith(kAcknowledgement) ? Outcome::forwarded : Outcome::noAnswer;
}

bool SingleInstanceGuard::listen() {
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left on disk would make listen() fail with the address in use. Removing it
    // relies on claim() having found that nobody answers there.
    QLocalServer::removeServer(socketPath_);
    if (!server_->listen(socketPath_)) {
        return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstanceGuard::acceptConnection);
    return true;
}

void SingleInstanceGuard::acceptConnection() {
    // One newConnection signal may stand for several waiting clients, so the queue is emptied each
    // time.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            continue;
        }
        // A client that never finishes its message is dropped rather than held forever.
        QTimer::singleShot(kClientTimeoutMs, socket, [socket] { socket->abort(); });
        struct Reading {
            QByteArray data;
            bool done = false;
        };
        // Shared with the readyRead handler, which keeps the bytes between its calls; it is freed
        // when the socket goes and the connection with it.
        auto reading = std::make_shared<Reading>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, reading] {
            if (reading->done) {
                return;
            }
            reading->data += socket->readAll();
            bool malformed = false;
            const std::optional<Message> message = decodeMessage(reading->data, &malformed);
            if (malformed) {
                socket->abort();
                return;
            }
            if (!message) {
                return;
            }
            // Set before the answer and the signal, so bytes arriving later cannot report the same
            // launch twice. disconnectFromServer() lets the buffered answer go out before it
            // closes, and deleteLater keeps the socket alive until this handler has returned.
            reading->done = true;
            socket->write(kAcknowledgement);
            socket->disconnectFromServer();
            Q_EMIT filesReceived(message->files, message->activationToken);
        });
    }
}

QByteArray SingleInstanceGuard::encodeMessage(const QList<QUrl>& files, const QString& activationToken) {
    QByteArray message = kHeader + '\n';
    if (const QByteArray token = activationToken.toUtf8(); isUsableToken(token)) {
        message += kTokenPrefix + token + '\n';
    }
    for (const QUrl& url : files) {
        message += url.toEncoded() + '\n';
    }
    return message + '\n';
}

std::optional<SingleInstanceGuard::Message> SingleInstanceGuard::decodeMessage(const QByteArray& data,
                                                                               bool* malformed) {
    const auto fail = [malformed]() -> std::optional<Message> {
        if (malformed) {
            *malformed = true;
        }
        return std::nullopt;
    };
    // Judges the header as early as it can: "velm" is a beginning of it, so more bytes are
    // awaited, while "GET" can no longer become it and fails at once. After a line break the first
    // line must match exactly.
    const qsizetype headerEnd = data.indexOf('\n');
    if ((headerEnd < 0 && !kHeader.startsWith(data)) || (headerEnd >= 0 && data.left(headerEnd) != kHeader) ||
        data.size() > kMessageLimit) {
        return fail();
    }
    // Encoded URLs are never empty and hold no line break, so the first empty line ends the message.
    const qsizetype end = data.indexOf(QByteArrayLiteral("\n\n"));
    if (end < 0) {
        return std::nullopt;
    }
    Message message;
    const QList<QByteArray> lines = data.left(end).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].startsWith(kTokenPrefix)) {
            const QByteArray token = lines[i].mid(kTokenPrefix.size());
            message.activationToken = isUsableToken(token) ? QString::fromLatin1(token) : QString();
            continue;
        }
        const QUrl url = QUrl::fromEncoded(lines[i], QUrl::StrictMode);
        if (isAbsoluteFileUrl(url)) {
            message.files.append(url);
        }
    }
    return message;
}
