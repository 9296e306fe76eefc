#pragma once

#include "platform/Keychain.h"
#include "settings/LastFMManager.h"
#include "shared/Preferences.h"
#include "support/LocalHttpServer.h"
#include "support/Polling.h"
#include "support/TestLibrary.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace lastfm_test {

inline const QString apiKey = QStringLiteral("0123456789abcdef0123456789abcdef");
inline const QString apiSecret = QStringLiteral("s3cret");

// One value of a form-encoded body, decoded.
inline QString formValue(const QByteArray& body, const QString& key) {
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq > 0 && QString::fromUtf8(pair.left(eq)) == key) {
            return QUrl::fromPercentEncoding(pair.mid(eq + 1));
        }
    }
    return {};
}

inline bool formHas(const QByteArray& body, const QString& key) {
    return body.startsWith(key.toUtf8() + '=') || body.contains('&' + key.toUtf8() + '=');
}

// A client over a real library, a real keychain item under a service name of the test's own and a
// local stand-in for the service; the item is deleted at the end.
struct LastFMHarness {
    QTemporaryDir dir;
    TestLibrary library;
    Preferences preferences{dir.filePath(QStringLiteral("preferences.json")), 0.0};
    Keychain keychain;
    LocalHttpServer server;
    const QString service =
        QStringLiteral("com.velmora.test.lastfm.") + QUuid::createUuid().toString(QUuid::Id128);
    std::unique_ptr<LastFMManager> manager;

    LastFMHarness() { server.start(); }
    ~LastFMHarness() {
        manager.reset();
        keychain.remove(service, LastFMManager::keychainAccount);
    }

    QString endpoint() const { return server.baseUrl() + QStringLiteral("/2.0/"); }
    void answer(int status, const QByteArray& body) {
        LocalHttpServer::Response response;
        response.status = status;
        response.body = body;
        server.setResponse(QStringLiteral("POST"), QStringLiteral("/2.0/"), response);
    }

    LastFMManager& make(LastFMManager::Settings settings) {
        manager = std::make_unique<LastFMManager>(
            settings, LastFMManager::Services{library.db(), preferences, keychain, HttpClient::shared()},
            service);
        return *manager;
    }
    LastFMManager& make() { return make({apiKey, apiSecret, endpoint()}); }

    // Started and published: the state a run has after its first idle.
    LastFMManager& startWithStoredSession(const QByteArray& sessionKey = "sk-stored") {
        if (!sessionKey.isEmpty()) {
            EXPECT_TRUE(keychain.write(service, LastFMManager::keychainAccount, sessionKey));
        }
        LastFMManager& m = make();
        m.start();
        EXPECT_TRUE(Polling::until([&] { return m.isSessionLoaded(); }, 10000));
        Polling::runFor(20); // the published state arrives through the main queue
        return m;
    }

    QList<LocalHttpServer::Request> requestsFor(const QString& method) const {
        QList<LocalHttpServer::Request> found;
        for (const auto& r : server.requests()) {
            if (formValue(r.body, QStringLiteral("method")) == method) {
                found.append(r);
            }
        }
        return found;
    }
    QString queueCount() {
        return library.scalar(QStringLiteral("SELECT COUNT(*) FROM lastfm_scrobble_queue"));
    }
};

} // namespace lastfm_test
