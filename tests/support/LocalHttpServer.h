#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// A small HTTP/1.1 server on 127.0.0.1 that answers from a table of canned responses, for tests of
// web-service clients. Requests are recorded so a test can check what was sent.
class LocalHttpServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QMap<QByteArray, QByteArray> headers;
        int delayMs = 0;
        bool withContentLength = true; // false: the body ends when the connection closes
        int pauseEveryMiB = 0;         // ms between the body's MiB, as a slower line sends them
    };
    struct Request {
        QByteArray method;
        QByteArray target; // path with query
        QMap<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
        qint64 arrivalMs = 0; // since start(), on a steady clock
        QString path() const;
        QString query(const QString& name) const;
    };

    LocalHttpServer();
    ~LocalHttpServer();

    // Answers requests whose path (without the query) equals `path`; unknown paths get 404.
    void setResponse(const QString& method, const QString& path, const Response& response);
    // Forgets every canned answer and every recorded request.
    void clear();
    bool start();
    void stop();
    quint16 port() const { return port_; }
    // Now, on the clock of the requests' arrival times.
    qint64 elapsedMs() const;
    QString baseUrl() const;
    QList<Request> requests() const;
    // Body bytes the clients took (accepted by the socket), over all replies so far.
    qint64 bodyBytesTaken() const { return bodyBytesTaken_; }

private:
    void serve();
    void handle(int client);

    int listenFd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<qint64> bodyBytesTaken_{0};
    std::chrono::steady_clock::time_point started_;
    std::thread thread_;
    mutable std::mutex mutex_;
    QMap<QString, Response> responses_;
    QList<Request> requests_;
};
