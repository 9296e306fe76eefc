/*
 * Runs artwork lookups against a local HTTP server that plays MusicBrainz, the cover archive,
 * fanart.tv and TheAudioDB. Albums go from a release search to the archive; artists go from an
 * artist search to fanart and then TheAudioDB, each later step using the id or URL of the reply
 * before it. The tests set the replies first, start a lookup through the manager, and then compare
 * both the outcome and the requests that arrived. Searches pass through a shared spacer that lets
 * one start per second, and results are cached by name, so each fresh lookup needs a new name.
 */
#include "metadata/ArtworkWebRequests.h"
#include "support/LogCapture.h"
#include "support/Polling.h"
#include "support/QtPrinters.h"

#include "ArtworkWebFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

using Album = std::pair<QString, std::optional<QString>>;

// The id is put into the JSON unescaped, so it must not contain quotes or backslashes.
QByteArray releases(const QString& id) { return QByteArray(R"({"releases":[{"id":")") + id.toUtf8() + R"("}]})"; }

class ArtworkOnlineSourcesTest : public ArtworkWebFixture {};

} // namespace

TEST_F(ArtworkOnlineSourcesTest, AlbumLookupAsksMusicBrainzThenTheArchiveWithOneValuePerParameter) {
    answer("/mb/ws/2/release/", releases("rel-1"));
    answer("/caa/release/rel-1/front-500", png(600, 400), "image/png");
    // Each special character could break the query in its own way: quotes would end the phrase,
    // the backslash would escape what follows, and &fmt=xml would become a parameter of its own.
    const QString title = R"(Bridge "Over" \ Water&fmt=xml)";
    EXPECT_EQ(describe(wait([&](auto c) { manager->loadAlbumArtwork(title, QString("Simon & Garfunkel"), c); })),
              "300x200");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path(), "/mb/ws/2/release/");
    // Quotes and backslash are escaped for the search syntax, while the ampersands arrive as plain
    // text inside the one value.
    EXPECT_EQ(requests[0].query("query"), R"(release:"Bridge \"Over\" \\ Water&fmt=xml" AND artist:"Simon & Garfunkel")");
    EXPECT_EQ(requests[0].query("fmt"), "json");
    // Looks at the raw target, because the decoded value above can't show whether the ampersand
    // was encoded on the way.
    EXPECT_FALSE(requests[0].target.contains("&fmt=xml")) << requests[0].target.constData();
    EXPECT_EQ(requests[0].headers.value("user-agent"), QByteArray("Velmora/1.0 ( ") + kContact + " )");
    EXPECT_EQ(requests[1].path(), "/caa/release/rel-1/front-500");
    // The application's own user agent, with its contact address, goes to MusicBrainz only.
    EXPECT_FALSE(requests[1].headers.value("user-agent").startsWith("Velmora"));

    // Stored under the album's key: the next request is answered without the web.
    EXPECT_EQ(describe(wait([&](auto c) { manager->loadAlbumArtwork(title, QString("Simon & Garfunkel"), c); })),
              "300x200");
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(ArtworkOnlineSourcesTest, ArtistLookupSendsTheNameAsOneValueAndFanartItsKey) {
    answer("/mb/ws/2/artist/", R"({"artists":[{"id":"art-7"}]})");
    // The picture's URL points back to the same server, so the third request is recorded as well.
    answer("/fanart/v3/music/art-7", R"({"artistthumb":[{"url":")" + server.baseUrl().toUtf8() + R"(/img/a.png"}]})");
    answer("/img/a.png", png(500, 500), "image/png");
    EXPECT_EQ(describe(wait([&](auto c) { manager->loadArtistArtwork("Simon & Garfunkel", c); })), "300x300");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    // Artists are searched by the bare name, without the field prefix and quotes of the album
    // query.
    EXPECT_EQ(requests[0].query("query"), "Simon & Garfunkel");
    EXPECT_EQ(requests[0].query("fmt"), "json");
    EXPECT_EQ(requests[1].query("api_key"), kFanartKey);
    EXPECT_EQ(requests[2].path(), "/img/a.png");
}

namespace {

// One scripted conversation: the settings to leave out, the replies by path, and what must come of
// it. An empty expected text means that any error will do as long as no picture is returned.
struct ReplyCase {
    const char* name;
    bool artist; // else an album lookup
    QStringList dropSettings;
    QMap<QString, LocalHttpServer::Response> answers; // by path
    QString expected;
    QStringList expectedPaths; // exactly these, in order
};

LocalHttpServer::Response json(const QByteArray& body) { return {200, body, "application/json", {}, 0}; }

} // namespace

