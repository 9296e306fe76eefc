#pragma once

#include "shared/Result.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class DispatchQueue;
class QNetworkAccessManager;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    double timeoutSeconds = 30;
    // Larger replies are aborted as soon as their Content-Length or the bytes received pass it; 0: no limit.
    qint64 maxBodyBytes = 0;
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QMap<QByteArray, QByteArray> headers; // names lower-cased
};

// The program's HTTP client: one thread owns the network access manager; completions run on the
// queue the caller names. A transport failure, a time-out or a reply over the request's size limit is
// an error; any HTTP status is a response.
class HttpClient {
public:
    using Completion = std::function<void(Result<HttpResponse>)>;

    static HttpClient& shared();
    HttpClient();
    ~HttpClient();

    void send(const HttpRequest& request, DispatchQueue& completionQueue, Completion completion);
    // Waits for the answer; never call it on the main thread's event handling path.
    Result<HttpResponse> sendAndWait(const HttpRequest& request);

    // A query value or path segment encoded with only RFC 3986 unreserved characters left as they
    // are, so "&", "=", "+" and "/" inside a title stay part of one value.
    static QString percentEncode(const QString& value);
    // base + path + "?" + encoded query items in order.
    static QUrl makeUrl(const QString& base, const QString& path, const QList<QPair<QString, QString>>& query = {});

private:
    std::unique_ptr<DispatchQueue> queue_;
    QNetworkAccessManager* manager_ = nullptr; // lives on queue_'s thread
};
