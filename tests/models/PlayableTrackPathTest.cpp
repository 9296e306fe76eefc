/*
 * Checks how a stored track path becomes the path of an audio file, and how a position in that
 * file becomes a position within the track. A table drives the path test; the position test sets a
 * track cut out of a longer file against one that has just a duration.
 */
#include "models/PlayableTrackPath.h"

#include <gtest/gtest.h>

namespace {

TEST(PlayableTrackPathTest, OnlyATrailingTrackMarkerIsCutOff) {
    const std::pair<const char*, const char*> cases[] = {
        {"/m/album.flac#track03", "/m/album.flac"},
        {"/m/album.flac#track123", "/m/album.flac"},
        {"/m/a#b/album.flac#track01", "/m/a#b/album.flac"},
        {"/m/song #1.flac", "/m/song #1.flac"},
        {"/m/plain.flac", "/m/plain.flac"},
        {"/m/Mix #tracklist.flac", "/m/Mix #tracklist.flac"},
        {"/m/Mix #track1", "/m/Mix #track1"},
        {"/m/Mix #track", "/m/Mix #track"},
        {"/m/Mix.flac#track0x", "/m/Mix.flac#track0x"},
    };
    for (const auto& [stored, playable] : cases) {
        Track track;
        track.filePath = QString::fromUtf8(stored);
        EXPECT_EQ(PlayableTrackPath::of(track), QString::fromUtf8(playable)) << stored;
        // A track counts as a sub-track exactly when of() shortens its path, so the expected
        // answer is derived here instead of listed in the table.
        EXPECT_EQ(PlayableTrackPath::isCueSubTrack(track), track.filePath != PlayableTrackPath::of(track))
            << stored;
    }
}

TEST(PlayableTrackPathTest, PositionsAreRelativeToTheSubTrackAndClampedToIt) {
    Track cue;
    cue.startTime = 100.0;
    cue.endTime = 160.0;
    cue.duration = 60.0;
    // File position 130 less the start of 100 gives 30. Position 90 lies before the start and
    // becomes 0, and 175 would give 75 but stops at the 60 seconds the track lasts.
    EXPECT_DOUBLE_EQ(PlayableTrackPath::trackPosition(cue, 130.0), 30.0);
    EXPECT_DOUBLE_EQ(PlayableTrackPath::trackPosition(cue, 90.0), 0.0);
    EXPECT_DOUBLE_EQ(PlayableTrackPath::trackPosition(cue, 175.0), 60.0);

    Track whole;
    whole.duration = 200.0;
    EXPECT_DOUBLE_EQ(PlayableTrackPath::startOffset(whole), 0.0);
    EXPECT_DOUBLE_EQ(PlayableTrackPath::trackPosition(whole, 42.5), 42.5);
}

} // namespace