TEST_F(ArtworkOnlineSourcesTest, RepliesAreReadDefensively) {
    const QByteArray base = server.baseUrl().toUtf8();
    // TheAudioDB takes its key as part of the path, so the path to answer and to expect is built
    // from the test's key.
    const QString tadb = QString("/tadb/api/v1/json/%1/search.php").arg(kAudioDbKey);
    const auto artistFound = json(R"({"artists":[{"id":"a1"}]})");
    // The path list proves what was not asked as much as what was. An empty artist list ends the
    // lookup at once, while a refused file URL from fanart moves it on to TheAudioDB, whose file
    // URL is refused too. A source without its key is skipped. The logo of 800x310 is scaled by
    // 0.375 to 300x116, and the 300x600 picture to 150x300.
    const QList<ReplyCase> cases = {
        {"archive answers an HTML page", false, {},
         {{"/mb/ws/2/release/", json(releases("r1"))},
          {"/caa/release/r1/front-500", {200, "<html>Not here</html>", "text/html", {}, 0}}},
         "No data received", {"/mb/ws/2/release/", "/caa/release/r1/front-500"}},
        {"release search not JSON", false, {}, {{"/mb/ws/2/release/", {200, "<html/>", "text/html", {}, 0}}},
         "Failed to parse response", {"/mb/ws/2/release/"}},
        {"no artists: fanart and TheAudioDB are not asked", true, {}, {{"/mb/ws/2/artist/", json(R"({"artists":[]})")}},
         "No artwork found", {"/mb/ws/2/artist/"}},
        {"fanart with only a logo", true, {},
         {{"/mb/ws/2/artist/", artistFound},
          {"/fanart/v3/music/a1", json(R"({"hdmusiclogo":[{"url":")" + base + R"(/img/logo.png"}]})")},
          {"/img/logo.png", {200, png(800, 310), "image/png", {}, 0}}},
         "300x116", {"/mb/ws/2/artist/", "/fanart/v3/music/a1", "/img/logo.png"}},
        {"TheAudioDB artists null", true, {"fanart.key"},
         {{"/mb/ws/2/artist/", artistFound}, {tadb, json(R"({"artists":null})")}},
         "No artwork found", {"/mb/ws/2/artist/", tadb}},
        {"TheAudioDB fanart field when the thumb is empty", true, {"fanart.key"},
         {{"/mb/ws/2/artist/", artistFound},
          {tadb, json(R"({"artists":[{"strArtistThumb":"","strArtistFanart":")" + base + R"(/img/f.png"}]})")},
          {"/img/f.png", {200, png(300, 600), "image/png", {}, 0}}},
         "150x300", {"/mb/ws/2/artist/", tadb, "/img/f.png"}},
        {"file URLs in replies are refused", true, {},
         {{"/mb/ws/2/artist/", artistFound},
          {"/fanart/v3/music/a1", json(R"({"artistthumb":[{"url":"file:///etc/hostname"}]})")},
          {tadb, json(R"({"artists":[{"strArtistThumb":"file:///etc/hostname"}]})")}},
         "No artwork found", {"/mb/ws/2/artist/", "/fanart/v3/music/a1", tadb}},
        {"a redirect to a file gives no image", false, {},
         {{"/mb/ws/2/release/", json(releases("r1"))},
          {"/caa/release/r1/front-500", {302, "", "text/plain", {{"Location", "file:///etc/hostname"}}, 0}}},
         "", {"/mb/ws/2/release/", "/caa/release/r1/front-500"}},
        {"no fanart key: TheAudioDB is asked", true, {"fanart.key"},
         {{"/mb/ws/2/artist/", artistFound},
          {tadb, json(R"({"artists":[{"strArtistThumb":")" + base + R"(/img/t.png"}]})")},
          {"/img/t.png", {200, png(40, 40), "image/png", {}, 0}}},
         "300x300", {"/mb/ws/2/artist/", tadb, "/img/t.png"}},
        {"no MusicBrainz contact: nothing is sent", false, {"musicbrainz.contact"}, {}, "No artwork found", {}},
    };
    int n = 0;
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests and replies of the previous case would otherwise mix with the paths compared
        // below.
        server.clear();
        writeConfig(c.dropSettings);
        for (auto it = c.answers.begin(); it != c.answers.end(); ++it) {
            server.setResponse("GET", it.key(), it.value());
        }
        // A new name for each case gives a new cache key, so no case is answered from an earlier
        // one's picture.
        const QString name = QString("Name %1").arg(++n);
        const auto result = wait([&](auto done) {
            if (c.artist) {
                manager->loadArtistArtwork(name, done);
            } else {
                manager->loadAlbumArtwork(name, QString("Artist"), done);
            }
        });
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(std::holds_alternative<QImage>(result)) << describe(result).toStdString();
        } else {
            EXPECT_EQ(describe(result), c.expected);
        }
        EXPECT_EQ(paths(), c.expectedPaths);
    }
}

TEST_F(ArtworkOnlineSourcesTest, OversizedImagesAreCutOffWithAndWithoutContentLength) {
    // A valid 8x8 picture followed by 30 MiB of padding. PNG decoders stop at the end chunk, so
    // only the size limit can make this lookup fail.
    const QByteArray big = png(8, 8) + QByteArray(30 * 1024 * 1024, '\0');
    for (const bool withLength : {true, false}) {
        SCOPED_TRACE(withLength ? "Content-Length" : "until the connection closes");
        server.clear();
        Polling::runFor(300); // the previous reply's sending has stopped
        // The counter is read before and after, so only this round's bytes are judged.
        const qint64 before = server.bodyBytesTaken();
        answer("/mb/ws/2/release/", releases("big"));
        LocalHttpServer::Response image{200, big, "image/png", {}, 0};
        image.withContentLength = withLength;
        image.pauseEveryMiB = 100; // loopback outruns any reader; a real line does not
        server.setResponse("GET", "/caa/release/big/front-500", image);
        const auto result = wait([&](auto c) {
            // Two titles, so that the second round doesn't depend on what the first left behind.
            manager->loadAlbumArtwork(withLength ? "Big One" : "Big Two", QString("A"), c);
        });
        EXPECT_FALSE(std::holds_alternative<QImage>(result));
        const qint64 taken = server.bodyBytesTaken() - before;
        // Beyond the client's 20 MiB only what the sockets' buffers hold.
        EXPECT_LE(taken, qint64(28) * 1024 * 1024) << taken;
        // With a declared length the client can refuse before reading the body, so only what had
        // already gone into the buffers was taken. Without one it has to count up to its limit,
        // and the bound above allows 8 MiB on top of 20.
        if (withLength) {
            EXPECT_LT(taken, qint64(8) * 1024 * 1024) << "the header alone refuses it: " << taken;
        }
    }
}

TEST_F(ArtworkOnlineSourcesTest, AMissingKeyIsNamedOnceAndNeverSent) {
    writeConfig({"theaudiodb.key", "fanart.key"});
    answer("/mb/ws/2/artist/", R"({"artists":[{"id":"a1"}]})");
    LogCapture log;
    // Two lookups with both keys missing: each must find nothing, yet each missing key is logged
    // once in all.
    for (const char* name : {"First", "Second"}) {
        EXPECT_EQ(describe(wait([&](auto c) { manager->loadArtistArtwork(name, c); })), "No artwork found");
    }
    // Only the MusicBrainz searches went out; neither fanart nor TheAudioDB was contacted without
    // a key.
    EXPECT_EQ(paths(), QStringList({"/mb/ws/2/artist/", "/mb/ws/2/artist/"}));
    EXPECT_EQ(log.linesWith("theaudiodb.key").size(), 1) << log.lines().join("\n").toStdString();
    EXPECT_EQ(log.linesWith("fanart.key").size(), 1);

    // With the keys back, both services are asked and have nothing to offer. This puts the keys
    // into real requests, so the log is then searched for their values.
    writeConfig({});
    answer("/fanart/v3/music/a1", "{}");
    answer(QString("/tadb/api/v1/json/%1/search.php").arg(kAudioDbKey), R"({"artists":null})");
    EXPECT_EQ(describe(wait([&](auto c) { manager->loadArtistArtwork("Third", c); })), "No artwork found");
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(kAudioDbKey) || line.contains(kFanartKey)) << line.toStdString();
    }
}

TEST_F(ArtworkOnlineSourcesTest, OneMusicBrainzSpacingForEveryLookup) {
    answer("/mb/ws/2/release/", R"({"releases":[]})");
    answer("/mb/ws/2/artist/", R"({"artists":[]})");
    int done = 0;
    // Read before the first lookup, so it can't be later than the first start and serves as the
    // base for the lower bounds.
    const qint64 asked = server.elapsedMs();
    for (const char* title : {"One", "Two", "Three"}) {
        manager->loadAlbumArtwork(title, QString("A"), [&](const auto&) { ++done; });
    }
    // An artist search among the album searches shows that both kinds share one spacing.
    manager->loadArtistArtwork("Somebody", [&](const auto&) { ++done; });
    ASSERT_TRUE(Polling::until([&] { return done == 4; }, 15000));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4);
    QList<qint64> times;
    for (const auto& r : requests) {
        times << r.arrivalMs;
    }
    std::sort(times.begin(), times.end());
    // For i = 3 the arrival must be at least 2998 ms after asking: three full seconds less 2 ms
    // for rounding. The 1600 ms limit catches a spacer that waits much longer than a second
    // between starts.
    for (int i = 1; i < times.size(); ++i) {
        // Starts are a second apart, so the i-th cannot arrive before i seconds have passed; what
        // reaches the stand-in server comes later by the HTTP thread's and its own event loop's
        // delays, which a busy machine stretches unevenly (an earlier arrival held up shortens the
        // gap to the next, never the time since the first start).
        EXPECT_GE(times[i] - asked, i * 1000 - 2) << i;
        EXPECT_LT(times[i] - times[i - 1], 1600) << i;
    }
}

