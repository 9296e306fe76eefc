/*
 * Signs in to Last.fm, sends signed requests for now-playing notices and scrobbles, and stores
 * scrobbles that were not accepted in the database for a later flush. The player's queue decides
 * what to send, queue_ does the keychain and database work, and answers arrive on the main thread.
 * updateNowPlaying has to come before scrobbleIfNeeded for the same track, because it records the
 * start time that the second one checks and uses up. Until loadSession has run, tracks wait in
 * signIn_ and are dealt with afterwards. signIn_ is shared between threads behind lock_, which is
 * released before requests, signals or other methods that lock it.
 */
#include "settings/LastFMManager.h"

#include "database/DatabaseManager.h"
#include "database/LastFMScrobbleDAO.h"
#include "platform/Keychain.h"
#include "shared/DispatchQueue.h"
#include "shared/FirstIdle.h"
#include "shared/Preferences.h"
#include "shared/ServiceConfig.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <cmath>

namespace {

const QString invalidBaseUrl = QStringLiteral("Invalid base URL");
const QString authenticationFailed = QStringLiteral("Authentication failed");

// RFC 3986 query characters stay, except the three that would split or alter a form value.
bool staysUnencoded(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return true;
    }
    // Missing from this list are '&', which would end the pair, '=', which separates key and
    // value, and '+', which a form decoder reads as a space. They are percent-encoded like
    // everything else not listed.
    return QByteArrayView("-._~!$'()*,;:@/?").contains(c);
}

// Encodes the UTF-8 bytes, not the characters, so one letter can give several escapes: a space
// becomes "%20" and "é", the bytes C3 A9, becomes "%C3%A9".
QString encodeValue(const QString& value) {
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    for (const char c : value.toUtf8()) {
        if (staysUnencoded(c)) {
            out += QLatin1Char(c);
        } else {
            // Where char is signed, bytes from 0x80 up are negative, and shifting one would index
            // before the start of hex.
            const auto byte = static_cast<unsigned char>(c);
            out += QLatin1Char('%');
            out += QLatin1Char(hex[byte >> 4]);
            out += QLatin1Char(hex[byte & 0xF]);
        }
    }
    return out;
}

// Gives nothing for malformed JSON and also for valid JSON whose top level is an array, so callers
// need only one test before looking up members.
std::optional<QJsonObject> jsonObject(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// Rounds down, so 215.9 gives "215". The cast is undefined for NaN, infinity or values too large
// for the integer, so the caller checks for a finite number first.
QString wholeSeconds(double seconds) {
    return QString::number(static_cast<std::int64_t>(std::floor(seconds)));
}

} // namespace

LastFMManager::Settings LastFMManager::Settings::fromServiceConfig() {
    return {ServiceConfig::value(QStringLiteral("lastfm.key")),
            ServiceConfig::value(QStringLiteral("lastfm.secret")),
            ServiceConfig::value(QStringLiteral("lastfm.endpoint"), defaultEndpoint)};
}

LastFMManager& LastFMManager::shared() {
    // Built once on first use and never deleted, so the raw pointer captured below stays valid
    // however late the idle callback comes.
    static LastFMManager* manager = [] {
        auto* made = new LastFMManager(
            Settings::fromServiceConfig(),
            {DatabaseManager::shared(), Preferences::standard(), Keychain::shared(), HttpClient::shared()});
        // A locked keyring must not hold up the start: the sign-in is read once the window is up.
        DispatchQueue::main().async([made] { FirstIdle::after([made] { made->start(); }); });
        return made;
    }();
    return *manager;
}

