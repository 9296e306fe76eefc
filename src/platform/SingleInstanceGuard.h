#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

// Keeps one running program per user. The first launch listens on a local socket in the user's
// runtime folder; a later launch hands its files, and the desktop's activation token that lets the
// running program raise its window, to it and exits. A socket left behind by a crash
// is replaced. Only processes of the same user are heard. Main thread only.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        primary,   // this process runs the program (listening when isListening())
        forwarded, // the running program has taken the files; this process should exit
        noAnswer,  // a program is running but did not take the files
    };

    // "velmora-<uid>.socket" in the runtime folder ($XDG_RUNTIME_DIR), else in the temporary folder.
    static QString defaultSocketPath();

    explicit SingleInstanceGuard(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // Becomes the running program, or hands `files` (absolute file URLs) and this launch's activation
    // token (XDG_ACTIVATION_TOKEN or the X11 startup id; may be empty) to the one already running.
    // The running program answers once its start-up is through, which a library upgrade can make slow.
    Outcome claim(const QList<QUrl>& files, int timeoutMs = 30000, const QString& activationToken = {});
    bool isListening() const;
    // Stops listening and removes the socket, so a program started next becomes the running one.
    void release();
    QString socketPath() const { return socketPath_; }

    struct Message {
        QList<QUrl> files;
        QString activationToken; // empty when the launch had none (or an unusable one)
    };
    // The wire form of one launch's files and token, and back; exposed for tests.
    static QByteArray encodeMessage(const QList<QUrl>& files, const QString& activationToken = {});
    // Nothing until the message is complete or when it is malformed.
    static std::optional<Message> decodeMessage(const QByteArray& data, bool* malformed = nullptr);

Q_SIGNALS:
    // All files of one later launch, together (possibly none), with its activation token.
    void filesReceived(const QList<QUrl>& files, const QString& activationToken);

private:
    Outcome forward(QLocalSocket& socket, const QByteArray& message, int timeoutMs);
    bool listen();
    void acceptConnection();
    void readFrom(QLocalSocket* socket);

    QString socketPath_;
    std::unique_ptr<QLocalServer> server_;
};
