/*
 * Checks when a track counts as lossless and when as high-resolution, given its format name, bit
 * depth and sample rate. Each row of one table is turned into a track, and both answers are
 * compared with the row.
 */
#include "models/TrackQuality.h"

#include <gtest/gtest.h>

namespace {

// Each argument may be empty, so a row can describe a track whose format, depth or rate is
// unknown.
Track trackWith(std::optional<QString> format, std::optional<std::int64_t> bits,
                std::optional<std::int64_t> rate) {
    Track track;
    track.formatName = std::move(format);
    track.bitDepth = bits;
    track.sampleRate = rate;
    return track;
}

} // namespace

// Format × rate × depth: only lossless streams beyond CD resolution are high-resolution.
TEST(TrackQualityTest, HiResOnlyForLosslessBeyondCdResolution) {
    struct Case {
        const char* format;
        std::optional<std::int64_t> bits, rate;
        bool lossless, hiRes;
    };
    // One value above 16 bits or 44100 Hz is enough: FLAC at 24/44100 and at 16/48000 both
    // qualify, 16/44100 does not. DSF has a depth of 1 and qualifies by its rate. For M4A, WV, OGG
    // and an unknown format, having a depth decides whether the track is lossless, while MP3 stays
    // lossy even at 24/96000.
    const Case cases[] = {
        {"FLAC", 16, 44100, true, false},
        {"FLAC", 24, 44100, true, true},
        {"FLAC", 16, 48000, true, true},
        {"flac", 24, 96000, true, true},
        {"WAV", 16, 44100, true, false},
        {"WAV", 16, 48000, true, true},
        {"AIFF", 24, 48000, true, true},
        {"AIF", 16, 44100, true, false},
        {"APE", 24, 44100, true, true},
        {"TTA", 16, 96000, true, true},
        {"DSF", 1, 2822400, true, true},
        {"DFF", 1, 2822400, true, true},
        {"ALAC", 24, 96000, true, true},
        {"M4A", 24, 48000, true, true},             // ALAC keeps a depth
        {"M4A", std::nullopt, 48000, false, false}, // AAC in M4A
        {"WV", 24, 96000, true, true},
        {"WV", std::nullopt, 96000, false, false}, // hybrid
        {"OGG", 24, 96000, true, true},
        {"OGG", std::nullopt, 48000, false, false}, // Ogg FLAC, Vorbis
        {"OPUS", std::nullopt, 48000, false, false},
        {"OPUS", 16, 48000, false, false},
        {"MP3", std::nullopt, 48000, false, false},
        {"MP3", 24, 96000, false, false},
        {"AAC", 16, 96000, false, false},
        {"MPC", std::nullopt, 48000, false, false},
        {nullptr, 24, 96000, true, true},
        {nullptr, std::nullopt, 96000, false, false},
        {"FLAC", std::nullopt, std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        // A null format has to become an empty optional; a QString made from it would be a format
        // that is present but blank.
        const Track t = trackWith(c.format ? std::optional(QString(c.format)) : std::nullopt, c.bits, c.rate);
        const std::string what = std::string(c.format ? c.format : "-") + " " +
                                 std::to_string(c.bits.value_or(-1)) + " " +
                                 std::to_string(c.rate.value_or(-1));
        EXPECT_EQ(TrackQuality::isLossless(t), c.lossless) << what;
        EXPECT_EQ(TrackQuality::isHiRes(t), c.hiRes) << what;
    }
}
