// Moving from one track to the next through the player manager, on the offline output: the
// hand-over to the pre-opened next track, the crossfade and the decision at the end of a track.
#include "support/CorpusFiles.h"
#include "support/DecodedAudio.h"
#include "support/PlayerManagerFixture.h"
#include "support/QtPrinters.h"

#include "audio/decoders/AudioDecoder.h"
#include "audio/engine/AudioEventDispatcher.h"
#include "library/CueSheetScanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

using namespace player_fixture;

namespace {

// Level of one frequency in the left channel of interleaved stereo, frames [from, from + count).
double toneLevel(const std::vector<float>& stereo, std::int64_t from, std::int64_t count, double hz) {
    // Correlates the signal with a cosine and a sine of the wanted frequency. Taking both makes
    // the result independent of the tone's phase. A tone of amplitude 0.5 over 4410 frames sums to
    // about 0.5 * 4410 / 2 = 1102.5, and the factor 2 / count turns that back into 0.5.
    double re = 0;
    double im = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / kRate;
        const double v = stereo[static_cast<std::size_t>((from + i) * 2)];
        re += v * std::cos(phase);
        im += v * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(count);
}

// Leaves the state and track entries in their order, so a test can compare the whole list exactly
// without fixing how many position or volume entries came in between.
QStringList withoutTimes(const QStringList& entries) {
    QStringList out;
    for (const QString& entry : entries) {
        if (!entry.startsWith("time:") && !entry.startsWith("volume:")) {
            out << entry;
        }
    }
    return out;
}

class PlayerManagerGaplessTest : public PlayerManagerFixture {
protected:
    // One generated sweep cut into FLAC pieces at odd sample positions; the uncut WAV comes first.
    QStringList cutSignal(std::int64_t frames, const std::vector<std::int64_t>& cuts, const QString& name) {
        AudioFixtures::Spec spec;
        spec.format = AudioFixtures::Format::Wav;
        spec.frames = frames;
        spec.signal = AudioFixtures::Signal::Sweep;
        spec.amplitude = 0.6;
        const std::optional<QString> wav = AudioFixtures::make(spec, dir.path(), name);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in void
        // functions.
        EXPECT_TRUE(wav.has_value());
        // Index 0 is the uncut WAV and the pieces start at index 1. Without cuts, index 1 is the
        // whole signal as a single FLAC file.
        QStringList files{wav.value_or(QString())};
        std::vector<std::int64_t> edges{0};
        edges.insert(edges.end(), cuts.begin(), cuts.end());
        edges.push_back(frames);
        // One piece for each pair of neighbouring edges: cuts at 37111 and 80003 in 120000 frames
        // give pieces of 37111, 42892 and 39997 frames.
        for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
            const QString piece = dir.filePath(QString("%1-%2.wav").arg(name).arg(i));
            const QString flac = dir.filePath(QString("%1-%2.flac").arg(name).arg(i));
            EXPECT_EQ(AudioFixtures::run("sox", {*wav, piece, "trim", QString::number(edges[i]) + "s",
                                                 QString::number(edges[i + 1] - edges[i]) + "s"}),
                      0);
            EXPECT_EQ(AudioFixtures::run("flac", {"-s", "-f", "-o", flac, piece}), 0);
            files << flac;
        }
        return files;
    }

    Track pieceTrack(const QString& name, const QString& path, std::int64_t frames) {
        return addTrack(name, path, static_cast<double>(frames) / kRate);
    }

    Track toneTrack(const QString& name, double hz, double seconds) {
        AudioFixtures::Spec spec;
        spec.frames = static_cast<std::int64_t>(seconds * kRate);
        spec.frequency = hz;
        const std::optional<QString> file = AudioFixtures::make(spec, dir.path(), name);
        EXPECT_TRUE(file.has_value());
        return addTrack(name, file.value_or(QString()), seconds);
    }

