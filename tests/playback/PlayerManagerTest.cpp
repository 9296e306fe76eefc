/*
 * Drives the player manager through its transport, queue, volume, favourite and history calls,
 * then checks what it reports, what it posted and what reached the library database. The calls
 * hand work on, so a test runs settle() before it reads a result, and waitUntil() or spin() where
 * the effect comes later still, as with favourite writes and play counts. The output is offline:
 * the position stands still after a seek until a test renders audio, which makes exact positions
 * testable. Notices pile up in order, and notices.take() returns and empties them, so a test calls
 * it just before the step it wants to look at.
 */
#include "support/LogCapture.h"
#include "support/PlayerManagerFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

using namespace player_fixture;

namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class PlayerManagerTest : public PlayerManagerFixture {};

TEST_F(PlayerManagerTest, PlayTrackLoadsItAndPostsStateThenTrackOnTheMainThread) {
    const Track a = addTrack("a");
    player().playTrack(a);
    settle();
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);
    EXPECT_EQ(player().currentTrack()->id, a.id);
    // Comparing the whole list checks order and number at once: one state notice, then one track
    // notice, and no repeats.
    EXPECT_EQ(notices.take(), (QStringList{"state:playing", "track"}));
    EXPECT_TRUE(notices.allOnMain);
    // The queue was empty before, so playing a lone track also has to make it the queue's single
    // entry.
    EXPECT_EQ(queue.queue().size(), 1);

    // The empty chain is built in: source straight into the main mixer, engine registered.
    auto current = player().audioPlayer();
    AudioEngine& engine = current->engine();
    const auto feed = engine.inputConnectionPoint(engine.mainMixerNode(), 0);
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->node, current->sourceNode());
    ASSERT_EQ(effects.activeEngines().size(), 1u);
    EXPECT_EQ(effects.activeEngines().front().get(), &engine);
}

TEST_F(PlayerManagerTest, PlayTrackInsideTheQueueKeepsItAndOutsideReplacesIt) {
    const Track a = addTrack("a"), b = addTrack("b"), c = addTrack("c");
    queue.setQueue({a, b, c}, 0);
    // Track b already stands in the queue, so playing it moves the index from 0 to 1 and leaves
    // the three entries alone.
    playAndSettle(b);
    EXPECT_EQ(queue.queue().size(), 3);
    EXPECT_EQ(queue.currentIndex(), 1);

    // In the library but not in the queue: "outside" here is about the queue, so playing it leaves
    // a queue of this one track.
    const Track outside = addTrack("outside");
    playAndSettle(outside);
    ASSERT_EQ(queue.queue().size(), 1);
    EXPECT_EQ(queue.queue().front().id, outside.id);
}

TEST_F(PlayerManagerTest, PlayQueueIndexStartsThatEntryEvenWhenTheTrackStandsEarlierToo) {
    const Track a = addTrack("a"), b = addTrack("b");
    // Track a stands at 0 and at 2. Finding the entry by track id would land on 0, so the index
    // checked below tells the two ways apart.
    queue.setQueue({a, b, a}, 0);
    player().playQueueIndex(2);
    settle();
    EXPECT_EQ(queue.currentIndex(), 2);
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);
    EXPECT_EQ(player().currentTrack()->id, a.id);
    // The entry after it is what comes next: there is none, so next stops.
    EXPECT_FALSE(queue.hasNext());

    player().playQueueIndex(1);
    settle();
    EXPECT_EQ(queue.currentIndex(), 1);
    EXPECT_EQ(player().currentTrack()->id, b.id);
    // One history row for each of the two starts above.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM play_history"), "2");
}

