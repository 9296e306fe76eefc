/*
 * Drives a RemoteServerManager over real loopback sockets and compares the bytes, status codes and
 * bodies that come back. The fixture picks a free port, stores it in the preferences and builds
 * the server on first use; startServer() waits until it runs and then keeps its token for the
 * requests. The helpers of remote_wire block the test's thread in recv() without running an event
 * loop, so answers have to come from work done off that thread. Tables of cases cover routing,
 * authorization, size limits and ports. The case without a secret service needs another
 * environment, so a plain test runs this same program again as a child.
 */
#include "support/PlayerManagerFixture.h"

#include "remote/NowPlayingSnapshot.h"
#include "remote/RemoteAddress.h"
#include "remote/RemoteAuthToken.h"
#include "remote/RemoteRequest.h"
#include "remote/RemoteServerManager.h"
#include "remote/RemoteWire.h"
#include "support/QtPrinters.h"
#include "support/SpawnedProgram.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>

using namespace player_fixture;
using namespace remote_wire;

namespace {

// Holds what the server is built from that the base fixture lacks: the snapshot and a keychain
// account of the test's own. Tests that must see the state before the token is read call
// server().start() themselves instead of startServer().
class RemoteServerTest : public PlayerManagerFixture {
protected:
    // The base runs first because the preferences written here are its own. freePort() has closed
    // its probe by the time it returns, so the port is free for the server to bind later.
    void SetUp() override {
        PlayerManagerFixture::SetUp();
        port = freePort();
        preferences.setInteger(RemoteServerManager::portKey, port);
    }

    // Built on the first call, so a test can still change the preferences beforehand, and a test
    // that needs no server makes none. Later calls return the same object, also after stop().
    RemoteServerManager& server() {
        if (!server_) {
            server_ = std::make_unique<RemoteServerManager>(
                RemoteServerManager::Dependencies{preferences, keychain, player(), queue, snapshot, account});
        }
        return *server_;
    }

    // A failed ASSERT leaves this helper but not the calling test, which would then go on with an
    // empty token. The token is asked for after the start, and this is what makes or loads it.
    void startServer() {
        server().start();
        ASSERT_TRUE(waitUntil([this] { return server().isRunning(); }));
        token = server().authToken().toUtf8();
    }

    // The server goes first, since it was built from the keychain, the snapshot and the base's
    // objects. The keychain item is removed while the base fixture is still up, so a run leaves no
    // entry behind under its process id.
    void TearDown() override {
        server_.reset();
        keychain.remove(RemoteAuthToken::keychainService, account);
        PlayerManagerFixture::TearDown();
    }