    // The manager has caught up with the engine: the current player is still running and, when the
    // queue has a next track, it is opened ahead. A sound card's clock gives it that time.
    bool caughtUp() {
        const auto current = player().audioPlayer();
        // No player means that playback has ended. There is nothing to wait for, and renderQueue()
        // then leaves its loop.
        if (!current) {
            return true;
        }
        // The engine is done with this player but the manager has not replaced it yet. Rendering
        // on would only add silence before the next track.
        if (current->hasFinished()) {
            return false;
        }
        // In these cases no pre-opened player is required: gapless is off, the queue has no next
        // track, or the same track repeats.
        if (!player().isGaplessEnabled() || !queue.hasNext() || queue.repeatMode() == RepeatMode::One) {
            return true;
        }
        const auto next = player().nextAudioPlayer();
        // For a crossfade the next player only has to exist. For a gapless hand-over it must also
        // be linked as the current player's successor, or the engine could reach the end with
        // nothing to go on to.
        return next && (player().isCrossfadeEnabled() || current->successor() == next);
    }

    // Renders the whole queue as fast as the decoders allow. `linger` waits at each new track for
    // longer than the play-count delay, so every start is counted.
    std::vector<float> renderQueue(std::int64_t maxFrames, bool linger = false) {
        std::vector<float> out;
        std::shared_ptr<AudioPlayer> last;
        // The samples are interleaved stereo, so half their number is the number of frames. The
        // limit ends the loop if playback never stops, and the last block may overshoot it by up
        // to 511 frames.
        while (static_cast<std::int64_t>(out.size() / 2) < maxFrames) {
            // Checked before each block, because rendering runs much faster than the clock and
            // could otherwise pass a track's end before the manager has prepared the next one.
            EXPECT_TRUE(waitUntil([&] { return caughtUp(); }));
            const auto current = player().audioPlayer();
            if (!current) {
                break;
            }
            // A changed player marks a new start. Nothing is rendered during the wait, so the
            // track stays current while its play-count delay runs out.
            if (linger && current != last) {
                spin(static_cast<int>(playCountDelay * 1000) + 150);
            }
            last = current;
            current->waitForBufferedAudio(5);
            // A hand-over can fall inside a block, so the next player needs audio ready too. With
            // a first piece of 37111 frames, the 73rd block takes 247 frames from it and 265 from
            // its successor.
            if (const auto next = player().nextAudioPlayer()) {
                next->waitForBufferedAudio(5);
            }
            const std::vector<float> block = output->renderOffline(512);
            out.insert(out.end(), block.begin(), block.end());
        }
        settle();
        return out;
    }

    // Renders the current whole-file track to its end and one block past it, where the engine
    // notices the end.
    void playToEnd() {
        render(kFileSeconds);
        (void)output->renderOffline(1024);
    }

    // The stored defaults have crossfade on; each test says what it plays with.
    void use(bool gapless, bool crossfade, float volume = 0.8f) {
        player().setGaplessEnabled(gapless);
        player().setCrossfadeEnabled(crossfade);
        player().setVolume(volume);
        settle();
    }

    // Gives one entry per track with the completed flag of each of its plays. "a:1,0 b:-" means
    // that a was played to completion and then started again, and that b has no history row.
    QString historyOf(const QList<Track>& tracks) {
        QStringList rows;
        for (const Track& t : tracks) {
            rows << t.title + ":" +
                        scalar("SELECT coalesce(group_concat(completed), '-') FROM play_history WHERE "
                               "track_id = ?",
                               {t.id});
        }
        return rows.join(' ');
    }
};