TEST_F(PlayerManagerTest, PlayQueueIndexOutsideTheQueueChangesNothing) {
    const Track a = addTrack("a"), b = addTrack("b");
    queue.setQueue({a, b}, 0);
    // Just below the range, equal to the queue's size, and far beyond it.
    for (const int index : {-1, 2, 99}) {
        player().playQueueIndex(index);
        settle();
        EXPECT_EQ(player().playbackState(), PlaybackState::stopped) << index;
        EXPECT_EQ(queue.currentIndex(), 0) << index;
    }
    EXPECT_TRUE(notices.take().isEmpty());

    // The same rule while something plays: an index out of range must not disturb the running
    // player, so the very same player object is expected afterwards.
    playAndSettle(a);
    auto playing = player().audioPlayer();
    player().playQueueIndex(5);
    settle();
    EXPECT_EQ(player().audioPlayer(), playing);
    EXPECT_EQ(player().currentTrack()->id, a.id);
}

TEST_F(PlayerManagerTest, PlayWithAnEmptyQueueDoesNothing) {
    player().play();
    settle();
    EXPECT_EQ(player().playbackState(), PlaybackState::stopped);
    EXPECT_TRUE(notices.take().isEmpty());
}

TEST_F(PlayerManagerTest, PauseAndPlayResumeTheSamePlayer) {
    playAndSettle(addTrack("a"));
    auto current = player().audioPlayer();
    // Drops the notices of the start, so the comparison at the end sees just the pause and the
    // resume.
    notices.take();
    player().pause();
    settle();
    EXPECT_EQ(player().playbackState(), PlaybackState::paused);
    EXPECT_FALSE(current->isPlaying());
    player().play();
    settle();
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);
    // The same object shows that play() resumed the loaded player and did not open the file again,
    // which would lose the position.
    EXPECT_EQ(player().audioPlayer(), current);
    EXPECT_TRUE(current->isPlaying());
    EXPECT_EQ(notices.take(), (QStringList{"state:paused", "state:playing"}));
}

TEST_F(PlayerManagerTest, NextAtTheEndOfTheQueueStopsAndClearsTheTrack) {
    const Track a = addTrack("a"), b = addTrack("b");
    queue.setQueue({a, b}, 0);
    player().play();
    settle();
    player().next();
    settle();
    EXPECT_EQ(player().currentTrack()->id, b.id);
    // Index 1 is the last entry, so this step has nowhere to go: playback stops, and both the
    // current track and its player are let go.
    player().next();
    settle();
    EXPECT_EQ(player().playbackState(), PlaybackState::stopped);
    EXPECT_FALSE(player().currentTrack());
    EXPECT_FALSE(player().audioPlayer());
}

// The limit is strict: at exactly 3.0 seconds previous() still goes back a track, at 3.01 it
// restarts the current one. Nothing is rendered between the seek and previous(), so the position
// is the one asked for.
TEST_F(PlayerManagerTest, PreviousRestartsOnlyAfterMoreThanThreeSeconds) {
    struct Case {
        double position;
        bool restartsCurrent;
    };
    for (const Case c : {Case{3.0, false}, Case{3.01, true}}) {
        const Track a = addTrack(QString("a%1").arg(c.position)),
                    b = addTrack(QString("b%1").arg(c.position));
        // Starts on the second entry, so there is a track to go back to and the position alone
        // decides.
        queue.setQueue({a, b}, 1);
        player().play();
        settle();
        player().seek(c.position);
        settle();
        player().previous();
        settle();
        EXPECT_EQ(player().currentTrack()->id, c.restartsCurrent ? b.id : a.id) << "at " << c.position;
        // Both outcomes begin at zero, so the track id above is what separates a restart from a
        // step back.
        EXPECT_NEAR(player().currentPosition(), 0.0, 0.01) << "at " << c.position;
    }
}

TEST_F(PlayerManagerTest, PreviousWithoutAPreviousTrackRestartsTheCurrentOne) {
    const Track a = addTrack("a");
    playAndSettle(a);
    // One second is below the three-second limit, so the restart comes from having no earlier
    // entry and not from the time played.
    player().seek(1.0);
    player().previous();
    settle();
    EXPECT_EQ(player().currentTrack()->id, a.id);
    EXPECT_NEAR(player().currentPosition(), 0.0, 0.01);
}