LastFMManager::LastFMManager(Settings settings, Services services, QString keychainServiceName)
    : settings_(std::move(settings)), services_(services),
      keychainServiceName_(std::move(keychainServiceName)),
      queue_(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.lastfm"))) {}

LastFMManager::~LastFMManager() {
    // Members are destroyed in reverse order of declaration, which would take signIn_ and lock_
    // away before queue_. The queue's tasks capture this and use both, so the queue is released
    // first.
    queue_.reset();
}

// ---- the stored sign-in

void LastFMManager::start() {
    if (std::exchange(started_, true)) {
        return;
    }
    // Both steps share one task because flushPendingScrobbles reads the session key that
    // loadSession has just put into signIn_.
    queue_->async([this] {
        loadSession();
        flushPendingScrobbles();
    });
}

bool LastFMManager::isSessionLoaded() const {
    std::lock_guard guard(lock_);
    return signIn_.loaded;
}

// Reads the stored key without holding lock_, switches signIn_ to loaded in one locked step, and
// only then publishes the result and sends what had been waiting for it.
void LastFMManager::loadSession() {
    std::optional<QString> key;
    if (const auto data = services_.keychain.read(keychainServiceName_, keychainAccount)) {
        const QString text = QString::fromUtf8(*data);
        // Invalid UTF-8 turns into replacement characters when decoded, so encoding the text again
        // no longer gives the same bytes. Such an item, or an empty one, counts as no key at all.
        if (text.toUtf8() == *data && !text.isEmpty()) {
            key = text;
        }
    }
    Preferences& prefs = services_.preferences;
    if (!key) {
        // A key in the preferences is used only when the keychain gave none. saveSession then
        // moves it to the keychain and deletes the preference, so this branch is normally taken
        // once.
        if (const auto legacy = prefs.stringValue(legacySessionKey)) {
            key = *legacy;
            saveSession(*legacy, prefs.stringValue(usernameKey).value_or(QString()));
        }
    }
    const QString name = prefs.stringValue(usernameKey).value_or(QString());
    std::optional<Track> unannounced;
    QList<QPair<Track, QDateTime>> deferred;
    QString sessionKey;
    {
        // Setting loaded and taking out the waiting tracks happen under one lock. The player's
        // queue therefore sees either the state before, and adds to the waiting tracks, or the
        // state after, and sends by itself; no track falls in between.
        std::lock_guard guard(lock_);
        signIn_.sessionKey = key;
        signIn_.scrobblingEnabled = prefs.boolValue(scrobblingEnabledKey).value_or(true);
        signIn_.loaded = true;
        unannounced = std::exchange(signIn_.unannouncedTrack, std::nullopt);
        deferred = std::exchange(signIn_.deferredScrobbles, {});
        if (!key || !signIn_.scrobblingEnabled) {
            signIn_.currentTrackStart = {}; // a track started before counts only when it was announced
            unannounced.reset();
            deferred.clear();
        }
        sessionKey = key.value_or(QString());
    }
    // The object may be gone by the time the main thread gets to this block, so it holds a
    // QPointer and not this.
    QPointer<LastFMManager> self(this);
    const bool authenticated = key.has_value();
    DispatchQueue::main().async([self, authenticated, name] {
        if (self) {
            self->publish(authenticated, name);
        }
    });
    // Runs after the lock is released, because scrobble locks lock_ again and a std::mutex cannot
    // be locked twice by the same thread.
    for (const auto& [track, start] : deferred) {
        scrobble(track, start);
    }
    if (unannounced) {
        announce(*unannounced, sessionKey);
    }
}

void LastFMManager::publish(bool authenticated, const QString& name) {
    const bool nameChanged = published_.username != name;
    const bool flagChanged = published_.authenticated != authenticated;
    // Stored before the signals go out, so a slot that calls username() or isAuthenticated()
    // already reads the new values. The two comparisons above need the old ones and must stay
    // ahead of this line.
    published_ = {authenticated, name};
    if (nameChanged) {
        Q_EMIT usernameChanged();
    }
    if (flagChanged) {
        Q_EMIT isAuthenticatedChanged();
    }
    Q_EMIT keychainPersistenceChanged();
}

// On the manager's queue: the keychain may take up to its time-out to answer.
void LastFMManager::saveSession(const QString& sessionKey, const QString& name) {
    services_.keychain.remove(keychainServiceName_, keychainAccount);
    services_.keychain.write(keychainServiceName_, keychainAccount, sessionKey.toUtf8());
    services_.preferences.setString(usernameKey, name);
    services_.preferences.remove(legacySessionKey);
}

bool LastFMManager::keepsSignInAcrossRuns() const {
    return services_.keychain.isPersistent();
}

// Before loadSession has run this gives the default, true, unless setScrobblingEnabled was called
// earlier.
bool LastFMManager::isScrobblingEnabled() const {
    std::lock_guard guard(lock_);
    return signIn_.scrobblingEnabled;
}

void LastFMManager::setScrobblingEnabled(bool enabled) {
    {
        std::lock_guard guard(lock_);
        signIn_.scrobblingEnabled = enabled;
    }
    // The preference and the signal stay outside the lock: a directly connected slot that calls
    // isScrobblingEnabled would otherwise wait for lock_ forever.
    services_.preferences.setBool(scrobblingEnabledKey, enabled);
    Q_EMIT scrobblingEnabledChanged();
}

// ---- sign-in and sign-out (main thread)

void LastFMManager::login(const QString& name, const QString& password, LoginCompletion completion) {
    if (!hasCredentials()) {
        completion(Result<QString>::failure(notSetUpMessage));
        return;
    }
    if (!isUsableEndpoint(settings_.endpoint)) {
        completion(Result<QString>::failure(invalidBaseUrl));
        return;
    }
    const Parameters parameters{{QStringLiteral("method"), QStringLiteral("auth.getMobileSession")},
                                {QStringLiteral("username"), name},
                                {QStringLiteral("password"), password},
                                {QStringLiteral("api_key"), settings_.apiKey}};
    QPointer<LastFMManager> self(this);
    post(parameters, [self, completion](Result<HttpResponse> response) {
        if (!self) {
            completion(Result<QString>::failure(authenticationFailed));
            return;
        }
        self->handleLoginResponse(std::move(response), completion);
    });
}

void LastFMManager::handleLoginResponse(Result<HttpResponse> response, LoginCompletion completion) {
    if (!response) {
        completion(Result<QString>::failure(response.errorMessage()));
        return;
    }
    const auto object = jsonObject(response->body);
    const QJsonObject session = object ? object->value(QStringLiteral("session")).toObject() : QJsonObject();
    const QJsonValue key = session.value(QStringLiteral("key"));
    const QJsonValue name = session.value(QStringLiteral("name"));
    // The lookups above give an undefined value, not an error, when a member is missing, and
    // isString() is false for that. The order matters too: object is dereferenced only once key is
    // known to be a string, which cannot be the case when the body was no JSON object.
    if (!key.isString() || !name.isString() || object->contains(QStringLiteral("error"))) {
        completion(Result<QString>::failure(authenticationFailed));
        return;
    }
    completeLogin(key.toString(), name.toString(), completion);
}

void LastFMManager::completeLogin(const QString& key, const QString& name,
                                  const LoginCompletion& completion) {
    {
        // The key goes into signIn_ first, so the player's queue can send with it at once, without
        // waiting for the keychain write queued below.
        std::lock_guard guard(lock_);
        signIn_.sessionKey = key;
    }
    publish(true, name);
    services_.preferences.setString(usernameKey, name);
    services_.preferences.remove(legacySessionKey);
    QPointer<LastFMManager> self(this);
    queue_->async([this, self, key] {
        services_.keychain.remove(keychainServiceName_, keychainAccount);
        services_.keychain.write(keychainServiceName_, keychainAccount, key.toUtf8());
        // Sent only after the write, so that listeners ask about persistence again once the
        // keychain has been used. The completion at the end of this method does not wait for it.
        DispatchQueue::main().async([self] {
            if (self) {
                Q_EMIT self->keychainPersistenceChanged();
            }
        });
    });
    completion(name);
}

void LastFMManager::logout() {
    {
        std::lock_guard guard(lock_);
        signIn_.sessionKey.reset();
    }
    publish(false, QString());
    services_.preferences.remove(legacySessionKey);
    services_.preferences.remove(usernameKey);
    // Uses the same queue as the write in completeLogin, so a logout right after a login removes
    // the key after it was written and not before.
    queue_->async([this] { services_.keychain.remove(keychainServiceName_, keychainAccount); });
}

// ---- requests

LastFMManager::Parameters LastFMManager::signParameters(const Parameters& parameters, const QString& secret) {
    QString base;
    // QMap iterates its keys in ascending order, which for these ASCII keys is byte order.
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        if (it.key() != QLatin1String("format") && it.key() != QLatin1String("api_sig")) {
            base += it.key() + it.value();
        }
    }
    Parameters signedParameters = parameters;
    signedParameters.insert(QStringLiteral("api_sig"), md5Hex(base + secret));
    return signedParameters;
}