TEST_F(PlayerManagerGaplessTest, ThreePiecesOfOneSignalPlayAsTheUncutSignal) {
    constexpr std::int64_t kFrames = 120000;
    const QStringList files = cutSignal(kFrames, {37111, 80003}, "sweep");
    const Track a = pieceTrack("a", files[1], 37111), b = pieceTrack("b", files[2], 80003 - 37111),
                c = pieceTrack("c", files[3], kFrames - 80003);
    // Full volume leaves the samples unscaled, which the exact comparison with the decoded file
    // depends on.
    use(true, false, 1.0f);
    queue.setQueue({a, b, c}, 0);
    // Empties the list, so what is compared at the end begins with this play().
    notices.take();
    player().play();
    settle();

    // The 6000 extra frames reach past the last piece, so the engine can notice the end and the
    // silence after it can be checked. Lingering at each track lets its play be counted.
    const std::vector<float> out = renderQueue(kFrames + 6000, true);
    const std::vector<float> uncut = DecodedAudio::interleaved(files[0]);
    ASSERT_EQ(uncut.size(), static_cast<std::size_t>(kFrames * 2));
    ASSERT_GE(out.size(), uncut.size());
    for (const std::int64_t boundary : {std::int64_t{37111}, std::int64_t{80003}}) {
        // Covers 64 frames on either side of the cut; 128 stereo frames are the 256 samples
        // compared.
        const auto from = static_cast<std::ptrdiff_t>((boundary - 64) * 2);
        EXPECT_TRUE(std::equal(uncut.begin() + from, uncut.begin() + from + 256, out.begin() + from))
            << "no gap and nothing doubled at sample " << boundary;
    }
    // Covers the whole length, so a sample lost or doubled anywhere shifts the rest and is found.
    // Halving the sample index gives the frame for the message.
    const auto diff = std::mismatch(uncut.begin(), uncut.end(), out.begin());
    EXPECT_EQ(diff.first, uncut.end())
        << "the output is the uncut signal; first difference at frame " << (diff.first - uncut.begin()) / 2;
    EXPECT_TRUE(std::all_of(out.begin() + kFrames * 2, out.end(), [](float v) { return v == 0.0f; }));

    EXPECT_EQ(player().playbackState(), PlaybackState::stopped);
    EXPECT_EQ(historyOf({a, b, c}), "a:1 b:1 c:1");
    for (const Track& t : {a, b, c}) {
        EXPECT_EQ(scalar("SELECT play_count FROM tracks WHERE id = ?", {t.id}), "1") << t.title.toStdString();
    }
    // Three track changes and no state change in between: a hand-over must not look like a stop
    // and a new start.
    EXPECT_EQ(withoutTimes(notices.take()),
              (QStringList{"state:playing", "track", "track", "track", "state:stopped"}));
}

TEST_F(PlayerManagerGaplessTest, APlayNextAfterThePreOpenIsWhatFollows) {
    const QStringList album = cutSignal(60000, {30011}, "album");
    const QStringList other = cutSignal(20000, {}, "other");
    const Track a = pieceTrack("a", album[1], 30011), b = pieceTrack("b", album[2], 60000 - 30011),
                d = pieceTrack("d", other[1], 20000);
    use(true, false, 1.0f);
    queue.setQueue({a, b}, 0);
    player().play();
    settle();
    // A weak pointer, because a shared one would itself keep the player alive and the wait for its
    // release could not succeed.
    const std::weak_ptr<AudioPlayer> staleOpen = player().nextAudioPlayer();
    ASSERT_FALSE(staleOpen.expired());
    notices.take();

    queue.playNext({d});
    // Once the old player is gone, lock() gives null, and any newly opened player passes the
    // comparison.
    ASSERT_TRUE(waitUntil(
        [&] { return player().nextAudioPlayer() && player().nextAudioPlayer() != staleOpen.lock(); }));
    ASSERT_TRUE(waitUntil([&] { return staleOpen.expired(); })) << "the pre-open of b is released";

    // The three tracks hold 30011 + 20000 + 29989 = 80000 frames, so the limit leaves room to
    // reach the stop.
    const std::vector<float> out = renderQueue(120000);
    const std::vector<float> first = DecodedAudio::interleaved(album[1]);
    const std::vector<float> inserted = DecodedAudio::interleaved(other[1]);
    ASSERT_GE(out.size(), first.size() + inserted.size());
    // The inserted track has to begin at the very sample where a ends, although it was opened only
    // after b had been prepared in its place.
    EXPECT_TRUE(
        std::equal(inserted.begin(), inserted.end(), out.begin() + static_cast<std::ptrdiff_t>(first.size())))
        << "d starts at the sample after a";
    EXPECT_EQ(historyOf({a, d, b}), "a:1 d:1 b:1");
    // The notice for a was taken before the insertion, so the two left belong to d and b.
    EXPECT_EQ(withoutTimes(notices.take()), (QStringList{"track", "track", "state:stopped"}));
}