TEST_F(PlayerManagerTest, SeeksAreClampedToTheTrackAndNaNIsIgnored) {
    playAndSettle(addTrack("a"));
    notices.take();
    const double inf = std::numeric_limits<double>::infinity();
    // Requested position and the one expected: below zero and minus infinity give 0, a value
    // inside stays as it is, and 1000 becomes the file's length of 10 seconds.
    const std::pair<double, double> cases[] = {{-5, 0}, {4.5, 4.5}, {1000, kFileSeconds}, {-inf, 0}};
    for (const auto& [requested, expected] : cases) {
        player().seek(requested);
        settle();
        EXPECT_NEAR(player().currentPosition(), expected, 0.001) << requested;
    }
    // The NaN seek follows a good one, so a NaN taken as 0 or as the end would show as a position
    // other than 2.0.
    player().seek(2.0);
    player().seek(std::nan(""));
    settle();
    EXPECT_NEAR(player().currentPosition(), 2.0, 0.001);
    // Six seeks, five notices: the NaN one posts none. The others carry the clamped value, so 1000
    // is reported as 10.00.
    EXPECT_EQ(notices.seekTimes,
              (QStringList{"time:0.00", "time:4.50", "time:10.00", "time:0.00", "time:2.00"}));
}

// A seek to the end of a good file (a remote's or MPRIS's position past it is clamped there) ends the
// track as playing through does, with no word of damage, and the next one starts.
TEST_F(PlayerManagerTest, ASeekToTheEndEndsTheTrackNormallyAndTheNextStarts) {
    const double inf = std::numeric_limits<double>::infinity();
    // The exact end, just past it, infinity, and a finite value so large that multiplying it by a
    // sample rate overflows to infinity. Clamping has to come before any such conversion.
    for (const double requested : {kFileSeconds, kFileSeconds + 1, inf, 1e308}) {
        SCOPED_TRACE(requested);
        const Track a = addTrack(QString("a%1").arg(requested)), b = addTrack(QString("b%1").arg(requested));
        queue.setQueue({a, b}, 0);
        player().play();
        settle();
        LogCapture log;
        player().seek(requested);
        settle();
        // The track can end only if audio is pulled, so each try gives the decoder a moment to
        // fill its buffer, renders a twentieth of a second and looks whether b has become current.
        // The track is tested for presence first, since it is optional.
        EXPECT_TRUE(waitUntil(
            [&] {
                if (const auto current = player().audioPlayer())
                    current->waitForBufferedAudio(5);
                (void)output->renderOffline(kRate / 20);
                return player().currentTrack() && player().currentTrack()->id == b.id;
            },
            20000));
        EXPECT_EQ(player().playbackState(), PlaybackState::playing);
        EXPECT_TRUE(log.linesWith("ended early").isEmpty()) << log.lines().join('\n').toStdString();
        // Ends b here, so the next round begins from a stopped player.
        player().stop();
        settle();
    }
}

TEST_F(PlayerManagerTest, SeekWithoutAPlayerDoesNothing) {
    player().seek(3.0);
    settle();
    EXPECT_TRUE(notices.take().isEmpty());
}

// The first two entries have no file behind them; play() has to walk past both and end up on the
// third.
TEST_F(PlayerManagerTest, MissingFilesAreSkippedToTheFirstThatExists) {
    const Track gone1 = missingTrack("gone1"), gone2 = missingTrack("gone2"), there = addTrack("there");
    queue.setQueue({gone1, gone2, there}, 0);
    player().play();
    ASSERT_TRUE(waitUntil([&] { return player().playbackState() == PlaybackState::playing; }));
    EXPECT_EQ(player().currentTrack()->id, there.id);
}

