#pragma once

#include "remote/RemoteAPIHandler.h"
#include "remote/RemoteAPIResponse.h"
#include "remote/RemoteAuthToken.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class DispatchQueue;
class Keychain;
class NowPlayingSnapshot;
class PlayerManager;
class Preferences;
class QueueManager;
class RemoteListener;

// The remote control's HTTP/1.1 server: the web page at "/" and "/index.html", the API under
// "/api/" for requests with the bearer token, 404 for the rest; one request per connection. The
// listener, its connections and every request run on the serial queue "com.velmora.remote"; start,
// stop and the published state belong to the main thread.
class RemoteServerManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(std::optional<QString> serverURL READ serverURL NOTIFY serverURLChanged)

public:
    static constexpr quint16 kDefaultPort = 8080;
    static inline const QString portKey = QStringLiteral("remoteControlPort");
    static inline const QString enabledKey = QStringLiteral("remoteControlEnabled");

    struct Dependencies {
        Preferences& preferences;
        Keychain& keychain;
        PlayerManager& player;
        QueueManager& queue;
        const NowPlayingSnapshot& nowPlaying;
        QString tokenAccount = RemoteAuthToken::keychainAccount;
    };

    // Over the shared player, queue, preferences and keychain; main thread.
    static RemoteServerManager& shared();
    explicit RemoteServerManager(Dependencies dependencies, QObject* parent = nullptr);
    ~RemoteServerManager() override;

    // Main thread. start stops a running listener first, then listens on configuredPort().
    void start();
    void stop();
    bool isRunning() const { return isRunning_; }
    const std::optional<QString>& serverURL() const { return serverURL_; }

    // Any thread. The token is made on first need; a stored one counts from the next request on.
    QString authToken();
    void storeAuthToken(const QString& token);
    bool isAuthTokenPersistent() const { return token_.isPersistent(); }
    bool isAuthTokenLoaded() const { return token_.isLoaded(); }
    // Main thread. Reads (or makes and stores) the token on the server's queue, so that a keyring's
    // prompt never holds the main thread; authTokenChanged follows on the main thread.
    void loadAuthToken();

    // "remoteControlPort", with 8080 for a value that is absent, 0 or outside 1025...65535.
    static quint16 configuredPort(const Preferences& preferences);
    // The answer's bytes: status line, the four headers, a blank line, the body.
    static QByteArray httpResponse(const RemoteAPIResponse& response);
    // The answer to a request's head (request line and header lines); any thread.
    QByteArray handleRequest(const QByteArray& head);

Q_SIGNALS:
    void isRunningChanged();
    void serverURLChanged();
    // A new token was stored.
    void authTokenChanged();

private:
    enum class ListenerState { ready, failed };

    void handleListenerState(std::uint64_t generation, ListenerState state, quint16 port);
    void updateServerURL(quint16 port);
    void setRunning(bool running);
    void setServerURL(const std::optional<QString>& url);
    bool isAuthorized(QByteArrayView requestText);
    static const QByteArray& pageHTML();

    Preferences& preferences_;
    RemoteAuthToken token_;
    RemoteAPIHandler apiHandler_;
    bool isRunning_ = false;
    std::optional<QString> serverURL_;
    // Main thread: the newest start; reports of older listeners are dropped.
    std::uint64_t generation_ = 0;
    // On the queue's thread only.
    RemoteListener* listener_ = nullptr;
    std::unique_ptr<DispatchQueue> queue_; // last: its remaining work runs before the fields above go
};
