/*
 * Looks up lyrics through LyricsManager against a local HTTP server and a temporary home
 * directory. A lookup goes to the memory cache, then to a cache file, then to the service, and
 * falls back to the lyrics stored in the track. The server counts its requests, which is how the
 * tests tell a cached answer from a new one. The configuration file naming the server must be
 * written before a manager is created, so the fixture does that in SetUp.
 */
#include "playback/LyricsManager.h"
#include "shared/Paths.h"
#include "support/LocalHttpServer.h"
#include "support/Polling.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

Track track(const QString& title, std::optional<QString> artist, std::optional<QString> lyrics = std::nullopt) {
    Track t;
    // The id is the same for every track, so the caches must tell tracks apart by artist and
    // title.
    t.id = 1;
    t.title = title;
    t.artistName = std::move(artist);
    t.lyrics = std::move(lyrics);
    return t;
}

class LyricsManagerTest : public ::testing::Test {
protected:
    TempHome home;
    LocalHttpServer server;

    void SetUp() override {
        ASSERT_TRUE(server.start());
        QDir().mkpath(home.configHome() + "/Velmora");
        QFile conf(home.configHome() + "/Velmora/services.conf");
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        // Points the lyrics service at the local server. The file is flushed and closed when conf
        // goes out of scope, before the test body creates a manager.
        conf.write("# test server\nlrclib.baseUrl = " + server.baseUrl().toUtf8() + "\n");
    }

    void answer(int status, const QByteArray& body) { server.setResponse("GET", "/api/get", {status, body, "application/json", {}, 0}); }

    // Fetches and waits; checks that the completion never runs before fetchLyrics returns.
    LyricsManager::LyricsResult fetch(LyricsManager& manager, const Track& t) {
        std::optional<LyricsManager::LyricsResult> result;
        bool returned = false;
        manager.fetchLyrics(t, [&](const LyricsManager::LyricsResult& r) {
            // The flag is set after fetchLyrics has returned, so a completion called from inside
            // it, as a cached answer might tempt one to do, fails here.
            EXPECT_TRUE(returned);
            result = r;
        });
        returned = true;
        (void)Polling::until([&] { return result.has_value(); }, 10000);
        EXPECT_TRUE(result.has_value());
        // After a timeout there is no result; a default error lets the caller go on with its
        // comparisons instead of throwing.
        return result.value_or(LyricsError{});
    }

    static QString text(const LyricsManager::LyricsResult& r) {
        // Turns either outcome into one string, so lyrics and errors can be compared in the same
        // way.
        return std::holds_alternative<QString>(r) ? std::get<QString>(r) : "error:" + std::get<LyricsError>(r).errorDescription();
    }

    QString cacheFile(const QString& key) {
        return applicationSupportDirectory() + "/LyricsCache/" + LyricsManager::cacheFileName(key);
    }
};

} // namespace