// With repeat on, a queue never runs out of next entries: All would go from z back to x, and One
// would stay on x. Skipping therefore needs an end of its own, or it would go round for ever.
TEST_F(PlayerManagerTest, AQueueOfMissingFilesStopsEvenWithRepeat) {
    for (RepeatMode mode : {RepeatMode::Off, RepeatMode::All, RepeatMode::One}) {
        queue.setQueue({missingTrack("x"), missingTrack("y"), missingTrack("z")}, 0);
        queue.setRepeatMode(mode);
        notices.take();
        player().play();
        // Waits for the notice and not for the state: the player is already stopped before play(),
        // so a test of the state would pass at once, before any skipping.
        ASSERT_TRUE(waitUntil([&] { return notices.entries.contains("state:stopped"); }))
            << "repeat " << static_cast<int>(mode);
        const int index = queue.currentIndex();
        // Leaves time for skipping that had not really ended to show itself as a moved index.
        spin(200);
        settle();
        EXPECT_EQ(queue.currentIndex(), index) << "the skipping has ended";
        EXPECT_EQ(player().playbackState(), PlaybackState::stopped);
        // The next round adds tracks of the same names, so it starts from an empty table.
        library.db().execute("DELETE FROM tracks");
    }
}

// Passed over like a missing file, with a word; alone in the queue, nothing is left to play.
TEST_F(PlayerManagerTest, AFileTheEngineCannotOpenAloneInTheQueueIsNamedInTheLogAndEndsStopped) {
    // The name promises FLAC but the content is plain text, so the file exists and fails only when
    // it is opened.
    const QString junk = dir.filePath("junk.flac");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not audio at all");
    file.close();
    const Track bad = addTrack("junk", junk);
    LogCapture log;
    player().playTrack(bad);
    settle();
    EXPECT_EQ(player().playbackState(), PlaybackState::stopped);
    EXPECT_FALSE(player().currentTrack().has_value());
    // A single stop and no track notice: a file that never opened is not announced as the current
    // track.
    EXPECT_EQ(notices.take(), (QStringList{"state:stopped"}));
    // Looks for the path, so the one line has to name the file, and exactly once.
    EXPECT_EQ(log.linesWith(junk).size(), 1) << log.lines().join('\n').toStdString();
}

// Two clocks are at work: the player's time counts from the start of the audio file, the manager's
// position from the start of the sub-track. With a start of 4.0, a seek to 1.5 puts the player at
// 5.5 while the position reads 1.5.
TEST_F(PlayerManagerTest, ACueSubTrackPlaysItsStretchOfTheAudioFile) {
    const QString album = dir.filePath("album.flac");
    QFile::copy(sourceFile, album);
    AudioMetadata m = TestLibrary::metadata("album", "Second");
    // The part after # marks the sub-track; the file on disk is the path before it.
    m.filePath = album + "#track02";
    m.startTime = 4.0;
    m.endTime = 6.0;
    m.duration = 2.0;
    const Track cue = TrackDAO(library.db()).getTrack(library.addTrack(m)).value();
    playAndSettle(cue);
    EXPECT_NEAR(player().audioPlayer()->currentTime(), 4.0, 0.001) << "opened at its start";
    EXPECT_NEAR(player().currentPosition(), 0.0, 0.001);
    player().seek(1.5);
    settle();
    EXPECT_NEAR(player().audioPlayer()->currentTime(), 5.5, 0.001);
    EXPECT_NEAR(player().currentPosition(), 1.5, 0.001);
    // Held here because the manager lets its player go when playback stops, and the end time is
    // read after that may have happened.
    auto sub = player().audioPlayer();
    // Only half a second is left, from 5.5 to 6.0, while a full second is rendered; the file
    // itself goes on, so stopping at 6.0 shows the end time is kept.
    render(1.0);
    EXPECT_NEAR(sub->currentTime(), 6.0, 0.001) << "ends at its end";
    ASSERT_TRUE(waitUntil([&] { return player().playbackState() == PlaybackState::stopped; }));
    EXPECT_EQ(scalar("SELECT completed FROM play_history WHERE track_id = ?", {cue.id}), "1");
}