TEST_F(PlayerManagerGaplessTest, APreOpenThatWentStaleUnderTheHandOverIsReplacedByTheQueuesNext) {
    const QStringList files = cutSignal(60000, {20011, 40009}, "stale");
    const Track a = pieceTrack("a", files[1], 20011), b = pieceTrack("b", files[2], 40009 - 20011),
                c = pieceTrack("c", files[3], 60000 - 40009);
    use(true, false, 1.0f);
    queue.setQueue({a, b, c}, 0);
    player().play();
    settle();
    ASSERT_TRUE(player().nextAudioPlayer());
    const std::weak_ptr<AudioPlayer> staleOpen = player().nextAudioPlayer();
    notices.take();

    // The removal reaches the player only through the main thread, which is kept busy here: the
    // engine hands over to b before the manager hears of it.
    queue.removeTrack(1);
    // No settle() or waitUntil() may come between the removal and the render: either would let the
    // manager drop b in time, and the case under test would not arise. Both players are buffered
    // first, since one render call takes the 20011 frames of a and then 1000 of b.
    player().audioPlayer()->waitForBufferedAudio(5);
    staleOpen.lock()->waitForBufferedAudio(5);
    (void)output->renderOffline(20011 + 1000);
    ASSERT_TRUE(waitUntil([&] { return player().currentTrack() && player().currentTrack()->id == c.id; }));
    settle();

    // The manager may have released b already; only a player that still exists can be asked.
    if (const auto stale = staleOpen.lock()) {
        EXPECT_FALSE(stale->isPlaying()) << "b is silenced";
    }
    player().audioPlayer()->waitForBufferedAudio(5);
    // Nothing has been rendered since c was loaded, so the next 2048 frames must be its first
    // ones.
    const std::vector<float> next = output->renderOffline(2048);
    const std::vector<float> expected = DecodedAudio::interleaved(files[3]);
    EXPECT_TRUE(std::equal(next.begin(), next.end(), expected.begin())) << "c is loaded from its start";
    // The engine did play 1000 frames of b, yet b gets no history row. The row of c exists but is
    // not completed, since c has hardly begun.
    EXPECT_EQ(historyOf({a, b, c}), "a:1 b:- c:0");
    // The one notice is for c; b is not announced as the current track.
    EXPECT_EQ(withoutTimes(notices.take()).count("track"), 1);
}

