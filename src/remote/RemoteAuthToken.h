#pragma once

#include <QString>

#include <atomic>
#include <mutex>
#include <optional>

class Keychain;
class Preferences;

// The remote control's bearer token: 32 lower-case hex digits from the system's random source, kept
// in the keychain and cached for the run, so it stays the same from one request to the next even
// when the keychain can only keep it in memory. A token an earlier version left in the preferences
// is moved into the keychain. Any thread.
class RemoteAuthToken {
public:
    static inline const QString keychainService = QStringLiteral("com.velmora.remote");
    static inline const QString keychainAccount = QStringLiteral("bearer_token");
    static inline const QString legacyPreferenceKey = QStringLiteral("remoteControlToken");

    // `account`: the keychain item's account name (tests give each run one of its own).
    RemoteAuthToken(Keychain& keychain, Preferences& preferences, QString account = keychainAccount);

    // Made and stored on first need.
    QString current();
    // The same as UTF-8, as a request presents it.
    QByteArray currentUtf8();
    void store(const QString& token);
    // False when the token will not outlive this run.
    bool isPersistent() const;
    // True once current() has read or made the token: it no longer touches the keychain.
    bool isLoaded() const { return loaded_; }

    static QString make();

private:
    QString load();

    Keychain& keychain_;
    Preferences& preferences_;
    const QString account_;
    void keep(const QString& token);

    std::mutex lock_; // guards cached_ and cachedUtf8_; held across the keychain's first read so only one
                      // token is made
    std::optional<QString> cached_;
    QByteArray cachedUtf8_;
    std::atomic<bool> loaded_{false};
};