TEST_F(PlayerManagerTest, ReplayGainSetsTheLoadedPlayersVolume) {
    // Both settings are stored before this test first calls player(), and the track must start
    // with them applied.
    preferences.setDouble("volume", 0.8);
    preferences.setString("replayGainMode", "track");
    Track a = addTrack("a");
    library.db().execute("UPDATE tracks SET replay_gain_track = -6.0, replay_gain_album = -12.0");
    // The gains were written straight to the table, so the copy from addTrack() lacks them and the
    // track is read again.
    a = TrackDAO(library.db()).getTrack(a.id).value();
    playAndSettle(a);
    // The gain in decibels becomes a factor on the user's volume: 0.8 × 10^(-6/20) = 0.8 × 0.501 =
    // 0.401.
    EXPECT_NEAR(player().audioPlayer()->volume(), 0.401f, 0.001f);
    player().setReplayGainMode(ReplayGainMode::album);
    settle();
    // The album gain of -12 dB gives 10^(-12/20) = 10^-0.6 = 0.251, so about 0.201. The change
    // reaches the player already loaded, without a new start.
    EXPECT_NEAR(player().audioPlayer()->volume(), 0.8f * std::pow(10.0f, -0.6f), 0.001f);
    EXPECT_EQ(preferences.stringValue("replayGainMode"), "album");
}

TEST_F(PlayerManagerTest, SetVolumeStoresPostsAndAppliesTheClampedValue) {
    playAndSettle(addTrack("a"));
    notices.take();
    const float inf = std::numeric_limits<float>::infinity();
    // Requested volume and the one kept. NaN cannot be clamped by comparison, so it has a fixed
    // result, full volume; minus infinity is clamped to 0 like any negative value.
    const std::pair<float, float> cases[] = {
        {1.5f, 1.0f}, {-0.2f, 0.0f}, {std::nanf(""), 1.0f}, {-inf, 0.0f}, {0.3f, 0.3f}};
    for (const auto& [requested, expected] : cases) {
        player().setVolume(requested);
        settle();
        EXPECT_FLOAT_EQ(player().volume(), expected) << requested;
        EXPECT_NEAR(preferences.doubleForKey("volume"), expected, 1e-6) << requested;
        EXPECT_FLOAT_EQ(player().audioPlayer()->volume(), expected) << requested;
    }
    EXPECT_EQ(notices.take(),
              (QStringList{"volume:1.00", "volume:0.00", "volume:1.00", "volume:0.00", "volume:0.30"}));
}

TEST_F(PlayerManagerTest, AHistoryRowIsCompletedWhenMoreThanEightyPercentWasHeard) {
    // On a ten-second file the limit lies at 8 seconds: 7.9 is 79 percent and stays open, 8.1 is
    // 81 percent and counts. The position reached is what is judged, since the seek gets there
    // without a sound being rendered.
    const std::pair<double, const char*> cases[] = {{7.9, "0"}, {8.1, "1"}};
    for (const auto& [heard, completed] : cases) {
        const Track a = addTrack(QString("a%1").arg(heard)), b = addTrack(QString("b%1").arg(heard));
        queue.setQueue({a, b}, 0);
        player().play();
        settle();
        player().seek(heard);
        player().next();
        settle();
        // group_concat joins the flags of all rows for the track, so a second row would show as
        // "0,1" and fail, where reading one row would miss it.
        EXPECT_EQ(scalar("SELECT group_concat(completed) FROM play_history WHERE track_id = ?", {a.id}),
                  QString(completed))
            << "heard " << heard;
        EXPECT_EQ(scalar("SELECT count(*) FROM play_history WHERE track_id = ?", {b.id}), "1");
    }
}

