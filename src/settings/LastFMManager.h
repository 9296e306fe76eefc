#pragma once

#include "models/Track.h"
#include "platform/HttpClient.h"
#include "shared/Result.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class DatabaseManager;
class DispatchQueue;
class Keychain;
class Preferences;
struct PendingScrobble;

// The Last.fm client: sign-in with user name and password, the session key kept in the keychain,
// "now playing" notices, scrobbles of tracks played long enough and the queue of scrobbles that
// could not be delivered. Key, secret and endpoint come from services.conf and are never stored,
// shown or logged. The player calls updateNowPlaying and scrobbleIfNeeded on its queue; the sign-in
// state it reads there is behind lock_, and every answer of the service is handled on the main thread.
class LastFMManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(QString username READ username NOTIFY usernameChanged)
public:
    using Parameters = QMap<QString, QString>;
    using LoginCompletion = std::function<void(Result<QString>)>;
    using Completion = std::function<void(bool)>;

    static inline const QString keychainService = QStringLiteral("com.velmora.lastfm");
    static inline const QString keychainAccount = QStringLiteral("session_key");
    static inline const QString usernameKey = QStringLiteral("lastfm_username");
    static inline const QString legacySessionKey = QStringLiteral("lastfm_session_key");
    static inline const QString scrobblingEnabledKey = QStringLiteral("lastFMScrobblingEnabled");
    static inline const QString defaultEndpoint = QStringLiteral("https://ws.audioscrobbler.com/2.0/");
    static inline const QString notSetUpMessage =
        QStringLiteral("Last.fm is not set up: services.conf has no API key and secret.");
    static constexpr double requestTimeoutSeconds = 60;
    static constexpr std::int64_t flushLimit = 50;

    struct Settings {
        QString apiKey;
        QString apiSecret;
        QString endpoint;
        // "lastfm.key", "lastfm.secret" and "lastfm.endpoint" of services.conf.
        static Settings fromServiceConfig();
    };
    struct Services {
        DatabaseManager& database;
        Preferences& preferences;
        Keychain& keychain;
        HttpClient& http;
    };

    // The process's client, made with the player at start-up; its stored sign-in is read once the
    // window is up (FirstIdle), off the main thread.
    static LastFMManager& shared();
    LastFMManager(Settings settings, Services services, QString keychainServiceName = keychainService);
    ~LastFMManager() override;

    // loadSession on the manager's own queue, the state published on the main thread, then the
    // queued scrobbles sent. Once; shared() runs it after the first idle.
    void start();
    // Tests: runs until start()'s work has been published.
    bool isSessionLoaded() const;

    bool isAuthenticated() const { return published_.authenticated; }
    QString username() const { return published_.username; }
    bool isScrobblingEnabled() const;
    void setScrobblingEnabled(bool enabled);
    // False when the keychain fell back to memory: a sign-in lasts only for this run.
    bool keepsSignInAcrossRuns() const;

    // Main thread. The completion runs on the main thread, or at once for a sign-in that cannot be sent.
    void login(const QString& username, const QString& password, LoginCompletion completion);
    void logout();

    // The player queue, before updateNowPlaying of the next track: `playedSeconds` counts only time spent
    // playing.
    void scrobbleIfNeeded(const Track& track, double playedSeconds);
    void updateNowPlaying(const Track& track);
    void scrobble(const Track& track, const QDateTime& startTime);
    void flushPendingScrobbles();

    // Any thread; the completion runs on the main thread.
    void sendRequest(const Parameters& parameters, Completion completion);

    // The request form: the signature over the sorted raw pairs and the secret, and the body.
    static Parameters signParameters(const Parameters& parameters, const QString& secret);
    static QByteArray formEncodedPairs(const Parameters& signedParameters);
    static QString md5Hex(const QString& text);
    // https, or http to this machine (a local stand-in).
    static bool isUsableEndpoint(const QString& endpoint);
    // 2xx with a JSON object that has no "error".
    static bool isAcceptedAnswer(int status, const QByteArray& body);
    static QString artistFor(const Track& track);

Q_SIGNALS:
    void isAuthenticatedChanged();
    void usernameChanged();
    void scrobblingEnabledChanged();
    // The keychain fell back to memory (emitted on the main thread).
    void keychainPersistenceChanged();

private:
    struct SignIn {
        std::optional<QString> sessionKey;
        bool scrobblingEnabled = true;
        bool loaded = false;
        std::optional<std::int64_t> currentTrackId;
        QDateTime currentTrackStart;
        // Started before the stored sign-in was read: announced once it is.
        std::optional<Track> unannouncedTrack;
        // Played long enough before the stored sign-in was read.
        QList<QPair<Track, QDateTime>> deferredScrobbles;
    };
    struct Published {
        bool authenticated = false;
        QString username;
    };

    bool hasCredentials() const { return !settings_.apiKey.isEmpty() && !settings_.apiSecret.isEmpty(); }
    void loadSession();
    void publish(bool authenticated, const QString& username);
    void saveSession(const QString& sessionKey, const QString& username);
    void handleLoginResponse(Result<HttpResponse> response, LoginCompletion completion);
    void completeLogin(const QString& key, const QString& name, const LoginCompletion& completion);
    void announce(const Track& track, const QString& sessionKey);
    void enqueuePendingScrobble(const Track& track, const QDateTime& startTime);
    void deletePendingScrobble(std::int64_t id);
    void post(const Parameters& parameters, std::function<void(Result<HttpResponse>)> completion);
    static Parameters scrobbleParameters(const QString& artist, const QString& title,
                                         const std::optional<QString>& album, const QDateTime& start);

    Settings settings_;
    Services services_;
    QString keychainServiceName_;
    std::unique_ptr<DispatchQueue> queue_; // keychain and database work, in order
    mutable std::mutex lock_;              // guards signIn_; never held while calling out
    SignIn signIn_;
    Published published_; // main thread
    bool started_ = false;
};
