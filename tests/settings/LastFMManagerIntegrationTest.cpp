/*
 * Runs the client's sign-in side against a local HTTP server, a real keychain item and a temporary
 * preferences file. The signing, form encoding, endpoint and answer checks are static and compared
 * by value. The login tests set the server's answer first, then turn the callback-based login into
 * a returned outcome and look at what it left in the manager, the preferences and the keychain.
 * Keychain changes made by a login or a logout are polled for, while the manager's own state is
 * read directly. The session tests cover what a start finds in storage.
 */
#include "settings/LastFMTestSupport.h"

#include <QSignalSpy>

using namespace lastfm_test;

namespace {

struct LoginOutcome {
    bool done = false;
    // Empty until the callback has run, so check done before dereferencing it.
    std::optional<Result<QString>> result;
};

// Turns the callback into a return value by polling until the callback has set done, for at most
// 15 s. After a timeout done is still false and result is empty.
LoginOutcome login(LastFMManager& manager, const QString& name, const QString& password) {
    LoginOutcome outcome;
    manager.login(name, password, [&](Result<QString> r) {
        // The result goes in before done is set, so a true done means there is a result to read.
        outcome.result.emplace(std::move(r));
        outcome.done = true;
    });
    Polling::until([&] { return outcome.done; }, 15000);
    return outcome;
}

} // namespace

TEST(LastFMSigning, SignsTheRawSortedPairsAndEncodesTheBody) {
    // The login test below sends the same name, password and key and expects the same digest in
    // its request, so these values and both digests change together.
    const LastFMManager::Parameters parameters{{"method", "auth.getMobileSession"},
                                               {"username", "alice"},
                                               {"password", QStringLiteral("p&ss w=rd+ü")},
                                               {"api_key", apiKey}};
    const auto signedParameters = LastFMManager::signParameters(parameters, apiSecret);
    EXPECT_EQ(signedParameters.value("api_sig"), "9c8aeefc2730c5a4fae863e701e8b92a");
    // "format" is never part of the signature.
    auto withFormat = parameters;
    withFormat.insert("format", "json");
    EXPECT_EQ(LastFMManager::signParameters(withFormat, apiSecret).value("api_sig"),
              "9c8aeefc2730c5a4fae863e701e8b92a");

    const QByteArray body = LastFMManager::formEncodedPairs(signedParameters);
    // The password holds the characters that would break a form body: & would end the pair, =
    // would look like a separator, and a bare + is read as a space by form decoders. The ü goes
    // out as its two UTF-8 bytes, C3 BC.
    EXPECT_TRUE(body.contains("password=p%26ss%20w%3Drd%2B%C3%BC")) << body.toStdString();
    EXPECT_TRUE(body.endsWith("&format=json"));
    // The encoder itself appends the format pair, once and last; the one-pair map below gets it
    // too.
    EXPECT_EQ(body.count("format="), 1);
    EXPECT_EQ(formValue(body, "password"), QStringLiteral("p&ss w=rd+ü"));
    // The query characters RFC 3986 allows stay as they are.
    const QByteArray plain = LastFMManager::formEncodedPairs({{"track", "a-b._~!$'()*,;:@/?"}});
    EXPECT_EQ(plain, "track=a-b._~!$'()*,;:@/?&format=json");
}

