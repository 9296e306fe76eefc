/*
 * Runs HttpClient against a small HTTP server started inside the test. A test sets the response
 * for a method and path, starts the server, builds a request from its base URL, and then checks
 * both the result and what the server received. Most requests block in sendAndWait(); the last
 * test uses send() with a queue for its completion. Percent-encoding is checked without a server.
 */
#include "platform/HttpClient.h"
#include "shared/DispatchQueue.h"
#include "support/LocalHttpServer.h"

#include <QThread>

#include <gtest/gtest.h>

#include <future>

TEST(HttpClientTest, QueryValuesStayOneValueWhateverTheyHold) {
    LocalHttpServer server;
    server.setResponse("GET", "/api/get", {200, "{}", "application/json", {{"X-Extra", "1"}}, 0});
    ASSERT_TRUE(server.start());
    HttpClient client;
    // Holds characters that have a meaning in a URL: a bare "&" would split the value, "#" would
    // start the fragment, and "+" can be read as a space.
    const QString title = "Rock & Roll = 1+1/2 ~ ünï \"q\" #x";
    HttpRequest request;
    request.url = HttpClient::makeUrl(server.baseUrl(), "/api/get", {{"track_name", title}, {"artist_name", "A"}});
    request.headers = {{"User-Agent", "Velmora-test"}};
    const auto result = client.sendAndWait(request);
    ASSERT_TRUE(result.ok()) << result.errorMessage().toStdString();
    EXPECT_EQ(result->status, 200);
    // The server sends "X-Extra", and the lookup is done with the name in lower case.
    EXPECT_EQ(result->headers.value("x-extra"), "1");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].query("track_name"), title);
    EXPECT_EQ(server.requests()[0].query("artist_name"), "A");
    EXPECT_EQ(server.requests()[0].headers.value("user-agent"), "Velmora-test");
}

TEST(HttpClientTest, PercentEncodingLeavesOnlyTheUnreservedSet) {
    EXPECT_EQ(HttpClient::percentEncode("aZ09-._~"), "aZ09-._~");
    // A space becomes %20 and not "+". Text outside ASCII is encoded byte by byte from its UTF-8
    // form, so "é" below gives two groups.
    EXPECT_EQ(HttpClient::percentEncode("a b&c=d+e/f?"), "a%20b%26c%3Dd%2Be%2Ff%3F");
    EXPECT_EQ(HttpClient::percentEncode("é"), "%C3%A9");
}

TEST(HttpClientTest, AnHttpErrorStatusIsAResponseAndBodiesArePosted) {
    LocalHttpServer server;
    server.setResponse("POST", "/2.0/", {403, R"({"error":9})", "application/json", {}, 0});
    ASSERT_TRUE(server.start());
    HttpClient client;
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(server.baseUrl() + "/2.0/");
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = "method=auth.getMobileSession";
    const auto result = client.sendAndWait(request);
    // The result is ok() because a response arrived; the caller has to look at the status to see
    // the 403.
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->status, 403);
    EXPECT_EQ(result->body, R"({"error":9})");
    EXPECT_EQ(server.requests()[0].body, "method=auth.getMobileSession");
}

TEST(HttpClientTest, TimeOutsAndRefusedConnectionsAreErrors) {
    LocalHttpServer server;
    server.setResponse("GET", "/slow", {200, "late", "text/plain", {}, 1500});
    ASSERT_TRUE(server.start());
    HttpClient client;
    HttpRequest slow;
    slow.url = QUrl(server.baseUrl() + "/slow");
    // Must stay well below the delay set for "/slow", or the response would arrive in time.
    slow.timeoutSeconds = 0.3;
    EXPECT_FALSE(client.sendAndWait(slow).ok());

    // The address is taken while the server runs and used after stop(), when nothing listens there
    // any more.
    const QString closedBase = server.baseUrl();
    server.stop();
    HttpRequest refused;
    refused.url = QUrl(closedBase + "/anything");
    const auto result = client.sendAndWait(refused);
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(result.errorMessage().isEmpty());
}

TEST(HttpClientTest, TheCompletionRunsOnTheNamedQueue) {
    LocalHttpServer server;
    server.setResponse("GET", "/x", {200, "ok", "text/plain", {}, 0});
    ASSERT_TRUE(server.start());
    HttpClient client;
    DispatchQueue lyrics("com.velmora.lyrics");
    std::promise<bool> onQueue;
    HttpRequest request;
    request.url = QUrl(server.baseUrl() + "/x");
    // The queue is asked from inside the completion, because the same question after the wait
    // would be about the test's own thread.
    client.send(request, lyrics, [&](Result<HttpResponse> r) { onQueue.set_value(r.ok() && lyrics.isCurrent()); });
    auto future = onQueue.get_future();
    // The limit makes a completion that never runs fail the test instead of blocking it.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(future.get());
}
