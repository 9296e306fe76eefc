/*
 * Follows a play from its announcement through the decision to scrobble it to the request or the
 * row in lastfm_scrobble_queue. Most tests call updateNowPlaying and then scrobbleIfNeeded
 * themselves, and read the outcome from the local server's requests and the library's queue table.
 * The queue tests put rows in before the manager starts, because the start is what sends them. The
 * last test lets a real player make the calls. Requests go out asynchronously, so expected ones
 * are polled for, and a short extra wait comes before most checks that nothing more was sent.
 */
#include "settings/LastFMTestSupport.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/PulseOutputBackend.h"
#include "database/TrackDAO.h"
#include "effects/EffectChainManager.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "playback/QueueTrackLoader.h"
#include "support/AudioFixtures.h"
#include "support/PrivateNullSink.h"
#include "support/SinkRecorder.h"

#include <QSet>
#include <QThread>

using namespace lastfm_test;

namespace {

// Two tracks made with the same duration but different ids differ in nothing else, which the
// once-only test below relies on.
Track track(std::int64_t id, double duration, const QString& title = QStringLiteral("Song")) {
    Track t;
    t.id = id;
    t.title = title;
    t.artistName = QStringLiteral("Artist");
    t.albumTitle = QStringLiteral("Album");
    t.duration = duration;
    return t;
}

// A harness whose manager has already loaded the stored session "sk-stored". The pointer stays
// valid until make or startWithStoredSession is called again, as both replace the manager.
struct SignedIn : LastFMHarness {
    LastFMManager* m = nullptr;
    SignedIn() {
        // Set before the start, so the server has an accepting answer from the first request on.
        answer(200, "{}");
        m = &startWithStoredSession();
    }
    // Announces `t`, then judges it as the player does at the next start.
    void play(const Track& t, double playedSeconds) {
        m->updateNowPlaying(t);
        m->scrobbleIfNeeded(t, playedSeconds);
    }
    // Counts requests of both kinds and stops at the first moment there are enough. It is a lower
    // bound, so a test that must rule out extra requests waits a little longer and counts again.
    bool settle(int expectedRequests) {
        return Polling::until([&] { return server.requests().size() >= expectedRequests; }, 10000);
    }
};

} // namespace

TEST(LastFMScrobble, FollowsPlayedSecondsNotTheWallClock) {
    struct Case {
        double duration;
        double played;
        bool scrobbled;
    };
    // The cases pin the threshold at half the duration or 240 s, whichever is less. For 300 s it
    // is 150, so 149.9 fails and 150 passes. For 600 s half would be 300, yet 240 is enough and
    // 180 is not. With a duration of 0, any play such as 0.1 s counts.
    for (const Case& c :
         {Case{300, 180, true}, Case{600, 180, false}, Case{600, 240, true}, Case{0, 0.1, true},
          // paused an hour after 20 s: the player hands over only the 20 s heard
          Case{300, 20, false}, Case{300, 149.9, false}, Case{300, 150, true}}) {
        SignedIn h;
        // The timestamp must be the moment of the announcement. Here both calls happen at once, so
        // a stamp worked out as now minus the 180 s played would fall below this value.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        h.play(track(1, c.duration), c.played);
        // A scrobbled play makes two requests, the announcement and the scrobble; otherwise there
        // is just the announcement.
        ASSERT_TRUE(h.settle(c.scrobbled ? 2 : 1));
        // A wrong scrobble would come after the announcement that already satisfied the wait
        // above, so give it time to show up.
        Polling::runFor(50);
        const auto scrobbles = h.requestsFor("track.scrobble");
        ASSERT_EQ(scrobbles.size(), c.scrobbled ? 1 : 0) << c.duration << " " << c.played;
        EXPECT_EQ(h.requestsFor("track.updateNowPlaying").size(), 1);
        if (c.scrobbled) {
            const qint64 stamp = formValue(scrobbles[0].body, "timestamp").toLongLong();
            EXPECT_GE(stamp, before);
            EXPECT_LE(stamp, QDateTime::currentSecsSinceEpoch());
            EXPECT_EQ(formValue(scrobbles[0].body, "sk"), "sk-stored");
            EXPECT_EQ(formValue(scrobbles[0].body, "api_key"), apiKey);
            // An accepted scrobble leaves no row behind.
            EXPECT_EQ(h.queueCount(), "0");
        }
    }
}

TEST(LastFMScrobble, JudgesATrackOnceAndOnlyTheOneAnnounced) {
    SignedIn h;
    // 60 s is past half of 100 s, so this scrobbles and uses up the announcement. The two calls
    // below would pass on time as well, so only the used or missing announcement can stop them.
    h.play(track(1, 100), 60);
    h.m->scrobbleIfNeeded(track(1, 100), 90); // already scrobbled: its start was used
    h.m->scrobbleIfNeeded(track(2, 100), 90); // never announced
    ASSERT_TRUE(h.settle(2));
    Polling::runFor(100);
    EXPECT_EQ(h.requestsFor("track.scrobble").size(), 1);
}