// A skip closes the row of the track that was playing, judged by that track's own length and start,
// not by the track skipped to, which the player already regards as current.
TEST_F(PlayerManagerTest, ASkippedTracksRowIsJudgedByThatTrackNotTheNextOne) {
    enum class Skip { next, previous, playTrack };
    struct Piece {
        double start;
        double duration;
        bool cue; // a sub-track of its own copy of the audio file
    };
    struct Case {
        const char* name;
        Piece from;
        Piece to;
        Skip skip;
        double heard; // seconds into `from`
        const char* completed;
    };
    // Each case gives the opposite answer if judged by the wrong track. Short to long: 1.8 of 2
    // seconds is 90 percent, but 18 percent of 10. The fifth: 4.5 of 5 is 90 percent, yet file
    // time 8.5 measured from the other start of 8 is 0.5 of 2, or 25 percent. The last: 1.0 of 5
    // is 20 percent, yet file time 2.0 from a start of 0 would fill all 2 seconds.
    const Case cases[] = {
        {"next, long to short", {0, 10, false}, {0, 2, false}, Skip::next, 3.0, "0"},
        {"next, short to long", {0, 2, false}, {0, 10, false}, Skip::next, 1.8, "1"},
        {"previous, short to long", {0, 3.5, false}, {0, 10, false}, Skip::previous, 2.9, "1"},
        {"play another, short to long", {0, 2, false}, {0, 10, false}, Skip::playTrack, 1.8, "1"},
        {"next, sub-track to one late in another file", {4, 5, true}, {8, 2, true}, Skip::next, 4.5, "1"},
        {"next, sub-track to one early in another file", {1, 5, true}, {0, 2, true}, Skip::next, 1.0, "0"},
    };
    int made = 0;
    // Builds a library track for one side of a case; the running number keeps names and file
    // copies distinct across all cases.
    auto track = [&](const Piece& piece) {
        const QString name = QString("t%1").arg(++made);
        if (!piece.cue) {
            return addTrack(name, std::nullopt, piece.duration);
        }
        const QString audio = dir.filePath(name + ".flac");
        EXPECT_TRUE(QFile::copy(sourceFile, audio));
        AudioMetadata m = TestLibrary::metadata("album " + name, name);
        m.filePath = audio + "#track01";
        m.startTime = piece.start;
        m.endTime = piece.start + piece.duration;
        m.duration = piece.duration;
        return TrackDAO(library.db()).getTrack(library.addTrack(m)).value();
    };
    player().setCrossfadeEnabled(false);
    for (const Case& c : cases) {
        const Track from = track(c.from), to = track(c.to);
        // The skip must lead from `from` to `to`, so for previous `to` stands first and playback
        // starts at index 1. The 2.9 seconds heard there stay under the three-second limit; more
        // would restart `from` instead.
        if (c.skip == Skip::previous) {
            queue.setQueue({to, from}, 1);
        } else {
            queue.setQueue({from, to}, 0);
        }
        player().play();
        settle();
        ASSERT_EQ(player().currentTrack()->id, from.id) << c.name;
        player().seek(c.heard);
        settle();
        // The verdict depends on this position, so it is checked before the skip.
        ASSERT_NEAR(player().currentPosition(), c.heard, 0.05) << c.name;
        switch (c.skip) {
        case Skip::next:
            player().next();
            break;
        case Skip::previous:
            player().previous();
            break;
        case Skip::playTrack:
            player().playTrack(to);
            break;
        }
        settle();
        EXPECT_EQ(player().currentTrack()->id, to.id) << c.name;
        EXPECT_EQ(scalar("SELECT group_concat(completed) FROM play_history WHERE track_id = ?", {from.id}),
                  QString(c.completed))
            << c.name;
        player().stop();
        settle();
    }
}

