#include "playback/PlayedTimeClock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(PlayedTimeClock, CountsOnlyTimeSpentPlaying) {
    PlayedTimeClock clock;
    const auto t0 = PlayedTimeClock::Clock::time_point{} + 1000s;
    clock.restart(true, t0);
    clock.setRunning(false, t0 + 20s);                 // paused after 20 s
    EXPECT_DOUBLE_EQ(clock.seconds(t0 + 3620s), 20.0); // an hour later
    clock.setRunning(true, t0 + 3620s);
    clock.setRunning(true, t0 + 3625s); // a repeated "playing" changes nothing
    EXPECT_DOUBLE_EQ(clock.restart(true, t0 + 3630s), 30.0);
    EXPECT_DOUBLE_EQ(clock.seconds(t0 + 3640s), 10.0); // the next track's own time
    EXPECT_DOUBLE_EQ(clock.restart(false, t0 + 3650s), 20.0);
    EXPECT_DOUBLE_EQ(clock.seconds(t0 + 4000s), 0.0); // started while stopped: nothing until it plays
}
