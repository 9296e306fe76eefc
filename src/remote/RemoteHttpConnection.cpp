#include "remote/RemoteHttpConnection.h"

#include "remote/RemoteServerManager.h"

#include <algorithm>

RemoteHttpConnection::RemoteHttpConnection(TcpConnection connection, const Responder& responder,
                                           SocketPoller& poller, qint64 now)
    : connection_(std::move(connection)), responder_(responder), poller_(poller),
      deadline_(now + kFirstByteDeadlineMs), lastHeard_(now) {}

void RemoteHttpConnection::start(qint64 now) {
    readRequest(now);
}

QByteArray RemoteHttpConnection::badRequest() {
    return RemoteServerManager::httpResponse(
        {400, QStringLiteral("text/plain"), QByteArrayLiteral("Bad Request")});
}

void RemoteHttpConnection::handle(const SocketPoller::Event& event, qint64 now) {
    switch (phase_) {
    case Phase::reading:
        readRequest(now);
        return;
    case Phase::writing:
        if (event.readable) {
            // While the answer goes out, what still comes is a body nobody reads.
            connection_.discardAvailable();
            if (!connection_.isOpen()) {
                close();
                return;
            }
            if (connection_.peerEnded()) {
                watch(SocketPoller::writable); // the end stays readable and would wake us forever
            }
        }
        if (event.writable) {
            flush(now);
        }
        return;
    case Phase::lingering:
        drain();
        return;
    case Phase::closed:
        return;
    }
}

void RemoteHttpConnection::readRequest(qint64 now) {
    using State = RemoteRequest::Reader::State;
    char buffer[16384];
    // A delivery past the cap is enough to refuse it; more is not held.
    qsizetype budget = RemoteRequest::kMaxHeaderBytes + 4;
    const bool hadAnything = receivedAnything_;
    State state = reader_.state();
    while (state == State::reading && budget > 0) {
        const qsizetype count = connection_.receive(buffer, std::min<qsizetype>(sizeof buffer, budget));
        if (count <= 0) {
            break;
        }
        budget -= count;
        receivedAnything_ = true;
        lastHeard_ = now;
        state = reader_.append(QByteArrayView(buffer, count));
    }
    if (!connection_.isOpen()) {
        close(); // it broke
        return;
    }
    if (state == State::reading && connection_.peerEnded()) {
        if (!receivedAnything_) {
            close(); // nothing was asked
            return;
        }
        state = reader_.finish();
    }
    switch (state) {
    case State::reading:
        if (receivedAnything_ && !hadAnything) {
            deadline_ = now + kRequestDeadlineMs; // from the first byte: it has begun to ask
        }
        watch(SocketPoller::readable);
        return;
    case State::tooLarge:
        answer(badRequest(), true, now);
        return;
    case State::complete:
        // Usually the head came alone and nothing follows it: the connection may close at once.
        const bool more = reader_.hadBytesAfterHead() || RemoteRequest::announcesBody(reader_.head());
        answer(responder_(reader_.head()), more, now);
        return;
    }
}

bool RemoteHttpConnection::isSilent() const {
    return phase_ == Phase::reading && !receivedAnything_ && !connection_.hasPendingBytes();
}

void RemoteHttpConnection::answer(const QByteArray& bytes, bool peerMaySendMore, qint64 now) {
    phase_ = Phase::writing;
    peerMaySendMore_ = peerMaySendMore && !connection_.peerEnded();
    pending_ = bytes;
    sent_ = 0;
    flush(now);
    // Usually it all went out at once; otherwise the peer is slow to read.
    if (phase_ == Phase::writing) {
        deadline_ = now + kWriteDeadlineMs;
    }
}

void RemoteHttpConnection::flush(qint64 now) {
    while (sent_ < pending_.size()) {
        const qsizetype count = connection_.send(QByteArrayView(pending_).sliced(sent_));
        if (count < 0) {
            close();
            return;
        }
        if (count == 0) {
            // The end of the peer's sending stays readable: past it only writing is watched.
            watch(connection_.peerEnded() ? SocketPoller::writable
                                          : SocketPoller::readable | SocketPoller::writable);
            return;
        }
        sent_ += count;
    }
    pending_ = QByteArray();
    finishSending(now);
}

void RemoteHttpConnection::finishSending(qint64 now) {
    if (!peerMaySendMore_ || connection_.peerEnded()) {
        close();
        return;
    }
    phase_ = Phase::lingering;
    connection_.shutdownWrite();
    deadline_ = now + kLingerMs;
    watch(SocketPoller::readable);
    drain();
}

void RemoteHttpConnection::drain() {
    connection_.discardAvailable();
    if (connection_.peerEnded() || !connection_.isOpen()) {
        close();
    }
}

void RemoteHttpConnection::checkDeadline(qint64 now) {
    if (phase_ == Phase::closed || now < deadline_) {
        return;
    }
    if (phase_ == Phase::reading && receivedAnything_) {
        answer(badRequest(), true, now); // a request that never ends
        return;
    }
    close();
}

void RemoteHttpConnection::watch(unsigned interest) {
    if (!watched_) {
        watched_ = poller_.add(connection_.descriptor(), interest, this);
        interest_ = interest;
        if (!watched_) {
            close(); // it could never be served
        }
    } else if (interest != interest_) {
        poller_.change(connection_.descriptor(), interest, this);
        interest_ = interest;
    }
}

void RemoteHttpConnection::close() {
    if (phase_ == Phase::closed) {
        return;
    }
    phase_ = Phase::closed;
    pending_ = QByteArray();
    connection_.close(); // which also takes it out of the poller
}