TEST_F(LyricsManagerTest, AsksTheServiceOnceThenAnswersFromItsCaches) {
    answer(200, R"({"syncedLyrics":"[00:01.00] Open road","plainLyrics":"Open road"})");
    {
        // The scope ends this manager and its memory cache, which leaves the cache file as the one
        // source for the manager created below.
        LyricsManager manager;
        EXPECT_EQ(text(fetch(manager, track("Open Road", "Night Owls"))), "[00:01.00] Open road");
        ASSERT_EQ(server.requests().size(), 1);
        const auto request = server.requests()[0];
        EXPECT_EQ(request.path(), "/api/get");
        EXPECT_TRUE(request.target.startsWith("/api/get?track_name=Open%20Road&artist_name=Night%20Owls"));
        EXPECT_EQ(request.headers.value("user-agent"), "Velmora/1.0");
        // Outer spaces and letter case do not affect the key, so this is the same entry and no
        // second request is made.
        EXPECT_EQ(text(fetch(manager, track("  open road ", "NIGHT OWLS"))), "[00:01.00] Open road");
        EXPECT_EQ(server.requests().size(), 1);
    }
    QFile file(cacheFile("night_owls-open_road"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[00:01.00] Open road");
    LyricsManager fresh;
    // Spaces become underscores in the key, so Open_Road and Open Road share a cache file. The
    // request count stays at 1, which shows that the answer came from disk.
    EXPECT_EQ(text(fetch(fresh, track("Open_Road", "Night_Owls"))), "[00:01.00] Open road");
    EXPECT_EQ(server.requests().size(), 1);
}

struct AnswerCase {
    const char* name;
    int status;
    const char* body;
    std::optional<QString> ownLyrics;
    const char* expected;
};

// Takes the parameter through WithParamInterface because the fixture already derives from Test;
// TestWithParam would bring in that base a second time.
class LyricsAnswerTest : public LyricsManagerTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(LyricsAnswerTest, PicksSyncedThenPlainThenTheTracksOwn) {
    const AnswerCase& c = GetParam();
    answer(c.status, c.body);
    LyricsManager manager;
    EXPECT_EQ(text(fetch(manager, track("Song", "Band", c.ownLyrics))), c.expected);
}

// Null, an empty string and a value of the wrong type all count as missing, and the next source is
// tried: synced, plain, then the track's own. In the last case the own lyrics are empty too, so
// the result is the error.
INSTANTIATE_TEST_SUITE_P(
    Answers, LyricsAnswerTest,
    ::testing::Values(AnswerCase{"PlainWhenSyncedEmpty", 200, R"({"syncedLyrics":"","plainLyrics":"plain"})", std::nullopt, "plain"},
                      AnswerCase{"PlainWhenSyncedNull", 200, R"({"syncedLyrics":null,"plainLyrics":"plain"})", std::nullopt, "plain"},
                      AnswerCase{"OwnWhenBothEmpty", 200, R"({"syncedLyrics":null,"plainLyrics":""})", QString("own"), "own"},
                      AnswerCase{"NoResults", 200, R"({"syncedLyrics":7})", std::nullopt, "error:No lyrics found"},
                      AnswerCase{"ServiceErrorBodyIgnoresStatus", 404, R"({"code":404,"message":"Failed"})", QString("own"), "own"},
                      AnswerCase{"NotJson", 200, "<html>", std::nullopt, "error:No lyrics found"},
                      AnswerCase{"ArrayTopLevel", 200, R"(["x"])", QString(""), "error:No lyrics found"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LyricsManagerTest, TheTracksOwnLyricsAreNotCached) {
    answer(500, "");
    LyricsManager manager;
    EXPECT_EQ(text(fetch(manager, track("Song", "Band", QString("stored")))), "stored");
    EXPECT_EQ(text(fetch(manager, track("Song", "Band", QString("stored")))), "stored");
    // Two requests show that the fallback was not remembered, so lyrics the service gains later
    // can still be found.
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(LyricsManagerTest, ANetworkErrorNeverShowsItsOwnText) {
    // The configured address stays the same but nothing answers there, which makes the request
    // fail at the network level.
    server.stop();
    LyricsManager manager;
    EXPECT_EQ(text(fetch(manager, track("Song", std::nullopt))), "error:No lyrics found");
}

TEST_F(LyricsManagerTest, WithoutArtistTheEmptyArtistIsStillSent) {
    answer(200, R"({"plainLyrics":"x"})");
    LyricsManager manager;
    fetch(manager, track("Solo", std::nullopt));
    ASSERT_EQ(server.requests().size(), 1);
    // The target ends right after the equals sign: the parameter is present with no value.
    EXPECT_TRUE(server.requests()[0].target.endsWith("artist_name="));
    // With no artist the key begins with the hyphen that separates the two parts, and the file
    // name encodes it as %2D.
    EXPECT_TRUE(QFile::exists(cacheFile("-solo")));
    EXPECT_TRUE(LyricsManager::cacheFileName("-solo").startsWith("%2D"));
}

TEST_F(LyricsManagerTest, AnEmptyCacheFileIsAnAnswer) {
    QDir().mkpath(applicationSupportDirectory() + "/LyricsCache");
    QFile empty(cacheFile("band-song"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    LyricsManager manager;
    // An empty file is a valid cached answer, unlike an empty string from the service, which is
    // passed over.
    EXPECT_EQ(text(fetch(manager, track("Song", "Band"))), "");
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(LyricsManagerTest, ClearCacheMakesTheNextLookupAskAgain) {
    answer(200, R"({"plainLyrics":"x"})");
    LyricsManager manager;
    fetch(manager, track("Song", "Band"));
    manager.clearCache();
    EXPECT_TRUE(QDir(applicationSupportDirectory() + "/LyricsCache").isEmpty());
    fetch(manager, track("Song", "Band"));
    // The second request happens only if both caches were emptied; an entry left in memory or on
    // disk would have answered the lookup.
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(LyricsManagerTest, AnOverlongFileNameLeavesTheAnswerInMemoryOnly) {
    answer(200, R"({"plainLyrics":"long"})");
    LyricsManager manager;
    // Each slash is encoded as %2F, so 400 of them make 1200 characters, far above the 255 bytes
    // that common file systems allow for a name. Writing the file fails, and the second lookup
    // must come from memory.
    const QString title(400, QChar('/'));
    EXPECT_EQ(text(fetch(manager, track(title, "Band"))), "long");
    EXPECT_EQ(text(fetch(manager, track(title, "Band"))), "long");
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(LyricsCacheNamesTest, KeysAndFileNames) {
    EXPECT_EQ(LyricsManager::cacheKey("Open Road", QString("Night Owls")), "night_owls-open_road");
    // Outer blanks are trimmed and letters lowered, but the tab inside stays; it is the space
    // character that turns into an underscore.
    EXPECT_EQ(LyricsManager::cacheKey(" Tab\tInside ", std::nullopt), "-tab\tinside");
    const struct {
        const char* key;
        const char* file;
    } table[] = {
        {"night_owls-open_road", "night%5Fowls%2Dopen%5Froad.txt"},
        {"björk-jóga", "björk%2Djóga.txt"},
        {"../../etc/passwd", "%2E%2E%2F%2E%2E%2Fetc%2Fpasswd.txt"},
        {"a b", "a%20b.txt"},
        {"日本-歌", "日本%2D歌.txt"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(LyricsManager::cacheFileName(QString::fromUtf8(row.key)), QString::fromUtf8(row.file)) << row.key;
    }
}
