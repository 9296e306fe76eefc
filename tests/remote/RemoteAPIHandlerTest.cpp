/*
 * Checks the player's remote interface: routing by method and path, query parsing, the effect of
 * commands on a live player and queue, and the JSON and cover answers. Commands only take effect
 * once the event loop runs, so most tests go through request(), which answers, lets the command
 * run and waits for the player. Playback state and artwork come from a snapshot the tests fill by
 * hand, while queue position and length come from the live queue, so the two may differ. The
 * RemoteQuery tests at the end need no player.
 */
#include "support/PlayerManagerFixture.h"

#include "remote/NowPlayingSnapshot.h"
#include "remote/RemoteAPIHandler.h"
#include "remote/RemoteQuery.h"
#include "support/QtPrinters.h"

#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

using namespace player_fixture;

namespace {

class RemoteAPIHandlerTest : public PlayerManagerFixture {
protected:
    // Built on first use and then kept for the rest of the test, so all requests of one test meet
    // the same handler.
    RemoteAPIHandler& handler() {
        if (!handler_) {
            handler_ = std::make_unique<RemoteAPIHandler>(
                RemoteAPIHandler::Dependencies{player(), queue, snapshot, nullptr});
        }
        return *handler_;
    }

    // Three entries, the first playing; the notices of getting there are dropped.
    void playThree() {
        a = addTrack("a");
        b = addTrack("b");
        c = addTrack("c");
        queue.setQueue({a, b, c}, 0);
        player().playQueueIndex(0);
        settle();
        // On failure this leaves only playThree(); the test that called it still continues.
        ASSERT_EQ(player().playbackState(), PlaybackState::playing);
        notices.take();
    }

    // Answers, then lets the queued command run on the main queue and the player act on it.
    RemoteAPIResponse request(const QString& method, const QString& path) {
        // The answer is taken before the command has run. A 200 therefore means the request was
        // accepted, not that anything changed: skipping to index 99 answers ok and leaves the
        // queue alone.
        RemoteAPIResponse response = handler().handle(method, path);
        spin(10);
        settle();
        return response;
    }