TEST_F(PlayerManagerGaplessTest, ACrossfadeOverlapsTheLastSecondsInFiftyStepsAndReleasesTheOldPlayerLater) {
    // The test measures the program's real clean-up delay, so it replaces the fixture's setting
    // before the player is first used.
    cleanupDelay = PlayerManager::kCleanupDelaySeconds;
    // Two different frequencies let toneLevel() tell the tracks apart while both sound.
    const Track a = toneTrack("low", 440, 6.0), b = toneTrack("high", 1000, 12.0);
    use(true, true);
    player().setCrossfadeDuration(3.0);
    queue.setQueue({a, b}, 0);
    player().play();
    settle();
    // Leaves 5 s of the first track, so the 3 s fade is due after 2 s of output. Fifty steps over
    // 3 s are 60 ms each.
    player().seek(1.0);
    settle();
    // Weak, so that watching the old player does not delay the release being measured.
    const std::weak_ptr<AudioPlayer> old = player().audioPlayer();
    const float level = player().volume(); // no ReplayGain: both tracks at the plain volume

    struct Sample {
        std::int64_t frame;
        float oldLevel;
        float newLevel;
    };
    std::vector<Sample> samples;
    std::vector<float> out;
    std::int64_t lastStepFrame = -1;
    qint64 lastStepMs = -1, releasedMs = -1;
    QElapsedTimer clock;
    clock.start();
    while (releasedMs < 0 && clock.elapsed() < 15000) {
        // The short turn of the event loop lets the manager work, and returns soon enough to see
        // the levels of single steps.
        Polling::awaitEvents(2);
        const auto current = player().audioPlayer();
        // This strong reference lasts for one pass of the loop, so it can hold up the release by
        // no more than that pass.
        const auto fading = old.lock();
        if (!fading) {
            releasedMs = clock.elapsed();
            break;
        }
        // From the moment the current player is a new one, the levels of both are recorded
        // together with the output frame reached.
        if (current && current != fading) {
            samples.push_back(
                {static_cast<std::int64_t>(out.size() / 2), fading->volume(), current->volume()});
            // Taken once, when the new player first stands at the full volume: that is the last
            // step of the fade, and the clean-up delay is measured from it.
            if (lastStepMs < 0 && std::abs(current->volume() - level) < 1e-6f) {
                lastStepMs = clock.elapsed();
                lastStepFrame = static_cast<std::int64_t>(out.size() / 2);
            }
            current->waitForBufferedAudio(5);
        }
        fading->waitForBufferedAudio(5);
        // Keep pace with the wall clock, as a sound card would.
        while (static_cast<std::int64_t>(out.size() / 2) < clock.elapsed() * kRate / 1000) {
            // Renders 10 ms at a time until the output has caught up. After 500 ms on the clock,
            // 22050 frames are due at 44100 Hz.
            const std::vector<float> block = output->renderOffline(kRate / 100);
            out.insert(out.end(), block.begin(), block.end());
        }
    }
    ASSERT_GE(releasedMs, 0) << "the old player is released";
    ASSERT_GE(lastStepMs, 0) << "the fade reached the full level";
    EXPECT_NEAR((releasedMs - lastStepMs) / 1000.0, PlayerManager::kCleanupDelaySeconds, 0.35)
        << "released a clean-up delay after the last step";

    // Levels: every observed pair is one of the 50 steps, old and new adding up to the volume.
    std::set<int> steps;
    for (const Sample& s : samples) {
        // Turns a level back into its step number. At a volume of 0.8, a new level of 0.32 is step
        // 20 of 50, and the old player must then stand at 0.48.
        const float k = s.newLevel / level * PlayerManager::kCrossfadeSteps;
        EXPECT_NEAR(k, std::round(k), 1e-3) << "at frame " << s.frame;
        if (s.frame < lastStepFrame) {
            EXPECT_NEAR(s.oldLevel + s.newLevel, level, 1e-4) << "at frame " << s.frame;
        }
        steps.insert(static_cast<int>(std::lround(k)));
    }
    // Not all 50 are demanded, because a pass of the loop held up for longer than 60 ms can miss a
    // step.
    EXPECT_GE(steps.size(), 40u) << "the steps come one by one";
    EXPECT_TRUE(steps.count(PlayerManager::kCrossfadeSteps));

    // The first track ends 5 s into the output (it started at 1 s of 6); the fade took its last 3 s.
    const std::int64_t end = 5 * kRate;
    const auto firstRise =
        std::find_if(samples.begin(), samples.end(), [](const Sample& s) { return s.newLevel > 0; });
    ASSERT_NE(firstRise, samples.end());
    // Positions are taken relative to the first track's end: a first rise at frame 88200 against
    // an end at 220500 gives -3.0 s.
    EXPECT_NEAR(static_cast<double>(firstRise->frame - end) / kRate, -3.0, 0.25)
        << "the fade starts 3 s before the end";
    EXPECT_NEAR(static_cast<double>(lastStepFrame - end) / kRate, 0.0, 0.3) << "and is done at the end";
    ASSERT_GE(out.size() / 2, static_cast<std::size_t>(end + kRate));
    // A tenth of a second holds whole periods of both tones, 44 at 440 Hz and 100 at 1000 Hz, so
    // neither adds to the other's measured level.
    const std::int64_t window = kRate / 10;
    // Four seconds before the end is a full second before the fade begins.
    EXPECT_LT(toneLevel(out, end - 4 * kRate, window, 1000), 0.01) << "before the fade only the first tone";
    for (double before : {2.5, 1.5, 0.5}) {
        const auto at = end - static_cast<std::int64_t>(before * kRate);
        EXPECT_GT(toneLevel(out, at, window, 440), 0.03) << before << " s before the end";
        EXPECT_GT(toneLevel(out, at, window, 1000), 0.03) << before << " s before the end";
    }
    EXPECT_LT(toneLevel(out, end + kRate / 4, window, 440), 0.01) << "after the end only the second tone";
    EXPECT_GT(toneLevel(out, end + kRate / 4, window, 1000), 0.3);
    ASSERT_TRUE(player().currentTrack());
    EXPECT_EQ(player().currentTrack()->id, b.id);
    EXPECT_FALSE(player().isCrossfading());
    EXPECT_EQ(historyOf({a, b}), "low:1 high:0");
}