TEST_F(PlayerManagerTest, APlayCountsOnlyWhenTheSameStartIsStillPlayingAfterTheDelay) {
    const Track counted = addTrack("counted"), replaced = addTrack("replaced"), paused = addTrack("paused");
    const Track after = addTrack("after");
    playAndSettle(counted);
    // Longer than the delay after which a start is counted.
    spin(800);
    EXPECT_EQ(scalar("SELECT play_count FROM tracks WHERE id = ?", {counted.id}), "1");

    playAndSettle(replaced);
    // Replaces the track before its delay is over, and is itself replaced on the next line, so
    // neither start may count when its delay runs out.
    playAndSettle(after); // within the delay
    playAndSettle(paused);
    // This one stays the current track but is not playing when the delay ends, which is not enough
    // either.
    player().pause();
    spin(800);
    settle();
    EXPECT_EQ(scalar("SELECT play_count FROM tracks WHERE id = ?", {replaced.id}), "0");
    EXPECT_EQ(scalar("SELECT play_count FROM tracks WHERE id = ?", {after.id}), "0");
    EXPECT_EQ(scalar("SELECT play_count FROM tracks WHERE id = ?", {paused.id}), "0");
}

TEST_F(PlayerManagerTest, OutsideFilesGetNoHistoryCountOrFavourite) {
    Track outside = addTrack("outside");
    // Removing the row leaves a real, playable file that the library does not know; the id of -1
    // marks the track as such.
    library.db().execute("DELETE FROM tracks");
    outside.id = -1;
    // Comparing the whole dump catches a change in any table it covers, not just in history, count
    // or favourite.
    const QString before = library.libraryDump();
    playAndSettle(outside);
    spin(800);
    player().toggleFavorite(outside);
    player().stop();
    settle();
    EXPECT_EQ(library.libraryDump(), before);
    EXPECT_FALSE(notices.take().contains("favorite:1"));
}

TEST_F(PlayerManagerTest, FavouriteTogglesFollowTheDatabaseNotTheCallersCopy) {
    const Track a = addTrack("a"); // the stale copy says "not a favourite" throughout
    playAndSettle(a);
    notices.take();
    // The flag is written on the database queue, which settle() does not wait for.
    player().toggleFavorite(a);
    EXPECT_TRUE(waitUntil([&] { return player().currentTrack()->isFavorite; }))
        << "the current track is reloaded";
    // Passes the same stale copy again. Going by its flag would store 1 a second time; going by
    // the database turns 1 back to 0.
    player().toggleFavorite(a);
    EXPECT_TRUE(waitUntil([&] { return !player().currentTrack()->isFavorite; }));
    settle();
    EXPECT_EQ(scalar("SELECT is_favorite FROM tracks WHERE id = ?", {a.id}), "0");
    EXPECT_EQ(notices.take(), (QStringList{"favorite:1", "favorite:0"}));
}

TEST_F(PlayerManagerTest, SetFavouriteStoresTheGivenFlagWhateverItWas) {
    const Track a = addTrack("a"), b = addTrack("b");
    // Set behind the back of the copy in b, so a toggle would clear it where setFavorite() has to
    // leave it at 1.
    library.db().execute("UPDATE tracks SET is_favorite = 1 WHERE id = ?", {b.id});
    playAndSettle(a);
    notices.take();
    // Both made favourites: the one that already was stays one.
    player().setFavorite(a, true);
    player().setFavorite(b, true);
    // Two notices are expected although b's flag does not change: each stored flag is announced.
    EXPECT_TRUE(waitUntil([&] { return notices.entries.filter("favorite:").size() == 2; }));
    EXPECT_EQ(scalar("SELECT is_favorite FROM tracks WHERE id = ?", {a.id}), "1");
    EXPECT_EQ(scalar("SELECT is_favorite FROM tracks WHERE id = ?", {b.id}), "1");
    EXPECT_TRUE(player().currentTrack()->isFavorite) << "the current track is reloaded";
    player().setFavorite(a, false);
    Track outside = a;
    // A negative id stands for a file outside the library; the call must add no fourth notice to
    // the list checked at the end.
    outside.id = -3;
    player().setFavorite(outside, true);
    EXPECT_TRUE(waitUntil([&] { return !player().currentTrack()->isFavorite; }));
    settle();
    EXPECT_EQ(scalar("SELECT is_favorite FROM tracks WHERE id = ?", {a.id}), "0");
    EXPECT_FALSE(player().currentTrack()->isFavorite);
    EXPECT_EQ(notices.take(), (QStringList{"favorite:1", "favorite:1", "favorite:0"}));
}

