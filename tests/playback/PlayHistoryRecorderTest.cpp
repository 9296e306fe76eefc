/*
 * Drives a history recorder against a test library and reads the tables back with SQL, so the
 * checks rest on what was stored and not on what the recorder says. A play is opened, then
 * finished with the seconds heard; favourites and play counts change the track's own row.
 */
#include "playback/PlayHistoryRecorder.h"

#include "support/TestLibrary.h"

#include <gtest/gtest.h>

namespace {

class PlayHistoryRecorderTest : public ::testing::Test {
protected:
    QString completedOf(std::int64_t trackId) {
        return library.scalar(
            QStringLiteral("SELECT group_concat(completed) FROM play_history WHERE track_id = ?"), {trackId});
    }

    // Members are built in this order: the recorder and the track both need the library, so it has
    // to stay first.
    TestLibrary library;
    PlayHistoryRecorder recorder{library.db()};
    std::int64_t trackId = library.addTrack(QStringLiteral("a"), QStringLiteral("A"));
};

TEST_F(PlayHistoryRecorderTest, ARowCountsAsCompletedOnlyPastEightyPercent) {
    struct Case {
        double duration;
        double played;
        const char* completed;
    };
    // The limit is strict: 160 of 200 s is exactly 80 % and stays 0, while 161 s gives 1. A length
    // of 0 never completes, whatever was heard.
    const Case cases[] = {{200, 159, "0"}, {200, 160, "0"}, {200, 161, "1"}, {0, 50, "0"}};
    for (const auto& c : cases) {
        // Without the wipe, group_concat would join this case's row to the earlier ones, as in
        // "0,0".
        library.db().execute(QStringLiteral("DELETE FROM play_history"));
        Track track;
        track.id = trackId;
        track.duration = c.duration;
        recorder.open(track);
        ASSERT_TRUE(recorder.hasOpenRow());
        recorder.finish(c.played);
        EXPECT_FALSE(recorder.hasOpenRow());
        EXPECT_EQ(completedOf(trackId), QString::fromUtf8(c.completed))
            << c.duration << " s, heard " << c.played;
    }
}

TEST_F(PlayHistoryRecorderTest, OutsideFilesLeaveNoTraceInTheLibrary) {
    const QString before = library.libraryDump();
    Track outside;
    // An id of -1 marks a file without a library row.
    outside.id = -1;
    outside.duration = 100;
    recorder.open(outside);
    EXPECT_FALSE(recorder.hasOpenRow());
    recorder.finish(100);
    recorder.countPlay(-1);
    EXPECT_EQ(recorder.toggleFavorite(-1), std::nullopt);
    EXPECT_EQ(library.libraryDump(), before);
}

TEST_F(PlayHistoryRecorderTest, FavouriteTogglesFlipTheStoredFlagNotACopy) {
    EXPECT_EQ(recorder.toggleFavorite(trackId), true);
    EXPECT_EQ(recorder.toggleFavorite(trackId), false);
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT is_favorite FROM tracks WHERE id = ?"), {trackId}), "0");
    EXPECT_EQ(recorder.toggleFavorite(trackId + 100), std::nullopt) << "a vanished row has no flag";
}

TEST_F(PlayHistoryRecorderTest, CountingAPlayRaisesTheCountAndStampsTheTime) {
    recorder.countPlay(trackId);
    recorder.countPlay(trackId);
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT play_count FROM tracks WHERE id = ?"), {trackId}), "2");
    EXPECT_FALSE(
        library.scalar(QStringLiteral("SELECT last_played FROM tracks WHERE id = ?"), {trackId}).isEmpty());
}

} // namespace
