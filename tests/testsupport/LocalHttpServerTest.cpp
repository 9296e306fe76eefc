/*
 * Sends requests to LocalHttpServer with curl and checks both sides: what the client receives from
 * the response table, and what the server recorded of the request. Each test has a server of its
 * own, so recorded requests do not mix.
 */
#include "support/AudioFixtures.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

// curl is the real client here, so the server's answers are checked against a real HTTP peer.
TEST(LocalHttpServerTest, AnswersFromItsTableAndRecordsTheRequest) {
    LocalHttpServer server;
    server.setResponse("GET", "/api/get", {200, R"({"syncedLyrics":"[00:01.00] la"})", "application/json", {}, 0});
    ASSERT_TRUE(server.start());

    QString out;
    // %26 is an encoded ampersand: the query has to be split before it is decoded, or A&B would
    // break into two parameters.
    const QString url = server.baseUrl() + "/api/get?track_name=A%26B&artist_name=x";
    ASSERT_EQ(AudioFixtures::run("curl", {"-s", "-H", "User-Agent: test", url}, &out), 0);
    EXPECT_EQ(out.toStdString(), R"({"syncedLyrics":"[00:01.00] la"})");

    ASSERT_EQ(server.requests().size(), 1);
    const auto request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path(), "/api/get");
    EXPECT_EQ(request.query("track_name"), "A&B");
    EXPECT_EQ(request.headers.value("user-agent"), "test");
}

TEST(LocalHttpServerTest, UnknownPathsGet404AndPostBodiesArrive) {
    LocalHttpServer server;
    server.setResponse("POST", "/2.0/", {201, "ok", "text/plain", {}, 0});
    ASSERT_TRUE(server.start());
    QString out;
    // Without its fail option curl exits with 0 on a 404 too, so the status is checked through the
    // printed code.
    ASSERT_EQ(AudioFixtures::run("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", server.baseUrl() + "/nope"}, &out), 0);
    EXPECT_EQ(out, "404");
    // The -d option makes curl send a POST; the body "ok" is printed first, then the status after
    // a space.
    ASSERT_EQ(AudioFixtures::run("curl", {"-s", "-w", " %{http_code}", "-d", "method=track.scrobble", server.baseUrl() + "/2.0/"}, &out), 0);
    EXPECT_EQ(out, "ok 201");
    EXPECT_EQ(server.requests().last().body, "method=track.scrobble");
}