TEST_F(PlayerManagerTest, RemovingThePlayingTrackFollowsTheQueueWhileTheSoundGoesOn) {
    const Track a = addTrack("a"), b = addTrack("b");
    queue.setQueue({a, b}, 0);
    player().play();
    settle();
    auto sound = player().audioPlayer();
    notices.take();
    // Removing entry 0 makes b the current entry. The manager reports b from then on but keeps the
    // player that is sounding, so there is one track notice and no state change.
    queue.removeTrack(0);
    spin(50);
    EXPECT_EQ(player().currentTrack()->id, b.id);
    EXPECT_EQ(player().audioPlayer(), sound);
    EXPECT_EQ(notices.take(), (QStringList{"track"}));
}

TEST_F(PlayerManagerTest, TheProgressTimerReportsTheTrackPositionOnlyWhilePlaying) {
    playAndSettle(addTrack("a"));
    player().seek(2.0);
    settle();
    notices.take();
    // Nothing is rendered, so every tick repeats 2.00. At least one is asked for and no exact
    // number, since timers may run late.
    spin(1200);
    const QStringList ticks = notices.take();
    EXPECT_GE(ticks.count("time:2.00"), 1) << ticks.join(' ').toStdString();
    player().pause();
    settle();
    notices.take();
    // The same span that brought ticks while playing must bring none while paused.
    spin(1200);
    EXPECT_TRUE(notices.take().isEmpty());
}

// Four threads make 25 calls each while the main thread reorders the queue. Nothing is expected of
// the states in between; the test passes if all calls return and a final stop still takes effect.
TEST_F(PlayerManagerTest, TransportFromManyThreadsAtOnceNeitherDeadlocksNorRaces) {
    const Track a = addTrack("a"), b = addTrack("b"), c = addTrack("c");
    queue.setQueue({a, b, c}, 0);
    // With repeat on, next() does not run off the end, so the threads keep finding something to
    // play.
    queue.setRepeatMode(RepeatMode::All);
    // Calls it once on this thread first, so the threads do not all make the first call at the
    // same moment.
    player();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Adding the thread's number shifts the sequence, so at the same step the threads
                // make different calls: at i = 0 they are play, next, pause and seek.
                switch ((i + t) % 7) {
                case 0:
                    player().play();
                    break;
                case 1:
                    player().next();
                    break;
                case 2:
                    player().pause();
                    break;
                case 3:
                    player().seek(i * 0.3);
                    break;
                case 4:
                    player().setVolume(static_cast<float>(i % 10) / 10);
                    break;
                case 5:
                    player().previous();
                    break;
                default:
                    (void)player().currentTrack();
                    (void)player().playbackState();
                    break;
                }
            }
        });
    }
    // Moves entries round the three places, 0 to 1, 1 to 2, 2 to 0, and lets the main thread
    // handle its events between moves, so queue changes meet the calls of the other threads.
    for (int i = 0; i < 20; ++i) {
        queue.moveTrack(i % 3, (i + 1) % 3);
        spin(2);
    }
    // The threads use this test's locals by reference, so they must end before it does; destroying
    // a thread that was not joined would also terminate the program.
    for (auto& thread : threads) {
        thread.join();
    }
    settle();
    // Whatever order the calls took, this one comes after all of them, which gives the single end
    // state that can be checked.
    player().stop();
    settle();
    EXPECT_EQ(player().playbackState(), PlaybackState::stopped);
}

} // namespace