TEST(LastFMScrobble, SendsTheArtistRuleAlbumAndDurationAsThePartsSay) {
    struct Case {
        std::optional<QString> albumArtist;
        std::optional<QString> artist;
        QString expected;
    };
    // The album artist wins over the track artist, and "Unknown Artist" stands in when neither is
    // set. Set but empty is not the same as unset: an empty album artist still wins over "B" and
    // goes out as an empty value.
    for (const Case& c : {Case{"A", "B", "A"}, Case{std::nullopt, "B", "B"},
                          Case{std::nullopt, std::nullopt, "Unknown Artist"}, Case{"", "B", ""}}) {
        SignedIn h;
        // Half of 0.9 s is 0.45 s, so the one second played below is enough to scrobble.
        Track t = track(1, 0.9);
        t.albumArtistName = c.albumArtist;
        t.artistName = c.artist;
        t.albumTitle.reset();
        // The refusal puts the play in the table, so the artist and the missing album can be
        // checked there as well as in the request.
        h.answer(500, "{}"); // refused: the play is queued
        h.play(t, 1);
        ASSERT_TRUE(h.settle(2));
        const auto nowPlaying = h.requestsFor("track.updateNowPlaying");
        ASSERT_EQ(nowPlaying.size(), 1);
        EXPECT_EQ(formValue(nowPlaying[0].body, "artist"), c.expected);
        EXPECT_FALSE(formHas(nowPlaying[0].body, "duration")); // 0.9 s is no whole second
        EXPECT_FALSE(formHas(nowPlaying[0].body, "album"));
        const auto scrobbles = h.requestsFor("track.scrobble");
        ASSERT_EQ(scrobbles.size(), 1);
        EXPECT_EQ(formValue(scrobbles[0].body, "artist"), c.expected);
        EXPECT_FALSE(formHas(scrobbles[0].body, "album"));
        // The row is written only after the refusal has come back, which is later than the request
        // that settle saw.
        ASSERT_TRUE(Polling::until([&] { return h.queueCount() == "1"; }));
        EXPECT_EQ(h.library.scalar("SELECT artist FROM lastfm_scrobble_queue"), c.expected);
        // The missing album is stored as NULL and not as empty text, so it can still be told apart
        // from an empty name.
        EXPECT_EQ(h.library.scalar("SELECT album IS NULL FROM lastfm_scrobble_queue"), "1");
    }
}

TEST(LastFMScrobble, AnnouncesAlbumAndWholeSecondDuration) {
    SignedIn h;
    // 201.7 is cut to 201, not rounded to 202. The title has a non-ASCII letter and an ampersand,
    // which must survive the encoding.
    h.m->updateNowPlaying(track(1, 201.7, QStringLiteral("Tïtle & more")));
    ASSERT_TRUE(h.settle(1));
    const auto nowPlaying = h.requestsFor("track.updateNowPlaying");
    ASSERT_EQ(nowPlaying.size(), 1);
    EXPECT_EQ(formValue(nowPlaying[0].body, "duration"), "201");
    EXPECT_EQ(formValue(nowPlaying[0].body, "album"), "Album");
    EXPECT_EQ(formValue(nowPlaying[0].body, "track"), QStringLiteral("Tïtle & more"));
    // Signs the expected values afresh and compares the digests. A parameter added to the
    // announcement has to be added here as well, or the signatures differ; format is the
    // exception, as it is not signed.
    const auto expected = LastFMManager::signParameters({{"method", "track.updateNowPlaying"},
                                                         {"artist", "Artist"},
                                                         {"track", QStringLiteral("Tïtle & more")},
                                                         {"album", "Album"},
                                                         {"duration", "201"},
                                                         {"api_key", apiKey},
                                                         {"sk", "sk-stored"}},
                                                        apiSecret);
    EXPECT_EQ(formValue(nowPlaying[0].body, "api_sig"), expected.value("api_sig"));
}

TEST(LastFMScrobble, QueuesWhatTheServiceDoesNotAccept) {
    SignedIn h;
    // First failure: the server answers, but with an error status. The track played to its end, so
    // only the answer decides that it is queued.
    h.answer(500, "{}");
    h.play(track(1, 10), 10);
    ASSERT_TRUE(Polling::until([&] { return h.queueCount() == "1"; }, 10000));

    // Second failure: no connection at all. It must end in the same table, next to the first row,
    // with the title and album kept.
    h.server.stop(); // nothing answers at all
    h.play(track(2, 10, "Second"), 10);
    ASSERT_TRUE(Polling::until([&] { return h.queueCount() == "2"; }, 15000));
    // The highest id is the row inserted last, which is the play made after the server stopped.
    EXPECT_EQ(h.library.scalar("SELECT track_title FROM lastfm_scrobble_queue ORDER BY id DESC LIMIT 1"),
              "Second");
    EXPECT_EQ(h.library.scalar("SELECT album FROM lastfm_scrobble_queue ORDER BY id DESC LIMIT 1"), "Album");
}

