/*
 * Checks how playback times, knob positions and volumes turn into the whole numbers and texts that
 * the controls use, above all at the edges: NaN, infinities, negative values and values too large
 * for an int. The conversions are called without any object and the tests share no state, so they
 * can run in any order.
 */
#include "views/player/ControlValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(ControlValuesTest, TimesBecomeIntegersOnlyWhenFiniteAndInRange) {
    struct Case {
        double seconds;
        int whole;
        int range;
    };
    // The range is in milliseconds and never below 10: 0.004 s would be 4 and gives 10. Seconds
    // are cut towards zero, so -3.5 becomes -3. At 1e12 both overflow, yet differently: the
    // seconds fall to 0, the range goes to the largest int.
    const Case cases[] = {
        {0, 0, 10},          {0.004, 0, 10},      {59.9, 59, 59900},   {200, 200, 200000},
        {-3.5, -3, 10},      {nan, 0, 10},        {inf, 0, 10},        {-inf, 0, 10},
        {1e12, 0, std::numeric_limits<int>::max()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ControlValues::wholeSeconds(c.seconds), c.whole) << c.seconds;
        EXPECT_EQ(ControlValues::seekRangeMilliseconds(c.seconds), c.range) << c.seconds;
    }
    EXPECT_EQ(ControlValues::seekAccessibleValue(nan, inf), "0 seconds of 0 seconds");
    EXPECT_EQ(ControlValues::seekAccessibleValue(75.9, 200.2), "75 seconds of 200 seconds");
}

TEST(ControlValuesTest, KnobPositionsStayInsideTheRange) {
    EXPECT_EQ(ControlValues::seekMilliseconds(150.0, 200000), 150000);
    EXPECT_EQ(ControlValues::seekMilliseconds(250.0, 200000), 200000);
    EXPECT_EQ(ControlValues::seekMilliseconds(-1.0, 200000), 0);
    EXPECT_EQ(ControlValues::seekMilliseconds(nan, 200000), 0);
    // Infinity is not held at the end as 250.0 is; like NaN it goes to the start.
    EXPECT_EQ(ControlValues::seekMilliseconds(inf, 200000), 0);
}

TEST(ControlValuesTest, VolumesBecomeWholePercentsOnlyWhenFinite) {
    struct Case {
        float volume;
        const char* tooltip;
        int slider;
    };
    // 0.339 tells the two results apart: the slider counts thousandths, 339, while the tooltip
    // cuts 33.9 down to 33.
    const Case cases[] = {
        {0.8f, "Volume: 80%", 800},
        {0.0f, "Volume: 0%", 0},
        {1.0f, "Volume: 100%", 1000},
        {0.339f, "Volume: 33%", 339},
        {std::numeric_limits<float>::quiet_NaN(), "Volume: 0%", 0},
        {std::numeric_limits<float>::infinity(), "Volume: 0%", 0},
        {-std::numeric_limits<float>::infinity(), "Volume: 0%", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ControlValues::volumeTooltip(c.volume), c.tooltip) << c.volume;
        EXPECT_EQ(ControlValues::volumeSliderValue(c.volume), c.slider) << c.volume;
    }
}

} // namespace
