// The panel's lyrics change line when the line is heard, not when it is decoded nor at the next
// progress notice: through a private sound server, a file with tone bursts at the lines' times
// plays while the sink's monitor is recorded, and each change of the current line is compared
// with the moment its burst was heard.
#include "support/HeardBurstFixture.h"

#include "playback/PlaybackProgressManager.h"
#include "views/player/SyncedLyricsView.h"

#include <gtest/gtest.h>

namespace {

using player_fixture::waitUntil;

// The aim is 30 ms; a loaded machine's timers and the click's own delay estimate add some.
constexpr double kLimitSeconds = 0.050;

class SyncedLyricsHeardGuiTest : public HeardBurstFixture {};

TEST_F(SyncedLyricsHeardGuiTest, TheCurrentLineChangesWhenItsBurstIsHeard) {
    // Time after the last line, so that a busy main thread still sees it before the track ends.
    const Track track = burstTrack("sung", 6.0, {1, 2, 3, 4});
    PlaybackProgressManager progress(player(), queue);
    SyncedLyricsView view;
    view.setLyrics(QStringLiteral("[00:01.00] one\n[00:02.00] two\n[00:03.00] three\n[00:04.00] four"));
    view.setClock({[&] { return progress.heardTimeNow(); }, [&] { return progress.rate(); }});
    QObject::connect(&progress, &PlaybackProgressManager::currentTimeChanged, &view,
                     [&] { view.setCurrentTime(progress.currentTime()); });
    view.show();
    player().setVolume(1.0f);
    player().playTrack(track);
    ASSERT_TRUE(waitUntil([&] { return player().playbackState() == PlaybackState::playing; }));
    view.setPlaying(true);

    std::vector<Clock::time_point> changes;
    std::vector<int> lines;
    std::optional<int> shown = view.currentLineIndex();
    QElapsedTimer timer;
    timer.start();
    while (player().playbackState() != PlaybackState::stopped && timer.elapsed() < 20000) {
        Polling::awaitEvents(1);
        // The line is cleared when the track ends; only the changes to a line are timed.
        if (view.currentLineIndex() != shown) {
            shown = view.currentLineIndex();
            if (shown) {
                changes.push_back(Clock::now());
                lines.push_back(*shown);
            }
        }
        QThread::usleep(500);
    }
    (void)awaitBursts(4);
    QThread::msleep(800); // what the server still holds: a burst heard twice would come in it
    const std::vector<Clock::time_point> onsets = heardBursts();
    ASSERT_EQ(onsets.size(), 4u) << "every burst was heard once";
    ASSERT_EQ(lines, (std::vector<int>{0, 1, 2, 3})) << "each line became the current line once, in order";
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        const double off = std::chrono::duration<double>(changes[i] - onsets[i]).count();
        EXPECT_LE(std::abs(off), kLimitSeconds) << "line " << i << " changed " << off * 1000 << " ms after its burst";
    }
}

} // namespace