TEST(LastFMScrobble, SendsNothingWhileSwitchedOff) {
    SignedIn h;
    // The 10 of 10 s played below would otherwise be announced and scrobbled, so the silence comes
    // from this switch.
    h.m->setScrobblingEnabled(false);
    EXPECT_EQ(h.preferences.boolValue(LastFMManager::scrobblingEnabledKey), false);
    h.play(track(1, 10), 10);
    // That nothing happens cannot be polled for, so the test waits a fixed time.
    Polling::runFor(200);
    EXPECT_TRUE(h.server.requests().isEmpty());
}

TEST(LastFMQueue, SendsTheFiftyOldestAtStartAndDeletesTheAcceptedOnes) {
    LastFMHarness h;
    h.answer(200, "{}");
    // One row more than a start sends. i = 0 writes T50 at 1050 and i = 50 writes T0 at 1000, so
    // the fifty oldest are T0 to T49 and T50 must remain. Choosing by row id would send T50 and
    // leave T0.
    for (int i = 0; i < 51; ++i) {
        // Written newest first, so the order comes from the timestamp and not the row id.
        h.library.db().execute(
            "INSERT INTO lastfm_scrobble_queue (track_title, artist, album, timestamp, created_at) "
            "VALUES (?, 'Artist', NULL, ?, 0)",
            {QStringLiteral("T%1").arg(50 - i), 1000.0 + (50 - i)});
    }
    h.preferences.setBool(LastFMManager::scrobblingEnabledKey,
                          false); // the switch does not hold the queue back
    h.startWithStoredSession();
    ASSERT_TRUE(Polling::until([&] { return h.queueCount() == "1"; }, 15000));
    EXPECT_EQ(h.library.scalar("SELECT track_title FROM lastfm_scrobble_queue"), "T50");
    const auto sent = h.requestsFor("track.scrobble");
    ASSERT_EQ(sent.size(), 50);
    // A set, because the order in which the requests arrive is not part of what is checked.
    QSet<QString> titles;
    for (const auto& r : sent) {
        titles.insert(formValue(r.body, "track"));
        // A NULL album leaves the pair out of the request altogether.
        EXPECT_FALSE(formHas(r.body, "album"));
    }
    EXPECT_TRUE(titles.contains("T0") && titles.contains("T49") && !titles.contains("T50"));
    EXPECT_EQ(h.requestsFor("track.scrobble").size(), 50);
}

TEST(LastFMQueue, KeepsRowsTheServiceRefusesAndSendsNothingSignedOut) {
    LastFMHarness h;
    // Status 200 with an error object is a refusal, so the row must outlive the attempt.
    h.answer(200, R"({"error":9,"message":"Invalid session key"})");
    h.library.db().execute(
        "INSERT INTO lastfm_scrobble_queue (track_title, artist, album, timestamp, created_at) "
        "VALUES ('T', 'A', 'B', 5, 0)");
    h.startWithStoredSession();
    ASSERT_TRUE(Polling::until([&] { return h.server.requests().size() == 1; }));
    // Time in which a wrong delete or an immediate second attempt would show.
    Polling::runFor(200);
    EXPECT_EQ(h.queueCount(), "1");
    EXPECT_EQ(formValue(h.server.requests()[0].body, "album"), "B");

    LastFMHarness signedOut;
    signedOut.library.db().execute(
        "INSERT INTO lastfm_scrobble_queue (track_title, artist, album, timestamp, "
        "created_at) VALUES ('T', 'A', NULL, 5, 0)");
    // No key is stored, so the queue has no session to be sent with and its row has to wait.
    signedOut.startWithStoredSession({});
    Polling::runFor(200);
    EXPECT_TRUE(signedOut.server.requests().isEmpty());
    EXPECT_EQ(signedOut.queueCount(), "1");
}

