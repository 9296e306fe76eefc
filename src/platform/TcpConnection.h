#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

#include <limits>

class QSocketNotifier;

// One accepted TCP connection, non-blocking, on the thread that made it. A thin layer over the
// socket because the server needs what QTcpSocket does not give: to read on after the peer has
// ended its sending (a half-close), and to shut down its own sending while still reading.
class TcpConnection : public QObject {
    Q_OBJECT
public:
    // Takes the descriptor; closing it is ours from now on.
    explicit TcpConnection(qintptr descriptor, QObject* parent = nullptr);
    ~TcpConnection() override;

    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    QHostAddress peerAddress() const;
    // What has arrived since the last call, at most `maxBytes` of it (the rest stays for the next
    // call); `ended` turns true once the peer sent its last byte.
    QByteArray readAvailable(bool* ended, qsizetype maxBytes = std::numeric_limits<qsizetype>::max());
    // Reads and drops what has arrived, without holding it.
    void discardAvailable(bool* ended);
    // Queues the bytes; they go out as the peer takes them and allWritten follows.
    void write(const QByteArray& bytes);
    // Sends no more (the peer reads the end) while reading goes on.
    void shutdownWrite();
    // Closes at once; nothing more is signalled.
    void close();
    bool isOpen() const { return descriptor_ >= 0; }
    // While off, arriving bytes are not signalled; they wait in the system until it is on again.
    void setSignallingReads(bool on);
    // True when bytes wait to be read (without reading them).
    bool hasPendingBytes() const;

Q_SIGNALS:
    void readyRead();
    void allWritten();
    // The connection broke (reset, or sending failed); it is closed.
    void failed();

private:
    void flush();
    // One recv: the byte count, or 0 when nothing is waiting, the peer ended or the connection broke.
    qsizetype receive(char* buffer, qsizetype size);

    int descriptor_ = -1;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QByteArray pending_;
    bool peerEnded_ = false;
};