// Expects the output of signParameters. Any "format" entry is dropped and a fixed one is added at
// the end, so it appears exactly once: artist "A&B" and track "C D" give
// "artist=A%26B&track=C%20D&format=json". Keys are written as they are, so they have to be plain
// ASCII names.
QByteArray LastFMManager::formEncodedPairs(const Parameters& signedParameters) {
    QStringList pieces;
    for (auto it = signedParameters.cbegin(); it != signedParameters.cend(); ++it) {
        if (it.key() != QLatin1String("format")) {
            pieces.append(it.key() + QLatin1Char('=') + encodeValue(it.value()));
        }
    }
    return (pieces.join(QLatin1Char('&')) + QStringLiteral("&format=json")).toUtf8();
}

QString LastFMManager::md5Hex(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool LastFMManager::isUsableEndpoint(const QString& endpoint) {
    const QUrl url(endpoint, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    if (url.scheme() == QLatin1String("https")) {
        return true;
    }
    const QHostAddress host(url.host());
    return url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("localhost") || host.isLoopback());
}

bool LastFMManager::isAcceptedAnswer(int status, const QByteArray& body) {
    const auto object = jsonObject(body);
    return status >= 200 && status < 300 && object && !object->contains(QStringLiteral("error"));
}

// Signs and sends without checking credentials or endpoint; login and sendRequest do that before
// they call it. The completion is handed over with the main queue as the place to run.
void LastFMManager::post(const Parameters& parameters, std::function<void(Result<HttpResponse>)> completion) {
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(settings_.endpoint);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = formEncodedPairs(signParameters(parameters, settings_.apiSecret));
    request.timeoutSeconds = requestTimeoutSeconds;
    services_.http.send(request, DispatchQueue::main(), std::move(completion));
}

void LastFMManager::sendRequest(const Parameters& parameters, Completion completion) {
    if (!hasCredentials() || !isUsableEndpoint(settings_.endpoint)) {
        // A request that cannot be sent still reports through the main queue and never from inside
        // this call. For scrobble that means the play is stored as pending, just as after a
        // network failure.
        DispatchQueue::main().async([completion] { completion(false); });
        return;
    }
    post(parameters, [completion](Result<HttpResponse> response) {
        completion(response && isAcceptedAnswer(response->status, response->body));
    });
}

// ---- now playing and scrobbles (the player queue)

QString LastFMManager::artistFor(const Track& track) {
    // The album artist wins over the track artist whenever it is set, even if it is an empty
    // string. The same rule feeds the notice, the scrobble and the stored row, so all three name
    // the same artist.
    if (track.albumArtistName) {
        return *track.albumArtistName;
    }
    return track.artistName.value_or(QStringLiteral("Unknown Artist"));
}

void LastFMManager::updateNowPlaying(const Track& track) {
    QString sessionKey;
    {
        std::lock_guard guard(lock_);
        if (!signIn_.loaded) {
            // Timed from now, announced once the stored sign-in is known.
            signIn_.currentTrackId = track.id;
            signIn_.currentTrackStart = QDateTime::currentDateTimeUtc();
            // Replaces a track that was already waiting, so only the latest one is announced after
            // loading.
            signIn_.unannouncedTrack = track;
            return;
        }
        if (!signIn_.sessionKey || !signIn_.scrobblingEnabled) {
            // Leaves the recorded id and start time alone, so a track begun while signed out or
            // switched off gets no start time of its own.
            return;
        }
        signIn_.currentTrackId = track.id;
        signIn_.currentTrackStart = QDateTime::currentDateTimeUtc();
        sessionKey = *signIn_.sessionKey;
    }
    announce(track, sessionKey);
}

void LastFMManager::announce(const Track& track, const QString& sessionKey) {
    Parameters parameters{{QStringLiteral("method"), QStringLiteral("track.updateNowPlaying")},
                          {QStringLiteral("artist"), artistFor(track)},
                          {QStringLiteral("track"), track.title},
                          {QStringLiteral("api_key"), settings_.apiKey},
                          {QStringLiteral("sk"), sessionKey}};
    if (track.albumTitle) {
        parameters.insert(QStringLiteral("album"), *track.albumTitle);
    }
    // Zero, negative, NaN and infinite lengths are left out of the request. The lower limit of 1
    // also keeps out values such as 0.4, which would be sent as "0".
    if (std::isfinite(track.duration) && track.duration >= 1) {
        parameters.insert(QStringLiteral("duration"), wholeSeconds(track.duration));
    }
    // The result is ignored: a lost notice is not stored for later, unlike a scrobble.
    sendRequest(parameters, [](bool) {});
}

void LastFMManager::scrobbleIfNeeded(const Track& track, double playedSeconds) {
    QDateTime start;
    {
        std::lock_guard guard(lock_);
        // Before loading it is not known whether anyone is signed in, so the play is accepted for
        // now and loadSession decides whether to send or drop it.
        const bool signedIn = !signIn_.loaded || (signIn_.sessionKey && signIn_.scrobblingEnabled);
        if (!signedIn || !signIn_.currentTrackStart.isValid() || signIn_.currentTrackId != track.id) {
            return;
        }
        // Half the length or four minutes, whichever comes first: a 180-second track counts from
        // 90 seconds, a 600-second one from 240. With a NaN length the second comparison is false
        // and only the 240 seconds count.
        const bool playedEnough = playedSeconds >= 240.0 || playedSeconds >= 0.5 * track.duration;
        if (!playedEnough) {
            return;
        }
        // Taking the start time also clears it, so a second call for the same play stops at the
        // isValid() check above and the play is counted once.
        start = std::exchange(signIn_.currentTrackStart, QDateTime());
        if (!signIn_.loaded) {
            // Its playback is over, so announcing it after loading would name the wrong track as
            // playing.
            signIn_.unannouncedTrack.reset();
            signIn_.deferredScrobbles.append({track, start}); // sent once the sign-in is known
            return;
        }
    }
    scrobble(track, start);
}

// Holds the part shared by live and queued scrobbles. Both callers add api_key and sk before
// sending. The timestamp is the start of the play in whole Unix seconds, not its end.
LastFMManager::Parameters LastFMManager::scrobbleParameters(const QString& artist, const QString& title,
                                                            const std::optional<QString>& album,
                                                            const QDateTime& start) {
    Parameters parameters{{QStringLiteral("method"), QStringLiteral("track.scrobble")},
                          {QStringLiteral("artist"), artist},
                          {QStringLiteral("track"), title},
                          {QStringLiteral("timestamp"), QString::number(start.toSecsSinceEpoch())}};
    if (album) {
        parameters.insert(QStringLiteral("album"), *album);
    }
    return parameters;
}

void LastFMManager::scrobble(const Track& track, const QDateTime& startTime) {
    std::optional<QString> sessionKey;
    {
        std::lock_guard guard(lock_);
        sessionKey = signIn_.sessionKey;
    }
    // Without a key the play is dropped and not queued.
    if (!sessionKey) {
        return;
    }
    Parameters parameters = scrobbleParameters(artistFor(track), track.title, track.albumTitle, startTime);
    parameters.insert(QStringLiteral("api_key"), settings_.apiKey);
    parameters.insert(QStringLiteral("sk"), *sessionKey);
    QPointer<LastFMManager> self(this);
    sendRequest(parameters, [self, track, startTime](bool delivered) {
        // False covers a refusal by the service as well as a network failure, so either one puts
        // the play into the table.
        if (self && !delivered) {
            self->enqueuePendingScrobble(track, startTime);
        }
    });
}

// Main thread; the statement runs on the manager's queue so the window never waits for the database.
void LastFMManager::enqueuePendingScrobble(const Track& track, const QDateTime& startTime) {
    const DatabaseValue album = track.albumTitle ? DatabaseValue(*track.albumTitle) : DatabaseValue(nullptr);
    // Times are stored as seconds with a fraction, so 1500 milliseconds become 1.5. The values are
    // gathered here, before the hop to the queue, so created_at is the moment the failure was
    // handled.
    const DatabaseParams params{track.title, artistFor(track), album, startTime.toMSecsSinceEpoch() / 1000.0,
                                QDateTime::currentMSecsSinceEpoch() / 1000.0};
    queue_->async([this, params] {
        services_.database.execute(
            QStringLiteral("INSERT INTO lastfm_scrobble_queue (track_title, artist, album, "
                           "timestamp, created_at)\nVALUES (?, ?, ?, ?, ?)"),
            params);
    });
}

void LastFMManager::deletePendingScrobble(std::int64_t id) {
    queue_->async([this, id] {
        services_.database.execute(QStringLiteral("DELETE FROM lastfm_scrobble_queue WHERE id = ?"), {id});
    });
}

// The manager's queue, after loadSession. The switch is not consulted: queued plays were made with it on.
void LastFMManager::flushPendingScrobbles() {
    std::optional<QString> sessionKey;
    {
        std::lock_guard guard(lock_);
        sessionKey = signIn_.sessionKey;
    }
    if (!sessionKey) {
        return;
    }
    LastFMScrobbleDAO dao(services_.database);
    QPointer<LastFMManager> self(this);
    // Sends up to flushLimit rows without waiting for one answer before the next request.
    for (const PendingScrobble& row : dao.getPendingScrobbles(flushLimit)) {
        Parameters parameters = scrobbleParameters(row.artist, row.trackTitle, row.album, row.timestamp);
        parameters.insert(QStringLiteral("api_key"), settings_.apiKey);
        parameters.insert(QStringLiteral("sk"), *sessionKey);
        sendRequest(parameters, [self, id = row.id](bool delivered) {
            // A row is deleted only after the service accepted it. On failure nothing is inserted,
            // unlike in scrobble, because the row is still in the table and a second copy would
            // send the play twice.
            if (self && delivered) {
                self->deletePendingScrobble(id);
            }
        });
    }
}