    // Declared before server_, so it is destroyed after it even if TearDown() did not run.
    NowPlayingSnapshot snapshot;
    // An item of this test's own: test programs run side by side on one keyring.
    const QString account = QStringLiteral("bearer_token-%1-%2")
                                .arg(QCoreApplication::applicationPid())
                                .arg(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::unique_ptr<RemoteServerManager> server_;
    quint16 port = 0;
    // The token as it was when startServer() returned. It does not follow a later
    // storeAuthToken(), which lets a test send the replaced token on purpose.
    QByteArray token;
};

// The first two answers are compared whole, so the order of the headers, their spelling and an
// additional header would all show up as a failure. Content-Length 24 is the length of
// {"error":"unauthorized"}, counted in bytes.
TEST_F(RemoteServerTest, AnswersWithExactlyTheFourHeaders) {
    startServer();
    EXPECT_EQ(get(port, "GET", "/api/status"),
              "HTTP/1.1 401 Unauthorized\r\n"
              "Content-Type: application/json\r\n"
              "Content-Length: 24\r\n"
              "Access-Control-Allow-Origin: *\r\n"
              "Connection: close\r\n"
              "\r\n"
              R"({"error":"unauthorized"})");
    // Outside /api/ an unknown path is 404 without a token being asked for, and the body is plain
    // text, not JSON.
    EXPECT_EQ(get(port, "GET", "/nope"),
              "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n"
              "Access-Control-Allow-Origin: *\r\nConnection: close\r\n\r\nNot Found");
    // The body depends on the player's state, so just its start is pinned: a brace and a quote
    // mean an object with at least one key.
    const QByteArray status = get(port, "GET", "/api/status", token);
    EXPECT_EQ(statusOf(status), 200);
    EXPECT_TRUE(status.contains("\r\nContent-Type: application/json\r\n")) << status.constData();
    EXPECT_TRUE(bodyOf(status).startsWith("{\"")) << status.constData();
    // The status line has 36 bytes: 9 for "HTTP/1.1 ", 4 for "500 ", 21 for the reason and 2 for
    // the line end.
    EXPECT_EQ(RemoteServerManager::httpResponse({500, "text/plain", "x"}).left(36),
              "HTTP/1.1 500 Internal Server Error\r\n");
}

// The path is matched as the bytes sent, with no decoding and no resolving of dot segments. So
// "/api/../index.html" still counts as below /api/ and gets 401, while "/index.html?x=1" is not
// the page and gets 404.
TEST_F(RemoteServerTest, RoutesByThePathAsSent) {
    startServer();
    struct Case {
        QByteArray request;
        int status;
        QByteArray bodyStart;
    };
    // Ends one header line only; the cases add the second "\r\n" that closes the head.
    const QByteArray bearer = "Authorization: Bearer " + token + "\r\n";
    // Below /api/ the token is checked before the route: "/api/xyz" is 401 without it and a JSON
    // 404 with it, so a stranger can't learn which routes exist. "/api" without the slash is
    // outside and gives the plain 404. A request line that can't be parsed gets the page. A token
    // in the query or in a cookie does not count, and a preflight OPTIONS gets no exception.
    const QList<Case> cases = {
        {"GET / HTTP/1.1\r\n\r\n", 200, "<!DOCTYPE html>"},
        {"GET /index.html HTTP/1.1\r\n\r\n", 200, "<!DOCTYPE html>"},
        {"POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 200, "<!DOCTYPE html>"},
        {"GET /index.html?x=1 HTTP/1.1\r\n\r\n", 404, "Not Found"},
        {"GET /api HTTP/1.1\r\n" + bearer + "\r\n", 404, "Not Found"},
        {"GET /api/xyz HTTP/1.1\r\n\r\n", 401, R"({"error":"unauthorized"})"},
        {"GET /api/xyz HTTP/1.1\r\n" + bearer + "\r\n", 404, R"({"error":"not found"})"},
        {"GET /../etc/passwd HTTP/1.1\r\n\r\n", 404, "Not Found"},
        {"GET /%2e%2e/x HTTP/1.1\r\n\r\n", 404, "Not Found"},
        {"GET /index.html/../x HTTP/1.1\r\n\r\n", 404, "Not Found"},
        {"GET /api/../index.html HTTP/1.1\r\n\r\n", 401, R"({"error":"unauthorized"})"},
        {"GET //index.html HTTP/1.1\r\n\r\n", 404, "Not Found"},
        {"GET \xff\xfe HTTP/1.1\r\n\r\n", 200, "<!DOCTYPE html>"},
        {"GARBAGE\r\n\r\n", 200, "<!DOCTYPE html>"},
        {"\r\n\r\n", 200, "<!DOCTYPE html>"},
        {"GET /api/status?token=" + token + " HTTP/1.1\r\n\r\n", 401, R"({"error":"unauthorized"})"},
        {"GET /api/status HTTP/1.1\r\nCookie: token=" + token + "\r\n\r\n", 401, R"({"error":"unauthorized"})"},
        {"OPTIONS /api/playback/next HTTP/1.1\r\nOrigin: http://evil.example\r\n"
         "Access-Control-Request-Headers: authorization\r\n\r\n",
         401, R"({"error":"unauthorized"})"},
    };
    for (const Case& c : cases) {
        const QByteArray answer = exchange(port, c.request);
        EXPECT_EQ(statusOf(answer), c.status) << c.request.constData();
        // A prefix is enough, as the page is long; the failure message is cut to 200 bytes for the
        // same reason.
        EXPECT_TRUE(bodyOf(answer).startsWith(c.bodyStart)) << c.request.constData() << answer.left(200).constData();
    }
}

// The header's name is matched in any case, blanks around the value are dropped, and the bare
// token without "Bearer " is accepted too.
TEST_F(RemoteServerTest, ChecksTheBearerToken) {
    startServer();
    struct Case {
        QByteArray header;
        int status;
    };
    // A made token has 32 characters, so left(31) is one short and the added "0" makes one too
    // many. "x" plus mid(1) keeps the length and changes the first character; as "x" is no hex
    // digit, it differs whatever the token is.
    const QList<Case> cases = {
        {"Authorization: Bearer " + token, 200},
        {"authorization:Bearer " + token, 200},
        {"Authorization: bearer " + token, 200},
        {"AUTHORIZATION: \t Bearer " + token + " \t", 200},
        {"Authorization: " + token, 200},
        {"Authorization: Bearer " + token.left(31), 401},
        {"Authorization: Bearer " + token + "0", 401},
        {"Authorization: Bearer x" + token.mid(1), 401},
        {"Authorization: Bearer ", 401},
        {"X-Authorization: Bearer " + token, 401},
    };
    for (const Case& c : cases) {
        const QByteArray answer = exchange(port, "GET /api/status HTTP/1.1\r\n" + c.header + "\r\n\r\n");
        EXPECT_EQ(statusOf(answer), c.status) << c.header.constData();
    }
    // Only header lines count: a body that holds the header does not.
    const QByteArray inBody = "POST /api/playback/next HTTP/1.1\r\nContent-Length: 60\r\n\r\nAuthorization: Bearer " + token;
    // The blank line ends the head before the token comes, so the request counts as one without
    // authorization.
    EXPECT_EQ(statusOf(exchange(port, inBody)), 401);
}

TEST_F(RemoteServerTest, TakesTheSchemeNameInAnyCase) {
    startServer();
    struct Case {
        QByteArray value;
        int status;
    };
    // The scheme's name may stand there more than once. Taking the inner "BEARER " out of
    // "BeBEARER arer " leaves "Bearer ", and this must be accepted as well. A tab or nothing in
    // place of the space leaves the name in the value, which then differs from the token.
    QList<Case> cases = {
        {"BEARER " + token, 200},
        {"bEaReR " + token, 200},
        {"Bearer bearer " + token, 200},
        {"BeBEARER arer " + token, 200},
        // Only the scheme's name is read in any case: the token must match exactly, after one space.
        {"BEARER\t" + token, 401},
        {"BEARER" + token, 401},
        {"Basic " + token, 401},
    };
    // With a letter in it, the upper-case form is another token and must fail. With digits alone
    // it would be the same token and rightly get 200, so the case is left out.
    if (token.toUpper() != token) { // all but never: a token of digits alone has no case
        cases.append({"BEARER " + token.toUpper(), 401});
    }
    for (const Case& c : cases) {
        const QByteArray answer =
            exchange(port, "GET /api/status HTTP/1.1\r\nAuthorization: " + c.value + "\r\n\r\n");
        EXPECT_EQ(statusOf(answer), c.status) << c.value.constData();
    }
}

TEST_F(RemoteServerTest, ComparesTokensWithoutLookingAtWhereTheyDiffer) {
    struct Case {
        QByteArray a, b;
        bool equal;
    };
    // Covers equal and unequal lengths, and empty input on one side and on both. The last pair
    // holds a NUL byte, so its length is given as 5: read as C strings, both sides would be "abc"
    // and wrongly equal.
    for (const Case& c : QList<Case>{{"abcd", "abcd", true},
                                     {"abcd", "xbcd", false},
                                     {"abcd", "abcx", false},
                                     {"abcd", "abc", false},
                                     {"abcd", "abcde", false},
                                     {"", "", true},
                                     {"", "a", false},
                                     {QByteArray("abc\0d", 5), "abc", false}}) {
        EXPECT_EQ(RemoteRequest::constantTimeEquals(c.a, c.b), c.equal) << c.a.constData() << "/" << c.b.constData();
    }
}

// A real HTTP client, next to the raw sockets of the other tests, has to accept the answers as
// well.
TEST_F(RemoteServerTest, CurlReachesTheAPIWithTheToken) {
    startServer();
    QProcess curl;
    // The body goes to /dev/null and -w prints the status, so standard output holds just the three
    // digits.
    curl.start("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", "-H", "Authorization: Bearer " + token,
                        QStringLiteral("http://127.0.0.1:%1/api/queue").arg(port)});
    ASSERT_TRUE(curl.waitForFinished(20000));
    EXPECT_EQ(curl.readAllStandardOutput(), "200");
    // "@-" makes curl take the body from its standard input, which is written below.
    curl.start("curl", {"-s", "-X", "POST", "--data-binary", "@-", "-H", "Authorization: Bearer " + token,
                        QStringLiteral("http://127.0.0.1:%1/api/playback/pause").arg(port)});
    curl.write(QByteArray(1 << 20, 'x')); // a body the server never reads must not spoil the answer
    // curl waits for the end of its input before it sends the body; without this it would hang
    // until the 20 s are over.
    curl.closeWriteChannel();
    ASSERT_TRUE(curl.waitForFinished(20000));
    EXPECT_EQ(curl.readAllStandardOutput(), R"({"ok":true})");
    // curl reports a connection reset in the middle of the transfer through its exit code, even
    // when the body has been printed.
    EXPECT_EQ(curl.exitCode(), 0);
}

TEST_F(RemoteServerTest, GathersARequestUntilItsHeadersEnd) {
    startServer();
    // Ends with a single "\r\n", so the request is not complete until the blank line at the end of
    // auth arrives.
    const QByteArray head = "GET /api/status HTTP/1.1\r\nHost: x\r\n";
    const QByteArray auth = "Authorization: Bearer " + token + "\r\n\r\n";
    // The pause of 100 ms between the writes makes them likely to reach the server as separate
    // reads.
    EXPECT_EQ(statusOf(exchange(port, Exchange{{head, auth}, 100})), 200);
    // The end itself in two pieces.
    EXPECT_EQ(statusOf(exchange(port, Exchange{{head + auth.chopped(2), "\r\n"}, 50})), 200);
    // "\r\n" and then the end of sending: the page.
    EXPECT_EQ(statusOf(exchange(port, Exchange{{"\r\n"}, 0, true})), 200);
    // A request line without a blank line and then the end of sending is still a request.
    EXPECT_EQ(statusOf(exchange(port, Exchange{{"GET /nope HTTP/1.1\r\n"}, 0, true})), 404);
    // Over 64 KiB without the end, and a head of 64 KiB + 1 with its end in one write or in pieces.
    const QByteArray badRequest = RemoteServerManager::httpResponse({400, "text/plain", "Bad Request"});
    // 16 bytes of request line, 3 of "X: " and 65536 of filling make 65555 bytes, which is 19 over
    // the limit of 65536. No blank line follows, so the refusal has to come from the size alone.
    const QByteArray big = "GET / HTTP/1.1\r\nX: " + QByteArray(64 * 1024, 'a');
    EXPECT_EQ(exchange(port, big), badRequest);
    const QByteArray overCap = big.left(64 * 1024 + 1) + "\r\n\r\n";
    EXPECT_EQ(exchange(port, overCap), badRequest);
    // The limit must hold for the sum of the reads: 40000 bytes are within it, and the other 25541
    // bring the total to 65541.
    EXPECT_EQ(exchange(port, Exchange{{overCap.left(40000), overCap.mid(40000)}, 50}), badRequest);
    EXPECT_EQ(exchange(port, Exchange{{overCap.chopped(2), "\r\n"}, 50}), badRequest);
    // The client is still sending 1 MiB when the refusal is due, and the answer must arrive whole
    // all the same.
    EXPECT_EQ(exchange(port, big + QByteArray(1 << 20, 'a') + "\r\n\r\n"), badRequest);
    // The other side of the limit: a head of exactly 65536 bytes before its closing blank line is
    // still served.
    EXPECT_EQ(statusOf(exchange(port, big.left(64 * 1024) + "\r\n\r\n")), 200);
    // A 1 MiB body after a complete request: the whole answer arrives.
    const QByteArray post = "POST /api/playback/pause HTTP/1.1\r\n" + auth + QByteArray(1 << 20, 'b');
    EXPECT_EQ(bodyOf(exchange(port, post)), R"({"ok":true})");
}

// Nothing sent gets a close without an answer, while a request that was begun but not ended gets
// 400.
TEST_F(RemoteServerTest, ClosesSilentConnectionsAndAnswersPastThem) {
    startServer();
    const int silent = connectTo(port);
    EXPECT_EQ(readToEnd(silent), QByteArray()); // closed, nothing said
    ::close(silent);

    const int slow = connectTo(port);
    sendAll(slow, "GET / HTTP/1.1\r\n");
    // recv() gives up after 10 s and statusOf() then yields 0, so the server's own time limit has
    // to be shorter than that.
    EXPECT_EQ(statusOf(readToEnd(slow)), 400);
    ::close(slow);

    // More silent connections than places: a request still gets the page, and so does one after them.
    QList<int> open;
    // These stay open during the next request, so the server has to make room by itself. A connect
    // that failed would put -1 in the list, and closing -1 does nothing but return an error.
    for (int i = 0; i < 200; ++i) {
        open << connectTo(port);
    }
    EXPECT_EQ(statusOf(get(port, "GET", "/")), 200);
    for (int fd : open) {
        ::close(fd);
    }
    EXPECT_EQ(statusOf(get(port, "GET", "/")), 200);
}

TEST_F(RemoteServerTest, AnswersOnlyTheLocalNetwork) {
    struct Case {
        const char* address;
        bool local;
    };
    for (const Case& c : QList<Case>{{"127.0.0.1", true},      {"127.8.9.10", true},       {"10.1.2.3", true},
                                     {"172.16.0.1", true},     {"172.31.255.255", true},   {"172.32.0.1", false},
                                     {"172.15.255.255", false}, {"192.168.1.20", true},    {"192.169.0.1", false},
                                     {"169.254.3.4", true},    {"100.64.0.1", true},       {"100.127.255.255", true},
                                     {"100.128.0.1", false},   {"8.8.8.8", false},         {"::1", true},
                                     {"fd12:3456::1", true},   {"fc00::1", true},          {"fe80::1", true},
                                     {"febf::1", true},        {"fec0::1", false},         {"2001:db8::1", false},
                                     {"::ffff:192.168.0.2", true}, {"::ffff:8.8.8.8", false}, {"0.0.0.0", false}}) {
        EXPECT_EQ(RemoteAddress::isLocalNetworkPeer(QHostAddress(QString::fromLatin1(c.address))), c.local)
            << c.address;
    }
}

TEST_F(RemoteServerTest, ListensOnTheConfiguredPortAndPublishesItsState) {
    struct Case {
        std::optional<std::int64_t> stored;
        quint16 port;
    };
    // Values from 1025 to 65535 are taken as they are; anything else falls back to 8080, including
    // 65536, which would become 0 if it were cut to 16 bits. The unset case stands first because
    // the cases share one file, in which a later one may leave a value.
    for (const Case& c : QList<Case>{{std::nullopt, 8080}, {0, 8080}, {1024, 8080}, {1025, 1025},
                                     {65535, 65535}, {65536, 8080}, {-1, 8080}}) {
        Preferences prefs(dir.filePath("ports.json"), 0.0);
        if (c.stored) {
            prefs.setInteger(RemoteServerManager::portKey, *c.stored);
        }
        EXPECT_EQ(RemoteServerManager::configuredPort(prefs), c.port) << c.stored.value_or(-99);
    }
    // Serves as the observer's identity for the notification center; it has no other use.
    QObject owner;
    int posts = 0;
    NotificationCenter::defaultCenter().addObserver(&owner, Notifications::remoteServerStateChanged,
                                                    [&](const Notification&) { ++posts; });
    startServer();
    EXPECT_GE(posts, 1);
    // There is no URL on a machine without a suitable address, so its form is checked only when
    // there is one.
    if (server().serverURL()) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^http://\\d+\\.\\d+\\.\\d+\\.\\d+:%1$").arg(port))
                        .match(*server().serverURL())
                        .hasMatch())
            << server().serverURL()->toStdString();
    }
    // Also on IPv6 loopback.
    QTcpSocket v6;
    v6.connectToHost(QHostAddress::LocalHostIPv6, port);
    EXPECT_TRUE(v6.waitForConnected(3000));
    v6.abort();