TEST(LastFMSigning, AcceptsOnlySecureOrLocalEndpointsAndOnlyCleanSuccesses) {
    struct Case {
        const char* endpoint;
        bool usable;
    };
    // https is accepted for a remote host, plain http just for the loopback names and addresses.
    // That matters because a login body carries the password in readable form. A loopback host
    // does not rescue another scheme such as ftp.
    for (const Case& c : {Case{"https://ws.audioscrobbler.com/2.0/", true},
                          Case{"http://127.0.0.1:8080/2.0/", true}, Case{"http://[::1]:8080/2.0/", true},
                          Case{"http://localhost/2.0/", true}, Case{"http://example.org/2.0/", false},
                          Case{"ftp://127.0.0.1/2.0/", false}, Case{"not a url", false}, Case{"", false}}) {
        EXPECT_EQ(LastFMManager::isUsableEndpoint(c.endpoint), c.usable) << c.endpoint;
    }
    struct Answer {
        int status;
        const char* body;
        bool accepted;
    };
    // Status and body both count. The service can report an error with status 200, so a 200 whose
    // object has an error member is refused, as are an empty body, an array and HTML. Another 2xx
    // such as 202 passes.
    for (const Answer& a :
         {Answer{200, "{}", true}, Answer{202, R"({"scrobbles":{}})", true}, Answer{500, "{}", false},
          Answer{200, R"({"error":9,"message":"x"})", false}, Answer{200, "", false},
          Answer{200, "[1]", false}, Answer{200, "<html>", false}}) {
        EXPECT_EQ(LastFMManager::isAcceptedAnswer(a.status, a.body), a.accepted) << a.status << " " << a.body;
    }
}

TEST(LastFMLogin, RefusesAnswersWithoutAUsableSessionAndKeepsNothing) {
    // An error object, an empty body, a session without a name and a session whose name is a
    // number. The last two do carry a key, which must not be kept on its own.
    for (const QByteArray& body :
         {QByteArray(R"({"error":4,"message":"Invalid username or password"})"), QByteArray(),
          QByteArray(R"({"session":{"key":"k"}})"), QByteArray(R"({"session":{"key":"k","name":7}})")}) {
        LastFMHarness h;
        h.answer(200, body);
        // Starting with no key and waiting for the load means that whatever is found afterwards
        // could only have come from the login.
        LastFMManager& manager = h.startWithStoredSession({});
        const LoginOutcome outcome = login(manager, "alice", "pw");
        ASSERT_TRUE(outcome.done);
        ASSERT_FALSE(outcome.result->ok()) << body.toStdString();
        // The caller gets this one text in all four cases, even where the service sent a message
        // of its own.
        EXPECT_EQ(outcome.result->errorMessage(), "Authentication failed");
        EXPECT_FALSE(manager.isAuthenticated());
        EXPECT_FALSE(h.keychain.read(h.service, LastFMManager::keychainAccount).has_value());
        EXPECT_FALSE(h.preferences.contains(LastFMManager::usernameKey));
    }
}

TEST(LastFMLogin, StoresTheSessionInTheKeychainAndPublishesTheServicesName) {
    LastFMHarness h;
    // Planted so the test can see that a new login clears the old preference.
    h.preferences.setString(LastFMManager::legacySessionKey, "old-key");
    // The service spells the name "Alice" while the login is typed as "alice", which shows that
    // the service's spelling is the one kept.
    h.answer(200, R"({"session":{"name":"Alice","key":"sk-new","subscriber":0}})");
    LastFMManager& manager = h.make();
    QSignalSpy authenticated(&manager, &LastFMManager::isAuthenticatedChanged);
    const LoginOutcome outcome = login(manager, "alice", QStringLiteral("p&ss w=rd+ü"));
    ASSERT_TRUE(outcome.done && outcome.result->ok()) << outcome.result->errorMessage().toStdString();
    EXPECT_EQ(outcome.result->value(), "Alice");
    EXPECT_TRUE(manager.isAuthenticated());
    EXPECT_EQ(manager.username(), "Alice");
    EXPECT_EQ(authenticated.count(), 1);
    EXPECT_EQ(h.preferences.stringValue(LastFMManager::usernameKey), "Alice");
    EXPECT_FALSE(h.preferences.contains(LastFMManager::legacySessionKey));
    // Polled because the keychain write may land after the login callback has already reported
    // success.
    EXPECT_TRUE(Polling::until(
        [&] { return h.keychain.read(h.service, LastFMManager::keychainAccount) == QByteArray("sk-new"); }));

    const auto requests = h.requestsFor("auth.getMobileSession");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path(), "/2.0/");
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(formValue(requests[0].body, "api_sig"), "9c8aeefc2730c5a4fae863e701e8b92a");
    EXPECT_TRUE(requests[0].body.endsWith("&format=json"));
    // The password stays nowhere.
    ASSERT_TRUE(h.preferences.flush());
    // Reads the file itself and not the preferences object, hence the flush just before: without
    // it a password still waiting to be written would go unnoticed.
    QFile stored(h.preferences.filePath());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_FALSE(stored.readAll().contains("p&ss"));

    manager.logout();
    EXPECT_FALSE(manager.isAuthenticated());
    EXPECT_EQ(manager.username(), "");
    EXPECT_FALSE(h.preferences.contains(LastFMManager::usernameKey));
    EXPECT_TRUE(Polling::until([&] { return !h.keychain.read(h.service, LastFMManager::keychainAccount); }));
}

