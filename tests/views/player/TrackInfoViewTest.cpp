/*
 * Calls two static functions of TrackInfoView with hand-made tracks, so no widget is created. The
 * first gives the quality badge and the second the artist line. Both also accept the absence of a
 * track, for which the badge is missing and the artist line is a placeholder.
 */
#include "views/player/TrackInfoView.h"

#include <gtest/gtest.h>

namespace {

TEST(TrackInfoViewTest, TheBadgeNamesFormatAndResolution) {
    struct Case {
        std::optional<QString> format;
        std::optional<std::int64_t> bitDepth, sampleRate, bitrate;
        std::optional<QString> badge;
    };
    // A depth of 0 counts as unknown, so the aac case shows its bit rate, and so does flac without
    // a sample rate. A missing format leaves only the numbers, as in 24/96, while a bit rate of 0
    // with nothing else gives no badge.
    const Case cases[] = {
        {QString("flac"), 24, 96000, 2304, QString("FLAC 24/96")},
        {QString("flac"), 16, 44100, 1411, QString("FLAC 16/44.1")},
        {QString("mp3"), std::nullopt, 44100, 320, QString("MP3 320 kbps")},
        {QString("wav"), 16, 48000, std::nullopt, QString("WAV 16/48")},
        {QString("aac"), 0, 44100, 256, QString("AAC 256 kbps")},
        {std::nullopt, 24, 96000, std::nullopt, QString("24/96")},
        {QString("flac"), 16, 11025, std::nullopt, QString("FLAC 16/11.0")},
        {QString("flac"), 16, 32000, std::nullopt, QString("FLAC 16/32")},
        {QString("flac"), 24, 88200, std::nullopt, QString("FLAC 24/88.2")},
        {QString("flac"), 24, 192000, std::nullopt, QString("FLAC 24/192")},
        {QString("flac"), 16, std::nullopt, 1411, QString("FLAC 1411 kbps")},
        {QString(""), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        Track t;
        t.formatName = c.format;
        t.bitDepth = c.bitDepth;
        t.sampleRate = c.sampleRate;
        t.bitrate = c.bitrate;
        EXPECT_EQ(TrackInfoView::qualityBadgeText(t), c.badge)
            << c.format.value_or("-").toStdString() << " " << c.bitDepth.value_or(-1) << " "
            << c.sampleRate.value_or(-1);
    }
    EXPECT_EQ(TrackInfoView::qualityBadgeText(std::nullopt), std::nullopt);
}

TEST(TrackInfoViewTest, TheArtistLinePrefersTheAlbumArtistEvenWhenEmpty) {
    struct Case {
        std::optional<QString> albumArtist, artist;
        const char* line;
    };
    // Only an unset album artist falls back to the artist. An empty one is still a value, so the
    // third case gives an empty line and not Y.
    const Case cases[] = {
        {QString("X"), QString("Y"), "X"},
        {std::nullopt, QString("Y"), "Y"},
        {QString(""), QString("Y"), ""},
        {std::nullopt, std::nullopt, "Unknown Artist"},
    };
    for (const Case& c : cases) {
        Track t;
        t.albumArtistName = c.albumArtist;
        t.artistName = c.artist;
        EXPECT_EQ(TrackInfoView::artistLine(t), c.line);
    }
    EXPECT_EQ(TrackInfoView::artistLine(std::nullopt), "Unknown Artist");
}

} // namespace