    server().stop();
    ASSERT_TRUE(waitUntil([this] { return !server().isRunning(); }));
    EXPECT_FALSE(server().serverURL());
    // The port must be closed, not merely reported as stopped: connectTo() gives -1 when the
    // connect is refused.
    EXPECT_EQ(connectTo(port), -1);
    // A restart ends running, whatever the order of the reports.
    server().start();
    server().start();
    ASSERT_TRUE(waitUntil([this] { return server().isRunning(); }));
    // Gives a late report from the listener that the second start() ended time to arrive; it must
    // not turn isRunning() back to false.
    spin(100);
    EXPECT_TRUE(server().isRunning());

    // A port that is taken: the server stays stopped and says so.
    QTcpServer squatter;
    // Takes the neighbour of the server's own port. At 65535 it goes down by one, as 65536 would
    // wrap to 0 and mean any free port.
    ASSERT_TRUE(squatter.listen(QHostAddress::Any, port == 65535 ? 65534 : port + 1));
    preferences.setInteger(RemoteServerManager::portKey, squatter.serverPort());
    // The server is still running on its old port here, so start() has to end that first and then
    // fail on the new one. Counting from zero keeps the posts of the earlier starts out of the
    // wait.
    posts = 0;
    server().start();
    ASSERT_TRUE(waitUntil([&] { return posts >= 2; }));
    spin(50);
    EXPECT_FALSE(server().isRunning());
    EXPECT_FALSE(server().serverURL());
}