TEST_F(PlayerManagerGaplessTest, ReportsOfOtherPlayersNeitherSkipNorStopTheCurrentTrack) {
    const Track a = addTrack("a"), b = addTrack("b"), c = addTrack("c");
    use(true, false);
    queue.setQueue({a, b, c}, 0);
    player().play();
    settle();
    const auto first = player().audioPlayer();
    const auto preOpened = player().nextAudioPlayer();
    ASSERT_TRUE(preOpened);

    // A failing pre-open is dropped; the current track plays on.
    AudioEventDispatcher::shared().post(AudioPlayerEvent{AudioPlayerEvent::Kind::Error, preOpened->key(), 0});
    // Delivers the posted event now, without waiting for the dispatcher's own turn.
    AudioEventDispatcher::shared().drain();
    settle();
    EXPECT_EQ(player().audioPlayer(), first);
    EXPECT_EQ(player().currentTrack()->id, a.id);
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);
    EXPECT_EQ(queue.currentIndex(), 0);
    // The failed player is not replaced by a new attempt, which sets up the next step: reaching b
    // without a pre-open.
    EXPECT_FALSE(player().nextAudioPlayer());

    // Without a pre-open the end still leads to b, loaded the ordinary way.
    playToEnd();
    ASSERT_TRUE(waitUntil([&] { return player().currentTrack()->id == b.id; }));
    settle();
    EXPECT_EQ(queue.currentIndex(), 1);

    // A user's skip crossfades; the end of the fading player under it does not skip c.
    player().setCrossfadeEnabled(true);
    // Back to back, so no end-of-track fade is scheduled in between.
    player().seek(kFileSeconds - 0.5);
    player().next();
    settle();
    ASSERT_EQ(player().currentTrack()->id, c.id);
    // Despite its name, this is the player of c, the track fading in.
    const auto faded = player().audioPlayer();
    // Renders 1 s in steps of 50 ms while b has only 0.5 s left, so its end falls inside the loop.
    // The short spins let the report of that end reach the manager while c is current.
    for (int i = 0; i < 20; ++i) {
        (void)output->renderOffline(kRate / 20);
        spin(10);
    }
    settle();
    EXPECT_EQ(player().currentTrack()->id, c.id);
    EXPECT_EQ(player().audioPlayer(), faded);
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);
}

TEST_F(PlayerManagerGaplessTest, RepeatOneOpensNothingAheadAndReplaysTheTrack) {
    const Track a = addTrack("a"), b = addTrack("b");
    use(true, false);
    queue.setQueue({a, b}, 0);
    queue.setRepeatMode(RepeatMode::One);
    player().play();
    settle();
    // The queue does have a next track, but repeating one means that b will not follow by itself.
    EXPECT_FALSE(player().nextAudioPlayer());

    // Switching the mode during playback must work both ways: b is opened ahead when repeat goes
    // off, and given up when it comes back on.
    queue.setRepeatMode(RepeatMode::Off);
    ASSERT_TRUE(waitUntil([&] { return player().nextAudioPlayer() != nullptr; })) << "b is opened ahead";
    queue.setRepeatMode(RepeatMode::One);
    ASSERT_TRUE(waitUntil([&] { return player().nextAudioPlayer() == nullptr; })) << "and dropped again";

    // Keeping the old player alive rules out that a new one gets the same address, so the
    // comparison below can be relied on.
    const auto first = player().audioPlayer();
    playToEnd();
    ASSERT_TRUE(waitUntil([&] { return player().audioPlayer() != first; }));
    settle();
    EXPECT_EQ(player().currentTrack()->id, a.id);
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);
    EXPECT_FALSE(player().nextAudioPlayer());
    // The first pass of a is complete, and the replay has a row of its own that is not completed
    // yet.
    EXPECT_EQ(historyOf({a, b}), "a:1,0 b:-");
}

TEST_F(PlayerManagerGaplessTest, TheEndOfTheQueueStopsWithGaplessAndCrossfadeOn) {
    const Track a = addTrack("a");
    // Both kinds of transition are on, but there is nothing to go on to: the track must play out
    // in full and then stop, once.
    use(true, true);
    queue.setQueue({a}, 0);
    player().play();
    settle();
    EXPECT_FALSE(player().nextAudioPlayer());
    notices.take();
    playToEnd();
    ASSERT_TRUE(waitUntil([&] { return player().playbackState() == PlaybackState::stopped; }));
    settle();
    EXPECT_FALSE(player().currentTrack());
    EXPECT_FALSE(player().audioPlayer());
    EXPECT_EQ(historyOf({a}), "a:1");
    EXPECT_EQ(withoutTimes(notices.take()), (QStringList{"state:stopped"}));
}