    NowPlayingSnapshot snapshot;
    // Declared after `snapshot`, so it is destroyed first and never outlives what it reports on.
    std::unique_ptr<RemoteAPIHandler> handler_;
    Track a, b, c;
};

// A body that is not a JSON object comes back as an empty object, so it shows up in the tests as
// missing keys.
QJsonObject json(const RemoteAPIResponse& response) {
    return QJsonDocument::fromJson(response.body).object();
}

// The cases share one player and run in order, each starting where the last one left it. After the
// skip to 2 and then to 1, the rejected skips must all still find index 1, so moving a line
// changes what its neighbors expect.
TEST_F(RemoteAPIHandlerTest, RoutesParametersAndCommands) {
    playThree();
    struct Case {
        const char* method;
        const char* path;
        int status;
        QByteArray body;
        QStringList notices; // what the player announced afterwards
        // The queue position after the command. A value of -1 turns off the checks on position and
        // on notices other than the time.
        int currentIndex;
    };
    // Bodies are compared as whole byte strings, so spacing counts as well.
    const QByteArray ok = R"({"ok":true})";
    // A value that can't be read gets the same answer as one that is absent: "abc", an empty value
    // and "%2012", which decodes to a space and 12, all count as missing.
    const QByteArray missingT = R"({"error":"Missing parameter: t"})";
    // An unknown path, a known path with the wrong method, a trailing slash and a lower-case
    // method all end here; matching is exact.
    const QByteArray notFound = R"({"error":"not found"})";
    // With a repeated key the last one counts, so "t=5&t=3" seeks to 3. A second question mark
    // ends the query, which hides the t behind it. Volume is held to 0 through 1, and "nan" gives
    // 1 there, though a seek refuses it. 4294967298 is 2^32 + 2 and would turn into index 2 if cut
    // to 32 bits; the queue has to stay at 1. An infinite seek goes to the start or to the end at
    // 10 seconds.
    const QList<Case> cases = {
        {"GET", "/api/playback/play", 404, notFound, {}, 0},
        {"POST", "/api/status", 404, notFound, {}, 0},
        {"POST", "/api/playback/seek/", 404, notFound, {}, 0},
        {"post", "/api/playback/next", 404, notFound, {}, 0},
        {"POST", "/api/playback/seek?t=abc", 400, missingT, {}, 0},
        {"POST", "/api/playback/seek?t=", 400, missingT, {}, 0},
        {"POST", "/api/playback/seek?t=%2012", 400, missingT, {}, 0},
        {"POST", "/api/playback/seek", 400, missingT, {}, 0},
        {"POST", "/api/playback/seek?t=nan", 400, missingT, {}, 0},
        {"POST", "/api/playback/seek?t=5x", 400, missingT, {}, 0},
        {"POST", "/api/playback/seek?t=5&t=3", 200, ok, {"time:3.00"}, 0},
        {"POST", "/api/playback/seek?t=2.5e0", 200, ok, {"time:2.50"}, 0},
        {"POST", "/api/playback/seek?x=1?t=3", 400, missingT, {}, 0},
        {"POST", "/api/playback/volume?level=2", 200, ok, {"volume:1.00"}, 0},
        {"POST", "/api/playback/volume?level=-0.5", 200, ok, {"volume:0.00"}, 0},
        {"POST", "/api/playback/volume?level=nan", 200, ok, {"volume:1.00"}, 0},
        {"POST", "/api/playback/volume?level=0.25", 200, ok, {"volume:0.25"}, 0},
        {"POST", "/api/playback/volume?level= 0.5", 400, R"({"error":"Missing parameter: level"})", {}, 0},
        {"POST", "/api/queue/skip?index=%32", 200, ok, {"state:playing", "track"}, 2},
        {"POST", "/api/queue/skip?index=1&index", 200, ok, {"state:playing", "track"}, 1},
        {"POST", "/api/queue/skip?index=99", 200, ok, {}, 1},
        {"POST", "/api/queue/skip?index=4294967298", 200, ok, {}, 1},
        {"POST", "/api/queue/skip?index=-1", 200, ok, {}, 1},
        {"POST", "/api/queue/skip?index=1.0", 400, R"({"error":"Missing parameter: index"})", {}, 1},
        {"POST", "/api/queue/skip?index=%zz", 400, R"({"error":"Missing parameter: index"})", {}, 1},
        {"POST", "/api/playback/pause", 200, ok, {"state:paused"}, 1},
        {"POST", "/api/playback/toggle", 200, ok, {"state:playing"}, 1},
        {"POST", "/api/playback/toggle", 200, ok, {"state:paused"}, 1},
        {"POST", "/api/playback/play", 200, ok, {"state:playing"}, 1},
        {"POST", "/api/playback/seek?t=-inf", 200, ok, {"time:0.00"}, 1},
        // To the end, where the track ends and the next one starts.
        {"POST", "/api/playback/seek?t=inf", 200, ok, {"time:10.00"}, -1},
    };
    for (const Case& c : cases) {
        const QString where = QStringLiteral("%1 %2").arg(c.method, c.path);
        const RemoteAPIResponse response = request(c.method, c.path);
        EXPECT_EQ(response.statusCode, c.status) << where.toStdString();
        EXPECT_EQ(response.contentType, "application/json") << where.toStdString();
        EXPECT_EQ(response.body, c.body) << where.toStdString();
        // The player's progress tick reports the time now and then; only a seek must say one.
        const QStringList seen = notices.take();
        // The notices without the times, each kept once in order of first appearance, so repeated
        // announcements of the same state do not matter.
        QStringList said;
        for (const QString& notice : seen) {
            if (!notice.startsWith("time:") && !said.contains(notice)) {
                said << notice;
            }
        }
        QStringList expected = c.notices;
        // An expected time is taken off the list and looked for among all notices. What remains
        // must equal `said` exactly, so for a seek nothing but times may have been announced.
        if (!expected.isEmpty() && expected.first().startsWith("time:")) {
            EXPECT_TRUE(seen.contains(expected.takeFirst()))
                << where.toStdString() << " " << seen.join(',').toStdString();
        }
        // The final case runs into the end of a track, where the next one starts, so its further
        // notices and position are left unchecked.
        if (c.currentIndex >= 0) {
            EXPECT_EQ(said, expected) << where.toStdString();
        }
        if (c.currentIndex >= 0) {
            EXPECT_EQ(queue.currentIndex(), c.currentIndex) << where.toStdString();
        }
    }
}

TEST_F(RemoteAPIHandlerTest, ShuffleAndRepeatCommandsChangeTheQueue) {
    playThree();
    EXPECT_EQ(request("POST", "/api/playback/shuffle").statusCode, 200);
    EXPECT_TRUE(queue.isShuffleEnabled());
    // Each request asks for "one", yet the first gives All: the parameter has no say, and the
    // command steps from Off through All and One back to Off. The fourth step shows the cycle
    // closing.
    const QList<RepeatMode> cycle = {RepeatMode::All, RepeatMode::One, RepeatMode::Off, RepeatMode::All};
    for (RepeatMode expected : cycle) {
        EXPECT_EQ(request("POST", "/api/playback/repeat?mode=one").statusCode, 200);
        EXPECT_EQ(queue.repeatMode(), expected);
    }
}

TEST_F(RemoteAPIHandlerTest, AnEmptyPlayerHasNoTrackAndAnEmptyQueue) {
    const QJsonObject status = json(request("GET", "/api/status?_=1"));
    EXPECT_FALSE(status.contains("track"));
    // The fallback of 7 is a value the answer should not have, so a missing key fails instead of
    // passing for a number.
    EXPECT_EQ(status.value("queueIndex").toInt(7), -1);
    EXPECT_EQ(status.value("queueCount").toInt(7), 0);
    EXPECT_EQ(status.value("state").toString(), "stopped");
    EXPECT_EQ(status.value("repeat").toString(), "off");
    // Compared as a JSON value because a missing key is undefined and not equal to false, whereas
    // toBool() would give false for both.
    EXPECT_EQ(status.value("hasArtwork"), QJsonValue(false));
    EXPECT_EQ(request("GET", "/api/queue").body, R"({"currentIndex":-1,"tracks":[]})");
    const RemoteAPIResponse cover = request("GET", "/api/artwork?_=123");
    EXPECT_EQ(cover.statusCode, 404);
    EXPECT_EQ(cover.body, R"({"error":"no artwork"})");
}

TEST_F(RemoteAPIHandlerTest, StatusAndQueueDescribeTracks) {
    playThree();
    Track longOne = a;
    longOne.id = 9007199254740993; // beyond a double's exact integers: must stay an integer
    longOne.title = "Long";
    // 3723 seconds are one hour (3600), two minutes (120) and three seconds, hence "1:02:03"
    // below.
    longOne.duration = 3723;
    // Clearing the optional fields shows two treatments: artist and album fall back to an
    // "Unknown" text, while track number, year and genre are left out of the object.
    longOne.artistName.reset();
    longOne.albumArtistName.reset();
    longOne.albumTitle.reset();
    longOne.trackNumber.reset();
    longOne.year.reset();
    longOne.genreName.reset();
    NowPlayingSnapshot::State state;
    state.playbackState = PlaybackState::paused;
    state.volume = 0.5f;
    state.isShuffleEnabled = true;
    state.repeatMode = RepeatMode::One;
    state.currentTrack = longOne;
    // JSON has no form for NaN or infinity, so both have to be reported as 0.
    state.currentTime = std::numeric_limits<double>::quiet_NaN();
    state.duration = std::numeric_limits<double>::infinity();
    snapshot.setState(state);

    const RemoteAPIResponse response = request("GET", "/api/status");
    // The answer must be compact, with no space after colons or commas. None of the values in this
    // state contains such a pair, so the search can't hit a text.
    EXPECT_FALSE(response.body.contains(": ") || response.body.contains(", ")) << response.body.constData();
    const QJsonObject status = json(response);
    EXPECT_EQ(status.value("state").toString(), "paused");
    EXPECT_EQ(status.value("currentTime"), QJsonValue(0.0));
    EXPECT_EQ(status.value("duration"), QJsonValue(0.0));
    EXPECT_DOUBLE_EQ(status.value("volume").toDouble(), 0.5);
    EXPECT_EQ(status.value("shuffle"), QJsonValue(true));
    EXPECT_EQ(status.value("repeat").toString(), "one");
    // The snapshot says nothing about the queue; these two come from the three live entries,
    // although the snapshot's track is "Long".
    EXPECT_EQ(status.value("queueIndex").toInt(), 0);
    EXPECT_EQ(status.value("queueCount").toInt(), 3);
    const QJsonObject track = status.value("track").toObject();
    // Searched for in the raw bytes to prove the digits themselves. Through a double the id would
    // have become 9007199254740992.
    EXPECT_TRUE(response.body.contains(R"("id":9007199254740993)")) << response.body.constData();
    EXPECT_EQ(track.value("artist").toString(), "Unknown Artist");
    EXPECT_EQ(track.value("album").toString(), "Unknown Album");
    EXPECT_EQ(track.value("formattedDuration").toString(), "1:02:03");
    EXPECT_EQ(track.value("duration").toDouble(), 3723);
    EXPECT_FALSE(track.contains("trackNumber"));
    EXPECT_FALSE(track.contains("year"));
    EXPECT_FALSE(track.contains("genre"));
    EXPECT_EQ(track.value("isFavorite"), QJsonValue(false));

    const QJsonObject list = json(request("GET", "/api/queue"));
    EXPECT_EQ(list.value("currentIndex").toInt(), 0);
    const QJsonArray tracks = list.value("tracks").toArray();
    ASSERT_EQ(tracks.size(), 3);
    EXPECT_EQ(tracks[0].toObject().value("isCurrent"), QJsonValue(true));
    EXPECT_EQ(tracks[1].toObject().value("isCurrent"), QJsonValue(false));
    // Read as a 64-bit integer, since ids have that width and toInt() does not.
    EXPECT_EQ(tracks[1].toObject().value("id").toInteger(), b.id);
    EXPECT_EQ(tracks[2].toObject().value("title").toString(), c.title);
}

TEST_F(RemoteAPIHandlerTest, TheArtistIsTheAlbumArtistFirst) {
    Track track;
    track.title = "t";
    struct Case {
        std::optional<QString> albumArtist, artist;
        QString shown;
    };
    // The album artist wins over the track's own artist, and the placeholder appears only when
    // both are absent.
    for (const Case& c : QList<Case>{{"Band", "Singer", "Band"},
                                     {std::nullopt, "Singer", "Singer"},
                                     {std::nullopt, std::nullopt, "Unknown Artist"}}) {
        track.albumArtistName = c.albumArtist;
        track.artistName = c.artist;
        EXPECT_EQ(RemoteAPIHandler::trackJSON(track).value("artist").toString(), c.shown);
    }
    track.trackNumber = 4;
    track.year = 1999;
    track.genreName = "Jazz";
    track.albumTitle = "Album";
    const QJsonObject full = RemoteAPIHandler::trackJSON(track);
    EXPECT_EQ(full.value("trackNumber").toInt(), 4);
    EXPECT_EQ(full.value("year").toInt(), 1999);
    EXPECT_EQ(full.value("genre").toString(), "Jazz");
    EXPECT_EQ(full.value("album").toString(), "Album");
}

// The status object as QJsonDocument writes it: the answer, written without a document, must be
// these very bytes.
QByteArray statusAsQtWritesIt(const NowPlayingSnapshot::State& state, int queueIndex, qint64 queueCount) {
    // Applies the rule for numbers JSON can't express: NaN and both infinities become 0.
    auto finite = [](double value) { return std::isfinite(value) ? value : 0.0; };
    // QJsonObject keeps its keys sorted, so the order written here does not matter; the answer
    // under test has to put its keys, "track" included, in that same sorted order.
    QJsonObject object{
        {"state", rawValue(state.playbackState)},
        {"currentTime", finite(state.currentTime)},
        {"duration", finite(state.duration)},
        {"volume", finite(state.volume)},
        {"shuffle", state.isShuffleEnabled},
        {"repeat", repeatModeRawValue(state.repeatMode)},
        {"queueIndex", queueIndex},
        {"queueCount", queueCount},
        {"hasArtwork", state.hasArtwork},
    };
    // Without a track the key is absent, not null.
    if (state.currentTrack) {
        object.insert("track", RemoteAPIHandler::trackJSON(*state.currentTrack));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

TEST_F(RemoteAPIHandlerTest, TheStatusIsByteForByteWhatQtWritesForTheSameObject) {
    playThree();
    struct Case {
        QString text;
        double number;
    };
    // The two halves of a surrogate pair, each invalid without the other. They check that unpaired
    // halves are written just as Qt writes them.
    const QString loneHigh(QChar(0xD83C));
    const QString loneLow(QChar(0xDFB5));
    // The texts cover quotes, backslashes, control characters, multi-byte letters and the empty
    // string. The numbers cover negative zero, very small and very large values, and both sides of
    // 2^53, where doubles stop holding every integer and number formatting is most likely to
    // differ.
    const QList<Case> cases = {
        {"Plain", 0.0},
        {"Quote \" and \\ backslash", -0.0},
        {QString::fromUtf8("Caf\xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x8E\xB5 \xE6\x97\xA5"), 0.1},
        {QString("tab\tnew\nline\rcr\bback\fform") + QChar(0x01) + QChar(0x1F) + QChar(0x7F), 1e-7},
        {loneHigh + "x" + loneLow + loneHigh, 600.0},
        {"", 1e15},
        {"2^53", 9007199254740992.0},
        {"past 2^53", 9007199254740994.0},
        {"big", 1e17},
        {"huge", 1e300},
        {"negative", -3723.25},
        {"float", static_cast<double>(0.8f)},
    };
    for (const Case& c : cases) {
        Track track;
        // The text's length varies the other fields without more columns: "Plain" has five
        // characters, so it gets id -7 and is a favorite; even lengths get the large id and are
        // not.
        track.id = c.text.size() % 2 ? -7 : 9007199254740993;
        track.title = c.text;
        track.artistName = c.text;
        track.albumTitle = c.text;
        track.duration = c.number;
        track.isFavorite = c.text.size() % 2;
        // Only larger numbers bring the optional fields, so the track object is compared both with
        // and without them. The negative year checks the sign.
        if (c.number > 1) {
            track.trackNumber = 12;
            track.year = -44;
            track.genreName = c.text;
        }
        NowPlayingSnapshot::State state;
        state.playbackState = PlaybackState::playing;
        // Keeps the volume from 0 up to but not including 1: -3723.25 becomes 0.25, and 600
        // becomes 0.
        state.volume = static_cast<float>(std::fmod(std::abs(c.number), 1.0));
        state.currentTime = c.number;
        state.duration = c.number * 3;
        state.repeatMode = RepeatMode::All;
        state.hasArtwork = true;
        state.currentTrack = track;
        snapshot.setState(state);
        EXPECT_EQ(handler().statusResponse().body, statusAsQtWritesIt(state, 0, 3)) << c.text.toStdString();
        // The same state once more without a track, as leaving out a member also affects the
        // commas around it.
        state.currentTrack.reset();
        snapshot.setState(state);
        EXPECT_EQ(handler().statusResponse().body, statusAsQtWritesIt(state, 0, 3)) << c.text.toStdString();
    }
}

TEST_F(RemoteAPIHandlerTest, TheCoverIsAJpegOfItsOwnSize) {
    QImage cover(64, 48, QImage::Format_ARGB32);
    cover.fill(QColor(200, 30, 40));
    snapshot.setArtwork(cover);
    EXPECT_EQ(json(request("GET", "/api/status")).value("hasArtwork"), QJsonValue(true));
    const RemoteAPIResponse response = request("GET", "/api/artwork?_=1700000000000");
    ASSERT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.contentType, "image/jpeg");
    // These two bytes open every JPEG stream, so the data itself is checked and not just the
    // declared content type.
    ASSERT_TRUE(response.body.startsWith("\xff\xd8"));
    const QImage decoded = QImage::fromData(response.body, "JPEG");
    EXPECT_EQ(decoded.size(), QSize(64, 48));
    // JPEG is lossy, so the red of 200 may come back up to 8 off.
    EXPECT_NEAR(decoded.pixelColor(10, 10).red(), 200, 8);
}

TEST(RemoteQueryTest, ParsesQueries) {
    struct Case {
        QString query;
        QMap<QString, QString> values;
    };
    // Later duplicates replace earlier ones. A piece counts only with exactly one equals sign, so
    // "a" and "b=2=3" are both dropped, while "=4" is kept under an empty key. A plus sign stays a
    // plus. Values are percent-decoded as a whole or not at all: if an escape is cut, malformed or
    // not valid UTF-8, the raw text is kept.
    const QList<Case> cases = {
        {"", {}},
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"a=1&a=2", {{"a", "2"}}},
        {"a&a=1&b=2=3&=4", {{"a", "1"}, {"", "4"}}},
        {"t=a+b", {{"t", "a+b"}}},
        {"t=%41%c3%a9", {{"t", "A\u00e9"}}},
        {"t=%4", {{"t", "%4"}}}, // a cut escape: the raw value
        {"t=%zz1", {{"t", "%zz1"}}},
        {"t=%ff", {{"t", "%ff"}}}, // a byte that is no UTF-8
        {"t=%c3", {{"t", "%c3"}}}, // half a character
        {"%41=1", {{"%41", "1"}}}, // keys are not decoded
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoteAPIHandler::parseQuery(c.query), c.values) << c.query.toStdString();
    }
}