TEST_F(ArtworkOnlineSourcesTest, LookupsOfOneAlbumShareOneRequestChain) {
    // The 200 ms delay keeps the first search open while the other lookups join it.
    answer("/mb/ws/2/release/", releases("same"), "application/json", 200);
    answer("/caa/release/same/front-500", png(500, 500), "image/png");
    int pictures = 0;
    for (int i = 0; i < 200; ++i) {
        manager->loadAlbumArtwork("Uncovered", QString("Band"), [&](const ArtworkManager::ArtworkResult& r) {
            pictures += std::holds_alternative<QImage>(r) ? 1 : 0;
        });
    }
    // All 200 callers must get a picture, though the paths below show one search and one download.
    ASSERT_TRUE(Polling::until([&] { return pictures == 200; }, 15000)) << pictures;
    EXPECT_EQ(paths(), QStringList({"/mb/ws/2/release/", "/caa/release/same/front-500"}));
}

TEST_F(ArtworkOnlineSourcesTest, TheWaitIsBoundedNewestFirst) {
    answer("/mb/ws/2/release/", R"({"releases":[]})");
    QStringList answered;
    for (int i = 0; i < 101; ++i) {
        manager->loadAlbumArtwork(QString("Album %1").arg(i), QString("A"), [&answered, i](const auto& r) {
            answered << QString("%1:%2").arg(i).arg(describe(r));
        });
    }
    // Of 101 lookups one starts at once and 100 want to wait. With room for 60, 40 are dropped and
    // answered right away; together with the started one that makes 41.
    ASSERT_TRUE(Polling::until([&] { return answered.size() >= 41; }, 5000)) << answered.size();
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(spacer->waitingCount(), 60);
    // The next start takes one lookup from the queue, and its empty reply brings the answers to
    // 42.
    ASSERT_TRUE(Polling::until([&] { return server.requests().size() == 2; }, 3000));
    ASSERT_TRUE(Polling::until([&] { return answered.size() == 42; }, 3000));
    // The requests reach the spacer in the pool's order, so only the counts are fixed here; the order
    // itself is the spacer's own test.
    for (const QString& a : answered.mid(0, 40)) {
        EXPECT_TRUE(a.endsWith(":No artwork found")) << a.toStdString();
    }
}