TEST_F(PlayerManagerGaplessTest, ACueSubTrackEndsOnceWhetherTheEngineOrTheTimerSeesItFirst) {
    const QString album = dir.filePath("album.flac");
    ASSERT_TRUE(QFile::copy(sourceFile, album));
    auto subTrack = [&](int number, double start, double end) {
        AudioMetadata m = TestLibrary::metadata("album", QString("part%1").arg(number));
        // Sub-tracks share one audio file and differ in a two-digit suffix, such as "#track01" for
        // number 1.
        m.filePath = album + QString("#track%1").arg(number, 2, 10, QChar('0'));
        m.startTime = start;
        m.endTime = end;
        m.duration = end - start;
        return TrackDAO(library.db()).getTrack(library.addTrack(m)).value();
    };
    for (const bool gapless : {false, true}) {
        library.db().execute("DELETE FROM play_history");
        // The second round uses numbers 3 and 4, so its paths and titles differ from the rows the
        // first round left in the library.
        const Track first = subTrack(gapless ? 3 : 1, 0.0, 2.0), second = subTrack(gapless ? 4 : 2, 2.0, 4.0);
        // If the end were handled twice, once for the engine and once for the timer, the queue
        // would move on to this track. The index check below would then find 2.
        const Track after = addTrack(QString("after%1").arg(gapless));
        use(gapless, false);
        queue.setQueue({first, second, after}, 0);
        player().play();
        settle();
        ASSERT_EQ(player().currentTrack()->id, first.id);
        ASSERT_TRUE(waitUntil([&] { return caughtUp(); }));
        // Held here so that its position can still be read after the manager has moved on to
        // another player.
        const auto sub = player().audioPlayer();
        // Goes half a second past the end time, so the engine has to stop there by itself although
        // the file continues.
        render(2.5);
        EXPECT_NEAR(sub->currentTime(), 2.0, 0.001) << "the engine stops at the end time";
        spin(1200); // two progress ticks at the end time
        settle();
        EXPECT_EQ(player().currentTrack()->id, second.id) << "gapless " << gapless;
        EXPECT_EQ(queue.currentIndex(), 1) << "gapless " << gapless;
        // The audio player counts in file time, so the second track begins at 2.0 and not at 0.
        EXPECT_NEAR(player().audioPlayer()->currentTime(), 2.0, 0.1) << "starts at its start time";
        EXPECT_EQ(historyOf({first, second}), QString("%1:1 %2:0").arg(first.title, second.title));
        player().stop();
        settle();
    }
}

TEST_F(PlayerManagerGaplessTest, SubTracksOfOneFileHandOverAtTheExactSample) {
    // Without cuts there is a single FLAC file holding the whole signal, and both sub-tracks point
    // into it.
    const QStringList files = cutSignal(90000, {}, "cue");
    auto subTrack = [&](int number, std::int64_t start, std::int64_t end) {
        AudioMetadata m = TestLibrary::metadata("cue", QString("part%1").arg(number));
        m.filePath = files[1] + QString("#track%1").arg(number, 2, 10, QChar('0'));
        // Times are stored in seconds, so the player has to get back to the right frame: 44100
        // frames are exactly 1 s, but 90000 are 2.0408... s, which a double can only approximate.
        m.startTime = static_cast<double>(start) / kRate;
        m.endTime = static_cast<double>(end) / kRate;
        m.duration = *m.endTime - *m.startTime;
        return TrackDAO(library.db()).getTrack(library.addTrack(m)).value();
    };
    const Track one = subTrack(1, 0, 44100), two = subTrack(2, 44100, 90000);
    use(true, false, 1.0f);
    queue.setQueue({one, two}, 0);
    player().play();
    settle();
    const std::vector<float> out = renderQueue(90000 + 4000);
    const std::vector<float> whole = DecodedAudio::interleaved(files[0]);
    ASSERT_GE(out.size(), whole.size());
    // The seam at frame 44100 lies inside the compared range, so one frame too few or too many
    // there would show as the first difference.
    const auto diff = std::mismatch(whole.begin(), whole.end(), out.begin());
    EXPECT_EQ(diff.first, whole.end()) << "one file, played on without a seam; first difference at frame "
                                       << (diff.first - whole.begin()) / 2;
    EXPECT_EQ(historyOf({one, two}), "part1:1 part2:1");
}

