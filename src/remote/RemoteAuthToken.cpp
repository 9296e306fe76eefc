/*
 * Hands out one token per object from a cache that is filled on first use. Both getters take the
 * lock and, when the cache is empty, pass the result of load() to keep(); load() prefers the
 * keychain, then the old preference, then a fresh token. store() replaces keychain entry and cache
 * under the same lock.
 */
#include "remote/RemoteAuthToken.h"

#include "platform/Keychain.h"
#include "shared/Preferences.h"

#include <QRandomGenerator>

RemoteAuthToken::RemoteAuthToken(Keychain& keychain, Preferences& preferences, QString account)
    : keychain_(keychain), preferences_(preferences), account_(std::move(account)) {}

QString RemoteAuthToken::current() {
    std::lock_guard guard(lock_);
    if (!cached_) {
        keep(load());
    }
    return *cached_;
}

QByteArray RemoteAuthToken::currentUtf8() {
    std::lock_guard guard(lock_);
    if (!cached_) {
        keep(load());
    }
    return cachedUtf8_;
}

// Called with lock_ held. Both forms are set together so the two getters cannot disagree.
void RemoteAuthToken::keep(const QString& token) {
    cached_ = token;
    cachedUtf8_ = token.toUtf8();
    loaded_ = true;
}

void RemoteAuthToken::store(const QString& token) {
    std::lock_guard guard(lock_);
    // A keychain that refuses keeps it in memory (isPersistent turns false); the cache serves either way.
    (void)keychain_.write(keychainService, account_, token.toUtf8());
    keep(token);
}

bool RemoteAuthToken::isPersistent() const {
    return keychain_.isPersistent();
}

QString RemoteAuthToken::make() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString token;
    for (quint32 word : words) {
        // Padding to eight digits keeps the length fixed: 0xAB becomes 000000ab, and four words
        // give 32 digits.
        token += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    }
    return token;
}

// Called with lock_ held, which is not recursive, so nothing here may call current() or store().
QString RemoteAuthToken::load() {
    // A secret does not stay in the preferences file, whichever copy wins.
    const QString legacy = preferences_.stringValue(legacyPreferenceKey).value_or(QString());
    if (preferences_.contains(legacyPreferenceKey)) {
        preferences_.remove(legacyPreferenceKey);
    }
    const std::optional<QByteArray> stored = keychain_.read(keychainService, account_);
    // An empty keychain item counts as none.
    if (stored && !stored->isEmpty()) {
        return QString::fromUtf8(*stored);
    }
    const QString token = legacy.isEmpty() ? make() : legacy;
    (void)keychain_.write(keychainService, account_, token.toUtf8());
    return token;
}
