/*
 * Runs HTTP requests on one serial queue whose thread owns the network manager and the replies. A
 * request is copied onto that queue and sent there; its body is collected under the size limit,
 * and the finished reply becomes a result that is posted to the caller's queue. The blocking
 * variant is built on the same path: it has the completion run on the client's own queue and
 * sleeps until that has stored the result. The URL helpers use none of this state.
 */
#include "platform/HttpClient.h"

#include "shared/DispatchQueue.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <optional>

HttpClient& HttpClient::shared() {
    // Allocated once and never deleted, so its queue is not torn down among the static destructors
    // at program exit.
    static HttpClient* client = new HttpClient();
    return *client;
}

HttpClient::HttpClient() : queue_(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.http"))) {
    // Made on the queue without waiting (its plug-ins take a millisecond or two of the start); the
    // queue is serial, so every request finds it made.
    queue_->async([this] {
        manager_ = new QNetworkAccessManager(queue_->context());
        manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    });
}

HttpClient::~HttpClient() {
    // The manager is a child of the queue's context and goes with the queue.
    queue_.reset();
}

namespace {

// What arrived of one reply so far; the body is drained as it comes so a size limit can stop it early.
struct ReplyState {
    QByteArray body;
    bool tooLarge = false;
};

// The order of the checks matters. Refusing an oversized reply aborts it, which also sets
// OperationCanceledError, so tooLarge must be looked at first or the refusal would be reported as
// a time-out.
Result<HttpResponse> responseFrom(QNetworkReply* reply, ReplyState& state, qint64 limit) {
    if (state.tooLarge) {
        return Result<HttpResponse>::failure(
            QStringLiteral("The reply is larger than %1 bytes and was not read.").arg(limit));
    }
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError) {
        return Result<HttpResponse>::failure(QStringLiteral("The request timed out."));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no HTTP answer arrived, which makes this a transport failure. A 404 also
    // sets reply->error() but has a status, and so goes on as a response.
    if (!status.isValid()) {
        return Result<HttpResponse>::failure(reply->errorString());
    }
    HttpResponse response;
    response.status = status.toInt();
    // Picks up what the readyRead handler has not drained. Without a limit that handler is not
    // connected, and the whole body is read here.
    state.body.append(reply->readAll());
    response.body = std::move(state.body);
    for (const auto& pair : reply->rawHeaderPairs()) {
        // Lower-casing lets callers look a header up in one spelling; if two names become equal,
        // the later pair replaces the earlier one.
        response.headers.insert(pair.first.toLower(), pair.second);
    }
    return response;
}

// Connects nothing for a limit of 0 or less. Otherwise the limit is checked twice: against the
// announced Content-Length, before the body is collected, and against the bytes received, since a
// reply may announce no length.
void watchSize(QNetworkReply* reply, const std::shared_ptr<ReplyState>& state, qint64 limit) {
    if (limit <= 0) {
        return;
    }
    auto refuse = [reply, state] {
        if (!state->tooLarge) {
            // Set before abort(), which emits finished during the call: responseFrom then already
            // sees the flag.
            state->tooLarge = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit, refuse] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit) {
            refuse();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, limit, refuse] {
        if (state->tooLarge) {
            return;
        }
        state->body.append(reply->readAll());
        if (state->body.size() > limit) {
            refuse();
        }
    });
}

} // namespace

void HttpClient::send(const HttpRequest& request, DispatchQueue& completionQueue, Completion completion) {
    // Only the address of the queue is kept, so the caller's queue must outlive the request.
    DispatchQueue* target = &completionQueue;
    queue_->async([this, request, target, completion = std::move(completion)] {
        QNetworkRequest netRequest(request.url);
        for (const auto& [name, value] : request.headers) {
            netRequest.setRawHeader(name, value);
        }
        // The setting is in milliseconds, so 30 seconds becomes 30000. It limits the time without
        // any transfer, not the whole duration: a slow reply that keeps sending bytes is not cut
        // off.
        netRequest.setTransferTimeout(static_cast<int>(request.timeoutSeconds * 1000));
        QNetworkReply* reply = manager_->sendCustomRequest(netRequest, request.method, request.body);
        auto state = std::make_shared<ReplyState>();
        watchSize(reply, state, request.maxBodyBytes);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, target, completion,
                                                                  limit = request.maxBodyBytes] {
            Result<HttpResponse> result = responseFrom(reply, *state, limit);
            reply->deleteLater();
            target->async([completion, result = std::move(result)] { completion(result); });
        });
    });
}

Result<HttpResponse> HttpClient::sendAndWait(const HttpRequest& request) {
    // The calling thread would sleep while the request and its completion wait for that same
    // thread.
    if (queue_->isCurrent()) {
        qFatal("HttpClient::sendAndWait on the client's own thread would deadlock");
    }
    std::mutex m;
    std::condition_variable cv;
    std::optional<Result<HttpResponse>> outcome;
    DispatchQueue& deliver = *queue_;
    send(request, deliver, [&](Result<HttpResponse> result) {
        // Storing and notifying under the lock keeps the waiter from returning, and so destroying
        // m and cv on its stack, before notify_one is done.
        std::lock_guard lock(m);
        outcome.emplace(std::move(result));
        cv.notify_one();
    });
    std::unique_lock lock(m);
    // The predicate covers a completion that ran before the wait began as well as spurious
    // wake-ups.
    cv.wait(lock, [&] { return outcome.has_value(); });
    return std::move(*outcome);
}

QString HttpClient::percentEncode(const QString& value) {
    // Qt leaves exactly the unreserved set (letters, digits, "-._~") unencoded.
    return QString::fromLatin1(value.toUtf8().toPercentEncoding());
}

QUrl HttpClient::makeUrl(const QString& base, const QString& path, const QList<QPair<QString, QString>>& query) {
    QString text = base;
    // Joins "a/" and "/b" as "a/b". No slash is added when both lack one: "a" and "b" give "ab".
    if (text.endsWith('/') && path.startsWith('/')) {
        text.chop(1);
    }
    text += path;
    if (!query.isEmpty()) {
        QStringList items;
        for (const auto& [name, value] : query) {
            items << percentEncode(name) + '=' + percentEncode(value);
        }
        text += '?' + items.join('&');
    }
    // Strict mode yields an invalid URL for malformed text instead of correcting it, so the
    // encoding made above is not reinterpreted.
    return QUrl(text, QUrl::StrictMode);
}
