#include "remote/RemoteHttpConnection.h"

#include "platform/TcpConnection.h"
#include "remote/RemoteServerManager.h"

#include <QTimer>

RemoteHttpConnection::RemoteHttpConnection(std::unique_ptr<TcpConnection> connection, Responder responder,
                                           QObject* parent)
    : QObject(parent), connection_(std::move(connection)), responder_(std::move(responder)),
      deadline_(new QTimer(this)), peer_(connection_->peerAddress()) {
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, &RemoteHttpConnection::deadlinePassed);
    connect(connection_.get(), &TcpConnection::readyRead, this, [this] {
        if (phase_ == Phase::reading) {
            readRequest();
        } else if (phase_ == Phase::lingering) {
            drain();
        } else {
            // While the answer goes out, what still comes is a body nobody reads.
            bool ended = false;
            connection_->discardAvailable(&ended);
        }
    });
    connect(connection_.get(), &TcpConnection::allWritten, this, &RemoteHttpConnection::startLingering);
    connect(connection_.get(), &TcpConnection::failed, this, &RemoteHttpConnection::close);
    deadline_->start(kFirstByteDeadlineMs);
}

void RemoteHttpConnection::start() {
    if (phase_ == Phase::reading) {
        readRequest();
    }
}

RemoteHttpConnection::~RemoteHttpConnection() = default;

QByteArray RemoteHttpConnection::badRequest() {
    return RemoteServerManager::httpResponse(
        {400, QStringLiteral("text/plain"), QByteArrayLiteral("Bad Request")});
}

void RemoteHttpConnection::readRequest() {
    bool ended = false;
    // A delivery past the cap is enough to refuse it; more is not held.
    const QByteArray bytes = connection_->readAvailable(&ended, RemoteRequest::kMaxHeaderBytes + 4);
    if (!connection_->isOpen()) {
        return; // failed, and close() has run
    }
    const bool firstBytes = !receivedAnything_ && !bytes.isEmpty();
    receivedAnything_ = receivedAnything_ || firstBytes;
    RemoteRequest::Reader::State state = reader_.append(bytes);
    if (state == RemoteRequest::Reader::State::reading && ended) {
        if (!receivedAnything_) {
            close(); // nothing was asked
            return;
        }
        state = reader_.finish();
    }
    switch (state) {
    case RemoteRequest::Reader::State::reading:
        if (firstBytes) {
            deadline_->start(kRequestDeadlineMs); // from the first byte: it has begun to ask
        }
        return;
    case RemoteRequest::Reader::State::tooLarge:
        answer(badRequest());
        return;
    case RemoteRequest::Reader::State::complete:
        answer(responder_(reader_.head()));
        return;
    }
}

bool RemoteHttpConnection::isSilent() const {
    return phase_ == Phase::reading && !receivedAnything_ && !connection_->hasPendingBytes();
}

void RemoteHttpConnection::answer(const QByteArray& bytes) {
    phase_ = Phase::writing;
    connection_->write(bytes);
    // Usually all went out at once and the linger's deadline is set; otherwise the peer is slow to read.
    if (phase_ == Phase::writing) {
        deadline_->start(kWriteDeadlineMs);
    }
}

void RemoteHttpConnection::startLingering() {
    if (phase_ != Phase::writing) {
        return;
    }
    phase_ = Phase::lingering;
    connection_->shutdownWrite();
    deadline_->start(kLingerMs);
    Q_EMIT answered();
    drain();
}

void RemoteHttpConnection::drain() {
    bool ended = false;
    connection_->discardAvailable(&ended);
    if (ended || !connection_->isOpen()) {
        close();
    }
}

void RemoteHttpConnection::deadlinePassed() {
    if (phase_ == Phase::reading && receivedAnything_) {
        answer(badRequest()); // a request that never ends
        return;
    }
    close();
}

void RemoteHttpConnection::close() {
    if (phase_ == Phase::closed) {
        return;
    }
    phase_ = Phase::closed;
    deadline_->stop();
    connection_->close();
    Q_EMIT finished();
}