// A Monkey's Audio image with its sheet, read by the scan's CUE step: the second track starts with a
// seek into the image, at the sheet's CD frame, whether it is started on its own or reached from the
// first track; the output is then the image's own samples from that frame on.
TEST_F(PlayerManagerGaplessTest, TheTracksOfAMonkeysAudioImageStartOnTheirExactSample) {
    VELMORA_REQUIRE_CORPUS();
    const QString image = dir.filePath("image.ape");
    // The sheet names the image without a folder, so both are put in the same directory.
    ASSERT_TRUE(QFile::copy(CorpusFiles::path("taglib/mac-399.ape"), image));
    const QString sheet = dir.filePath("image.cue");
    QFile text(sheet);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // A second has 75 CD frames, so the index 00:01:37 is 75 + 37 = 112 frames into the image.
    text.write("FILE \"image.ape\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
               "TRACK 02 AUDIO\nINDEX 01 00:01:37\n");
    text.close();
    TrackDAO dao(library.db());
    ASSERT_EQ(CueSheetScanner::scanCueSheet(sheet, dir.path(), dao), image);
    auto subTrack = [&](int number) {
        // The scan adds the rows itself, so the ids are looked up through the path it gives each
        // sub-track.
        const QString id = scalar("SELECT id FROM tracks WHERE file_path = ?",
                                  {CueSheetScanner::subTrackPath(image, number)});
        return dao.getTrack(id.toLongLong()).value();
    };
    const Track one = subTrack(1), two = subTrack(2);
    // 00:01:37 is 112 CD frames of 588 samples.
    constexpr std::int64_t kSecondStart = 112 * 588;
    const std::vector<float> whole = DecodedAudio::interleaved(image);
    const auto frames = static_cast<std::int64_t>(whole.size() / 2);
    // Pins the image's length. The second track starts at 112 * 588 = 65856, which leaves it 90700
    // frames.
    ASSERT_EQ(frames, 156556);
    use(true, false, 1.0f);

    // The second track alone: no audio has been played before it, so its first sample depends on
    // the seek into the image.
    queue.setQueue({two}, 0);
    player().play();
    settle();
    const std::vector<float> alone = renderQueue(frames - kSecondStart + 4000);
    ASSERT_GE(alone.size(), static_cast<std::size_t>(frames - kSecondStart) * 2);
    // The decoded image is interleaved stereo, so frame 65856 is found at sample 131712.
    const auto from = whole.begin() + kSecondStart * 2;
    const auto diff = std::mismatch(from, whole.end(), alone.begin());
    EXPECT_EQ(diff.first, whole.end())
        << "started on its own; first difference at frame " << (diff.first - whole.begin()) / 2;

    // Now the second track follows the first, and the output has to match the image from its very
    // beginning, seam included.
    queue.setQueue({one, two}, 0);
    player().play();
    settle();
    const std::vector<float> both = renderQueue(frames + 4000);
    ASSERT_GE(both.size(), whole.size());
    const auto seam = std::mismatch(whole.begin(), whole.end(), both.begin());
    EXPECT_EQ(seam.first, whole.end())
        << "reached from the first track; first difference at frame " << (seam.first - whole.begin()) / 2;
}

TEST_F(PlayerManagerGaplessTest, APauseDuringACrossfadeSilencesTheFadingTrackToo) {
    const Track a = addTrack("a"), b = addTrack("b");
    use(true, true);
    queue.setQueue({a, b}, 0);
    player().play();
    settle();
    const std::weak_ptr<AudioPlayer> old = player().audioPlayer();
    // With crossfade on, a skip by the user also fades, so two players sound at once when the
    // pause comes.
    player().next();
    settle();
    spin(300); // some steps into the fade
    const auto fresh = player().audioPlayer();
    ASSERT_NE(fresh, old.lock());
    ASSERT_TRUE(old.lock()->isPlaying()) << "still fading out";
    player().pause();
    settle();
    // The pause may already have let go of the old player, in which case there is nothing left to
    // silence.
    if (const auto fading = old.lock()) {
        EXPECT_FALSE(fading->isPlaying());
    }
    EXPECT_FALSE(fresh->isPlaying());
    // Leaves time for a fade that went on during the pause to show itself, because further steps
    // would move the level away from the full volume.
    spin(200);
    EXPECT_FLOAT_EQ(fresh->volume(), player().volume()) << "the resume comes back at the full level";
    player().play();
    settle();
    EXPECT_TRUE(fresh->isPlaying());
    EXPECT_EQ(player().currentTrack()->id, b.id);
}

} // namespace