TEST(LastFMLogin, ReportsTransportErrorsBadEndpointsAndMissingKeys) {
    LastFMHarness h;
    const QString endpoint = h.endpoint();
    // With the server stopped the request gets no answer, and the error must differ from the one
    // for a refused login.
    h.server.stop();
    LoginOutcome outcome = login(h.make(), "alice", "pw");
    ASSERT_TRUE(outcome.done);
    EXPECT_FALSE(outcome.result->ok());
    EXPECT_NE(outcome.result->errorMessage(), "Authentication failed");
    EXPECT_FALSE(outcome.result->errorMessage().isEmpty());

    // This server keeps running, so the empty request list at the end shows that the bad endpoint
    // and the missing keys were turned down before anything was sent.
    LastFMHarness local;
    outcome = login(local.make({apiKey, apiSecret, "http://example.org/2.0/"}), "alice", "pw");
    EXPECT_EQ(outcome.result->errorMessage(), "Invalid base URL");
    outcome = login(local.make({{}, {}, local.endpoint()}), "alice", "pw");
    EXPECT_EQ(outcome.result->errorMessage(), LastFMManager::notSetUpMessage);
    // A key without its secret counts as not set up too, since no request could be signed.
    outcome = login(local.make({apiKey, {}, local.endpoint()}), "alice", "pw");
    EXPECT_EQ(outcome.result->errorMessage(), LastFMManager::notSetUpMessage);
    // Leaves time for a stray request to arrive before the list is checked.
    Polling::runFor(100);
    EXPECT_TRUE(local.server.requests().isEmpty());
}

TEST(LastFMSession, MovesTheLegacyPreferenceIntoTheKeychain) {
    LastFMHarness h;
    h.preferences.setString(LastFMManager::legacySessionKey, "legacy-key");
    h.preferences.setString(LastFMManager::usernameKey, "bob");
    LastFMManager& manager = h.startWithStoredSession({});
    EXPECT_TRUE(manager.isAuthenticated());
    EXPECT_EQ(manager.username(), "bob");
    EXPECT_EQ(h.keychain.read(h.service, LastFMManager::keychainAccount), QByteArray("legacy-key"));
    EXPECT_FALSE(h.preferences.contains(LastFMManager::legacySessionKey));
    EXPECT_TRUE(manager.keepsSignInAcrossRuns());

    // The next run reads the keychain.
    LastFMManager& next = h.startWithStoredSession({});
    // No key was passed in and the legacy preference is gone, so this sign-in can only come from
    // the keychain item the first run wrote. The earlier manager reference is dead by now, because
    // the harness replaced the object behind it.
    EXPECT_TRUE(next.isAuthenticated());
}

TEST(LastFMSession, StartsSignedOutWithNothingStored) {
    LastFMHarness h;
    LastFMManager& manager = h.startWithStoredSession({});
    EXPECT_FALSE(manager.isAuthenticated());
    EXPECT_EQ(manager.username(), "");
    // With no preference stored, scrobbling is on by default.
    EXPECT_TRUE(manager.isScrobblingEnabled());
}
