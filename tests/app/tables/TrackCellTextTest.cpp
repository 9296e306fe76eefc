/*
 * Checks the text a table cell shows for a track, read once from a full Track and once from the
 * CompactTrack built from it. Each case starts from the same filled-in track, changes a field or
 * two, and names the column and the text expected there. Both forms are compared with the same
 * text, so a value that gets lost on the way into the compact row fails under its own label.
 */
#include "app/tables/TrackCellText.h"

#include "models/CompactTrack.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using Column = TrackTableColumn;

// The optional texts and numbers that the cases reset all start filled, so a case needs to touch
// only the fields it is about.
Track named() {
    Track t;
    t.id = 1;
    t.title = QStringLiteral("Song");
    t.artistName = QStringLiteral("Track Artist");
    t.albumArtistName = QStringLiteral("Album Artist");
    t.albumTitle = QStringLiteral("Album");
    t.trackNumber = 4;
    t.year = 2001;
    // 61 seconds are 1 * 60 + 1, which the duration column shows as "1:01".
    t.duration = 61;
    return t;
}

// A cell reads the same from a Track and from its CompactTrack, and a text that is there but empty
// shows as empty rather than as the fallback an absent one gets.
TEST(TrackCellTextTest, ATrackAndItsCompactRowShowTheSameCells) {
    struct Case {
        const char* what;
        std::function<void(Track&)> change;
        Column column;
        QString text;
    };
    const Case cases[] = {
        {"album artist first", [](Track&) {}, Column::artist, "Album Artist"},
        {"track artist without an album artist", [](Track& t) { t.albumArtistName.reset(); }, Column::artist,
         "Track Artist"},
        {"an empty album artist is shown", [](Track& t) { t.albumArtistName = QString(""); }, Column::artist,
         ""},
        {"an empty track artist is shown",
         [](Track& t) {
             // The album artist has to go as well, since it wins over the track artist: left in
             // place, the cell would read "Album Artist".
             t.albumArtistName.reset();
             t.artistName = QString("");
         },
         Column::artist, ""},
        {"no artist at all",
         [](Track& t) {
             t.albumArtistName.reset();
             t.artistName.reset();
         },
         Column::artist, "Unknown Artist"},
        {"album", [](Track&) {}, Column::album, "Album"},
        {"an empty album is shown", [](Track& t) { t.albumTitle = QString(""); }, Column::album, ""},
        {"no album", [](Track& t) { t.albumTitle.reset(); }, Column::album, "Unknown Album"},
        {"track number", [](Track&) {}, Column::trackNumber, "4"},
        {"track number 0 is shown", [](Track& t) { t.trackNumber = 0; }, Column::trackNumber, "0"},
        {"no track number", [](Track& t) { t.trackNumber.reset(); }, Column::trackNumber, ""},
        {"a year before any", [](Track& t) { t.year = std::numeric_limits<std::int64_t>::min(); },
         Column::year, "-9223372036854775808"},
        {"no year", [](Track& t) { t.year.reset(); }, Column::year, ""},
        {"title", [](Track&) {}, Column::title, "Song"},
        {"duration", [](Track&) {}, Column::duration, "1:01"},
        {"rating is painted", [](Track& t) { t.rating = 3; }, Column::rating, ""},
    };
    for (const Case& c : cases) {
        // A new track for each case, so that one case's change cannot leak into the next.
        Track t = named();
        c.change(t);
        EXPECT_EQ(TrackCellText::text(t, c.column), c.text) << c.what << ", as a Track";
        EXPECT_EQ(TrackCellText::text(CompactTrack(t), c.column), c.text) << c.what << ", as a CompactTrack";
    }
}

} // namespace
