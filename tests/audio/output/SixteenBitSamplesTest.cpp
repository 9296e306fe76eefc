/*
 * Checks the conversion from float samples to 16-bit ones, first over all 65536 exact steps of
 * 1/32768, then for values between the steps and beyond full scale.
 */
#include "audio/output/SixteenBitSamples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(SixteenBitSamplesTest, EverySixteenBitSampleComesBackAsItWas) {
    std::vector<float> in;
    for (int value = -32768; value <= 32767; ++value) {
        in.push_back(static_cast<float>(value) / 32768.0f);
    }
    std::vector<std::int16_t> out(in.size());
    SixteenBitSamples::fromFloat(in.data(), out.data(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Index 0 holds -32768, so i - 32768 is the value that went in.
        ASSERT_EQ(out[i], static_cast<int>(i) - 32768);
    }
}

// As the sound server converts for a 16-bit sink: to the nearest with ties to even, clamped.
TEST(SixteenBitSamplesTest, RoundsAndClampsAsTheSoundServerDoes) {
    struct Case {
        float in;
        std::int16_t out;
    };
    // In steps of 1/32768: 1.5 and 2.5 both go to the even 2, and 1.0 would be 32768, one above
    // the largest sample.
    const Case cases[] = {
        {0.5f / 32768, 0},   {1.5f / 32768, 2},         {2.5f / 32768, 2},   {-0.5f / 32768, 0},
        {-1.5f / 32768, -2}, {0.7f / 32768, 1},         {-0.7f / 32768, -1}, {1.0f, 32767},
        {-1.0f, -32768},     {32767.5f / 32768, 32767}, {1.5f, 32767},       {-3.0f, -32768},
    };
    for (const Case& c : cases) {
        // No case expects 12345, so an output left unwritten fails.
        std::int16_t out = 12345;
        SixteenBitSamples::fromFloat(&c.in, &out, 1);
        EXPECT_EQ(out, c.out) << "from " << c.in * 32768 << " / 32768";
    }
}

} // namespace
