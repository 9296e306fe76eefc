#include "views/player/PlaybackCommands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(PlaybackCommandsTest, ArrowKeySeekTargetsStayWithinTheTrack) {
    struct Case {
        double time;
        double duration;
        double backward;
        double forward;
    };
    const Case cases[] = {
        {4, 200, 0, 14},       // Left floors at the start
        {195, 200, 185, 200},  // Right stops at the end when the step would pass it
        {190, 200, 180, 200},  // a step that lands exactly on the end is the end
        {50, 200, 40, 60},
        {0, 0, 0, 0},          // nothing playing
        {3, nan, 0, 0},        // an unknown length is no place to seek to
        {3, -5, 0, 0},
        {3, inf, 0, 0},
        {nan, 200, 0, 10},     // an unknown position counts as the start
        {inf, 200, 0, 10},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(PlaybackCommands::backwardTarget(c.time), c.backward) << c.time << " of " << c.duration;
        EXPECT_DOUBLE_EQ(PlaybackCommands::forwardTarget(c.time, c.duration), c.forward)
            << c.time << " of " << c.duration;
    }
}

TEST(PlaybackCommandsTest, APositionOnTheBarIsAFractionOfAKnownLength) {
    struct Case {
        double fraction;
        double duration;
        double position;
    };
    for (const Case& c : {Case{0.5, 200, 100}, Case{-0.2, 200, 0}, Case{1.7, 200, 200}, Case{0.5, 0, 0},
                          Case{0.5, nan, 0}, Case{nan, 200, 0}, Case{0.25, inf, 0}}) {
        EXPECT_DOUBLE_EQ(PlaybackCommands::positionAt(c.fraction, c.duration), c.position)
            << c.fraction << " of " << c.duration;
    }
}

} // namespace