TEST(MusicBrainzSpacerTest, FirstAtOnceThenNewestFirstAndTheOldestDropped) {
    // 0.3 seconds between starts and room for three waiting entries.
    MusicBrainzSpacer spacer(0.3, 3);
    std::mutex m;
    QStringList events;
    // The callbacks and this thread share events, so both lock. The lock must not be held while
    // calling schedule(), which can run a callback before it returns.
    auto log = [&](QString e) {
        std::lock_guard lock(m);
        events << e;
    };
    // 0 starts at once and 1, 2, 3 fill the queue. Then 4 pushes out 1 and 5 pushes out 2, the
    // oldest each time, leaving 3, 4 and 5.
    for (int i = 0; i < 6; ++i) {
        spacer.schedule([&, i] { log(QString("start %1").arg(i)); }, [&, i] { log(QString("drop %1").arg(i)); });
    }
    {
        std::lock_guard lock(m);
        EXPECT_EQ(events, QStringList({"start 0", "drop 1", "drop 2"}));
    }
    EXPECT_EQ(spacer.waitingCount(), 3);
    ASSERT_TRUE(Polling::until([&] { return spacer.waitingCount() == 0; }, 3000));
    // An entry may leave the queue just before its start callback has logged, so the last one gets
    // a moment to finish.
    QThread::msleep(50);
    std::lock_guard lock(m);
    // The waiting entries start newest first: 5, 4, 3.
    EXPECT_EQ(events, QStringList({"start 0", "drop 1", "drop 2", "start 5", "start 4", "start 3"}));
}