TEST(LastFMQueue, AnnouncesATrackStartedBeforeTheSignInWasReadTimedFromItsStart) {
    LastFMHarness h;
    h.answer(200, "{}");
    // Stored by hand because startWithStoredSession would also start the manager, and this test
    // needs a gap between creating it and starting it.
    ASSERT_TRUE(h.keychain.write(h.service, LastFMManager::keychainAccount, "sk-stored"));
    LastFMManager& m = h.make();
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // Announced before start, while the session is not yet loaded. The manager has to hold on to
    // the track and its start time until it can send them.
    m.updateNowPlaying(track(1, 100));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    // Stamps are whole seconds. Sleeping one second after taking the upper bound makes sure that a
    // stamp taken when the session loads, and not when the track began, would exceed it.
    QThread::sleep(1);
    m.start();
    ASSERT_TRUE(Polling::until([&] { return h.requestsFor("track.updateNowPlaying").size() == 1; }, 10000));
    m.scrobbleIfNeeded(track(1, 100), 60);
    ASSERT_TRUE(Polling::until([&] { return h.requestsFor("track.scrobble").size() == 1; }, 10000));
    const qint64 stamp = formValue(h.requestsFor("track.scrobble")[0].body, "timestamp").toLongLong();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
}

// A real player on two short tracks played gaplessly into a null sink of the test's own: each is
// announced as it starts, and the first is scrobbled once, at the hand-over.
TEST(LastFMScrobble, ARealPlayerScrobblesTheFirstOfTwoGaplessTracksAtTheHandOver) {
    // The player needs a sound server to play into, so a machine without one skips this test.
    if (!SinkRecorder::serverAvailable()) {
        GTEST_SKIP() << "no sound server";
    }
    LastFMHarness h;
    h.answer(200, "{}");
    LastFMManager& lastFM = h.startWithStoredSession();
    PrivateNullSink sink;
    ASSERT_TRUE(sink.load());
    auto created = AudioOutput::create(std::make_unique<PulseOutputBackend>(QString(), sink.name()), 44100);
    ASSERT_TRUE(created.ok()) << created.errorMessage().toStdString();
    std::shared_ptr<AudioOutput> output = std::move(created).value();
    QList<Track> album;
    for (const QString& title : {QStringLiteral("Harbour Lights"), QStringLiteral("Low Tide")}) {
        AudioFixtures::Spec spec;
        // Two seconds at 44100 frames a second, matching the duration written to the metadata
        // below.
        spec.frames = 2 * 44100;
        const std::optional<QString> file = AudioFixtures::make(spec, h.dir.path(), title);
        ASSERT_TRUE(file);
        AudioMetadata m = TestLibrary::metadata(title, title);
        m.filePath = *file;
        m.duration = 2.0;
        m.sampleRate = 44100;
        // Read back from the library so that the track carries its row id, by which the queue's
        // loader looks tracks up.
        album << TrackDAO(h.library.db()).getTrack(h.library.addTrack(m)).value();
    }
    QueueManager queue{h.preferences,
                       [&](const QList<std::int64_t>& ids) { return QueueTrackLoader::load(h.library.db(), ids); }};
    EffectChainManager effects;
    auto player = std::make_unique<PlayerManager>(PlayerManager::Dependencies{
        queue, h.library.db(), h.preferences, output, nullptr, effects, lastFM, 0.3, 0.05});
    player->setGaplessEnabled(true);
    // A crossfade would overlap the two tracks and blur the moment of the hand-over that is timed
    // below.
    player->setCrossfadeEnabled(false);
    queue.setQueue(album, 0);
    player->play();
    // Waiting for playing first keeps the wait for stopped from passing before playback has begun.
    ASSERT_TRUE(Polling::until([&] { return player->playbackState() == PlaybackState::playing; }, 5000));
    ASSERT_TRUE(Polling::until([&] { return player->playbackState() == PlaybackState::stopped; }, 20000));
    ASSERT_TRUE(Polling::until([&] { return h.requestsFor("track.updateNowPlaying").size() == 2; }, 10000));
    Polling::runFor(300);
    // The player goes before the requests are read, so it can add none while they are compared.
    player.reset();

    const auto announced = h.requestsFor("track.updateNowPlaying");
    const auto scrobbles = h.requestsFor("track.scrobble");
    // A track is judged when the next one starts. Nothing starts after "Low Tide", so it is
    // announced but not scrobbled although it played out.
    ASSERT_EQ(scrobbles.size(), 1);
    EXPECT_EQ(formValue(scrobbles[0].body, "track"), "Harbour Lights");
    EXPECT_EQ(formValue(announced[0].body, "track"), "Harbour Lights");
    EXPECT_EQ(formValue(announced[1].body, "track"), "Low Tide");
    // Sent as the second track began, about one track after the first announcement.
    EXPECT_GE(scrobbles[0].arrivalMs - announced[0].arrivalMs, 1500);
    // The scrobble and the second announcement leave at about the same moment and may arrive in
    // either order, hence the absolute difference.
    EXPECT_LE(std::abs(scrobbles[0].arrivalMs - announced[1].arrivalMs), 1000);
    EXPECT_EQ(h.queueCount(), "0");
}