TEST(RemoteQueryTest, ReadsNumbersStrictly) {
    struct Case {
        QString text;
        std::optional<double> number;
        std::optional<std::int64_t> integer;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Both readers take one optional sign and leading zeros, and refuse spaces, trailing
    // characters and an embedded NUL. Only the double reader accepts fractions, exponents and
    // infinities. 9223372036854775808 is one past the largest 64-bit integer, so it is a number as
    // a double but no integer.
    const QList<Case> cases = {
        {"5", 5, 5},
        {"+5", 5, 5},
        {"-5", -5, -5},
        {"007", 7, 7},
        {"1.5", 1.5, std::nullopt},
        {"1e3", 1000, std::nullopt},
        {"inf", inf, std::nullopt},
        {"-inf", -inf, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {" 5", std::nullopt, std::nullopt},
        {"5 ", std::nullopt, std::nullopt},
        {"5x", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"+-5", std::nullopt, std::nullopt},
        {"--5", std::nullopt, std::nullopt},
        {QString("5") + QChar(0) + "9", std::nullopt, std::nullopt},
        {"9223372036854775807", 9223372036854775807.0, std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", -9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", 9223372036854775808.0, std::nullopt},
        {"\u0665", std::nullopt, std::nullopt}, // an Arabic-Indic digit is no digit here
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoteQuery::parseDouble(c.text), c.number) << c.text.toStdString();
        EXPECT_EQ(RemoteQuery::parseInteger(c.text), c.integer) << c.text.toStdString();
    }
    // NaN is unequal to itself and so can't stand in the table. The fallback of 0 makes the check
    // fail if nothing was read.
    EXPECT_TRUE(std::isnan(RemoteQuery::parseDouble("nan").value_or(0)));
    // 1e39 lies beyond the largest float, about 3.4e38. It becomes infinity and is not refused.
    EXPECT_EQ(RemoteQuery::parseFloat("1e39"), std::numeric_limits<float>::infinity());
}

TEST(RemoteQueryTest, SplitsTheTargetAtTheFirstTwoQuestionMarks) {
    struct Case {
        QString target, path, query;
    };
    // Anything after a second question mark is dropped: "/a?b=1?c=2" keeps only "b=1". Either part
    // may be empty, so "?x" has no path and "/a?" no query.
    for (const Case& c : QList<Case>{{"/a", "/a", ""},
                                     {"/a?b=1", "/a", "b=1"},
                                     {"/a?b=1?c=2", "/a", "b=1"},
                                     {"/a?", "/a", ""},
                                     {"?x", "", "x"}}) {
        const RemoteQuery::Target target = RemoteQuery::splitTarget(c.target);
        EXPECT_EQ(target.path, c.path) << c.target.toStdString();
        EXPECT_EQ(target.query, c.query) << c.target.toStdString();
    }
}

} // namespace