// Follows one token through its life: made at first use, the same in the keychain and from
// authToken(), then replaced while the server runs.
TEST_F(RemoteServerTest, TheTokenIsMadeOnceKeptAndReplaced) {
    startServer();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(QString::fromUtf8(token)).hasMatch()) << token.constData();
    EXPECT_EQ(keychain.read(RemoteAuthToken::keychainService, account), token);
    EXPECT_EQ(server().authToken().toUtf8(), token);
    EXPECT_NE(RemoteAuthToken::make(), RemoteAuthToken::make());

    const QByteArray fresh = RemoteAuthToken::make().toUtf8();
    server().storeAuthToken(QString::fromUtf8(fresh));
    // No restart in between: the very next request must already be judged by the new token, and
    // the old one, still in the fixture's field, must fail.
    EXPECT_EQ(statusOf(get(port, "GET", "/api/status", token)), 401);
    EXPECT_EQ(statusOf(get(port, "GET", "/api/status", fresh)), 200);
    EXPECT_EQ(keychain.read(RemoteAuthToken::keychainService, account), fresh);
    // Writes out pending changes first, so that the file read below is up to date. The token may
    // be in the keychain but not in this plain file.
    preferences.flush();
    QFile stored(dir.filePath("preferences.json"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_FALSE(stored.readAll().contains(fresh));
}

TEST_F(RemoteServerTest, ATokenOfAnEarlierVersionMovesIntoTheKeychain) {
    preferences.setString(RemoteAuthToken::legacyPreferenceKey, "0123456789abcdef0123456789abcdef");
    // Not startServer(), because that asks for the token, which would move it before the next
    // check can see it still in the preferences.
    server().start();
    ASSERT_TRUE(waitUntil([this] { return server().isRunning(); }));
    EXPECT_TRUE(preferences.contains(RemoteAuthToken::legacyPreferenceKey)); // not read at start
    // This request is the first thing that needs the token, so it triggers the move: afterwards
    // the old key is gone and the keychain holds the same value.
    EXPECT_EQ(statusOf(get(port, "GET", "/api/status", "0123456789abcdef0123456789abcdef")), 200);
    EXPECT_FALSE(preferences.contains(RemoteAuthToken::legacyPreferenceKey));
    EXPECT_EQ(keychain.read(RemoteAuthToken::keychainService, account),
              QByteArray("0123456789abcdef0123456789abcdef"));
}

// The child half: a run without a secret service keeps one token for the whole run.
TEST_F(RemoteServerTest, ChildWithoutSecretServiceKeepsOneToken) {
    // In a normal run a secret service may be there, so the test skips itself unless the parent
    // test below has set the variable.
    if (qEnvironmentVariableIsEmpty("VELMORA_REMOTE_CHILD")) {
        GTEST_SKIP() << "run by WithoutASecretServiceOneTokenServesTheRun in a child process";
    }
    startServer();
    EXPECT_FALSE(server().isAuthTokenPersistent());
    // Without storage, a token made anew for each request would fail here, since the client keeps
    // sending the first one.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(statusOf(get(port, "GET", "/api/status", token)), 200);
    }
    EXPECT_EQ(server().authToken().toUtf8(), token);
}

// A plain TEST, as the parent needs no server of its own. The variables are set through env for
// the child alone. The bus address names a socket that does not exist, so no secret service can be
// reached, and the filter keeps the child to the one test.
TEST(RemoteServerChild, WithoutASecretServiceOneTokenServesTheRun) {
    const QString child = QStringLiteral("VELMORA_REMOTE_CHILD=1 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "
                                         "%1 --gtest_filter=RemoteServerTest.ChildWithoutSecretServiceKeepsOneToken")
                              .arg(QCoreApplication::applicationFilePath());
    const SpawnedProgram run = spawnProgram("/bin/sh", {"-c", "env " + child}, true, 120000);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The exit code is 0 for a skipped test too. The count of passed tests shows that the child's
    // test really ran.
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.toStdString();
}

} // namespace
