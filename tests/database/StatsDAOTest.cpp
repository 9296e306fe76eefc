/*
 * Checks the figures computed from the play history against small libraries whose expected sums
 * can be worked out by hand. A fixture joins a test library with the statistics reader under test
 * and the history writer that feeds it, both on the same database. A test adds tracks, records
 * plays at chosen moments, marks some as completed and then reads totals, rankings or daily
 * counts. The daily tests first move the process into another time zone, because the day
 * boundaries they check are those of local time.
 */
#include "database/StatsDAO.h"
#include "database/DatabaseTime.h"
#include "database/PlayHistoryDAO.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"

#include <gtest/gtest.h>

#include <ctime>
#include <utility>

namespace {

class StatsDAOTest : public ::testing::Test {
protected:
    // name serves as both file name and title, so the tracks of one test need different names. An
    // optional left empty means that the tag is absent, which keeps the track out of that ranking.
    std::int64_t track(const QString& name, double duration, std::optional<QString> artist,
                       std::optional<QString> album, std::optional<QString> genre) {
        AudioMetadata m = TestLibrary::metadata(name, name);
        m.duration = duration;
        m.artist = std::move(artist);
        m.album = std::move(album);
        m.genre = std::move(genre);
        return lib.addTrack(m);
    }
    // Starting a play stores a history row; completing it is a second step on that row's id. A
    // failed ASSERT here returns from this helper alone, so the test body goes on after it.
    void play(std::int64_t trackId, const QDateTime& at, bool completed) {
        const auto row = history.recordPlayStart(trackId, at);
        ASSERT_TRUE(row);
        if (completed) {
            ASSERT_TRUE(history.markCompleted(*row));
        }
    }
    // Has to stay the first member: the two DAOs are built from its database, and members are
    // destroyed in reverse order, so the database outlives them.
    TestLibrary lib;
    StatsDAO dao{lib.db()};
    PlayHistoryDAO history{lib.db()};
};

TEST_F(StatsDAOTest, WithoutCompletedPlaysEveryFigureIsEmpty) {
    const auto a = track("a", 100, "X", "Y", "Z");
    // The history row exists but is not completed, so the library count below is 1 while the play
    // figures stay at zero.
    play(a, QDateTime::currentDateTimeUtc(), false);
    EXPECT_EQ(dao.getTotalTrackCount(), 1);
    EXPECT_EQ(dao.getTotalListeningTime(), 0.0);
    EXPECT_EQ(dao.getTracksPlayedCount(), 0);
    EXPECT_TRUE(dao.getTopArtists(std::nullopt, 10).isEmpty());
    EXPECT_TRUE(dao.getTopAlbums(std::nullopt, 10).isEmpty());
    EXPECT_TRUE(dao.getTopGenres(std::nullopt, 10).isEmpty());
    EXPECT_TRUE(dao.getDailyPlayCounts(QDateTime::fromSecsSinceEpoch(0)).isEmpty());
}

TEST_F(StatsDAOTest, FiguresCountCompletedPlaysSinceTheStartInclusive) {
    // The first two artists differ in letter case alone. The third track has no artist, album or
    // genre: its play adds to the time and the count but to no ranking.
    const auto a = track("a", 100, "Band", "First", "Rock");
    const auto b = track("b", 50, "band", "Second", "Rock");
    const auto c = track("c", 10, std::nullopt, std::nullopt, std::nullopt);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    play(a, start, true);
    play(a, start.addSecs(10), true);
    play(a, start.addSecs(20), false);
    play(b, start.addSecs(30), true);
    play(c, start.addSecs(40), true);
    play(b, start.addSecs(-1), true); // before the start

    EXPECT_EQ(dao.getTracksPlayedCount(start), 4);
    EXPECT_EQ(dao.getTracksPlayedCount(), 5);
    // From the start on, two plays of 100 s, one of 50 s and one of 10 s make 260. Without a
    // start, the play of b one second earlier adds 50 more. The unfinished play of a counts in
    // neither.
    EXPECT_EQ(dao.getTotalListeningTime(start), 260.0);
    EXPECT_EQ(dao.getTotalListeningTime(), 310.0);

    const QList<ArtistStats> artists = dao.getTopArtists(start, 10);
    ASSERT_EQ(artists.size(), 2) << "names differing in case are two groups";
    EXPECT_EQ(artists[0].name, "Band");
    EXPECT_EQ(artists[0].playCount, 2);
    EXPECT_EQ(artists[0].totalDuration, 200.0);
    EXPECT_EQ(artists[1].name, "band");
    EXPECT_EQ(dao.getTopArtists(start, 1).size(), 1);

    const QList<AlbumStats> albums = dao.getTopAlbums(start, 10);
    ASSERT_EQ(albums.size(), 2);
    EXPECT_EQ(albums[0].title, "First");
    EXPECT_EQ(albums[0].artistName, "Band");
    EXPECT_EQ(albums[0].playCount, 2);
    EXPECT_EQ(albums[1].playCount, 1);
    // Without a start both albums have two plays, so the entry at index 1 has 2 whichever of them
    // comes first.
    EXPECT_EQ(dao.getTopAlbums(std::nullopt, 10)[1].playCount, 2);
    EXPECT_GT(albums[0].albumId, 0);

    const QList<GenreStats> genres = dao.getTopGenres(start, 10);
    ASSERT_EQ(genres.size(), 1);
    EXPECT_EQ(genres[0].name, "Rock");
    EXPECT_EQ(genres[0].playCount, 3);
}

TEST_F(StatsDAOTest, AnAlbumTitleWithoutAlbumRowIsDroppedFromTheTopAlbums) {
    const auto a = track("a", 100, "Band", "First", std::nullopt);
    const auto loose = track("loose", 100, "Band", "Loose", std::nullopt);
    // Only the link is cleared; the statement leaves the album title text in the track row. With
    // two plays against one, this album would lead the list if it were kept.
    ASSERT_TRUE(lib.db().execute("UPDATE tracks SET album_id = NULL WHERE id = ?", {loose}));
    play(a, QDateTime::currentDateTimeUtc(), true);
    play(loose, QDateTime::currentDateTimeUtc(), true);
    play(loose, QDateTime::currentDateTimeUtc(), true);
    const QList<AlbumStats> albums = dao.getTopAlbums(std::nullopt, 2);
    ASSERT_EQ(albums.size(), 1);
    EXPECT_EQ(albums[0].title, "First");
}

// The page reads every figure at once; an equal count falls back to name order, so the list is the
// same each time it is shown.
TEST_F(StatsDAOTest, OneSummaryGivesEveryFigureAndEqualCountsGoByName) {
    // Stored in an order that differs from the order of the names, so ties resolved by insertion
    // would give a different list.
    const auto c = track("c", 30, "Cello", "Gamma", "Jazz");
    const auto a = track("a", 10, "Alto", "Alpha", "Folk");
    const auto b = track("b", 20, "Bass", "Beta", "Blues");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Two plays per track, all at the same moment: neither count nor time can decide the order.
    for (const auto id : {c, a, b, a, b, c})
        play(id, now, true);
    const PlaySummary summary = dao.getPlaySummary(std::nullopt, 2);
    // (30 + 10 + 20) * 2 = 120; the limit of 2 shortens the rankings but not this total.
    EXPECT_EQ(summary.totalListeningTime, 120.0);
    QStringList artists, albums, genres;
    for (const ArtistStats& s : summary.topArtists)
        artists << s.name + "=" + QString::number(s.playCount) + "/" + QString::number(s.totalDuration);
    for (const AlbumStats& s : summary.topAlbums)
        albums << s.title + "=" + QString::number(s.playCount);
    for (const GenreStats& s : summary.topGenres)
        genres << s.name + "=" + QString::number(s.playCount);
    EXPECT_EQ(artists, QStringList({"Alto=2/20", "Bass=2/40"}));
    EXPECT_EQ(albums, QStringList({"Alpha=2", "Beta=2"}));
    EXPECT_EQ(genres, QStringList({"Blues=2", "Folk=2"}));
    EXPECT_EQ(dao.getTopArtists(std::nullopt, -1).size(), 3) << "a negative limit keeps every entry";
    EXPECT_TRUE(dao.getTopGenres(std::nullopt, 0).isEmpty());
}

// The played tracks are read by id when few of the library's were played, else by one pass over the
// table: both give the same figures, and plays of a track that is gone count for nothing.
TEST_F(StatsDAOTest, FewOrManyPlayedTracksGiveTheSameFigures) {
    QList<std::int64_t> ids;
    for (int i = 0; i < 40; ++i) {
        // Durations run from 10 to 49 s. Tracks 0 and 39 get different artists (remainders 0 and 1
        // of 2) but the same genre (remainder 0 of 3).
        ids << track(QString("t%1").arg(i), 10 + i, QString("Artist %1").arg(i % 2), "Album",
                     QString("Genre %1").arg(i % 3));
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    play(ids[0], now, true);
    play(ids[0], now, true);
    play(ids[39], now, true);
    // Enforcement has to be off to store a play of a track id that does not exist.
    ASSERT_TRUE(lib.db().execute("PRAGMA foreign_keys = OFF"));
    ASSERT_TRUE(lib.db().execute("INSERT INTO play_history (track_id, played_at, completed) VALUES (999, ?, 1)",
                                 {DatabaseTime::seconds(now)}));
    const PlaySummary few = dao.getPlaySummary(std::nullopt, 10);
    EXPECT_EQ(few.totalListeningTime, 2 * 10.0 + 49.0);
    ASSERT_EQ(few.topArtists.size(), 2);
    EXPECT_EQ(few.topArtists[0].name, "Artist 0");
    EXPECT_EQ(few.topArtists[0].playCount, 2);
    EXPECT_EQ(few.topArtists[1].playCount, 1);
    ASSERT_EQ(few.topGenres.size(), 1);
    EXPECT_EQ(few.topGenres[0].playCount, 3);

    // Positions 1 to 38: with the earlier plays, every track now has one and track 0 has two,
    // which makes 41 plays of existing tracks.
    for (const std::int64_t id : ids.mid(1, 38)) {
        play(id, now, true);
    }
    const PlaySummary many = dao.getPlaySummary(std::nullopt, 10);
    // Starts with the second play of track 0; the loop adds one play of each track, 1,180 s, for
    // 1,190 s in all.
    double seconds = 10.0;
    for (int i = 0; i < 40; ++i) {
        seconds += 10 + i;
    }
    EXPECT_EQ(many.totalListeningTime, seconds);
    std::int64_t albumPlays = 0;
    // Both artists have an album titled "Album", so the plays are summed over the entries rather
    // than read from one.
    for (const AlbumStats& album : many.topAlbums) {
        albumPlays += album.playCount;
    }
    EXPECT_EQ(albumPlays, 41);
    ASSERT_EQ(many.topArtists.size(), 2);
    EXPECT_EQ(many.topArtists[0].playCount + many.topArtists[1].playCount, 41);
    EXPECT_EQ(dao.getTracksPlayedCount(), 42) << "the count is of plays, gone tracks included";
}

// Runs with the process in a time zone nine hours east of UTC, so local days differ from UTC days.
class LocalZone {
public:
    // The old value and whether it was set are read before qputenv replaces them. tzset makes the
    // C library take up the new zone, so the object must exist before local times are built or
    // converted.
    explicit LocalZone(const char* tz) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", tz);
        tzset();
    }
    // Runs also when a failed ASSERT leaves the test early, so the zone does not carry over into
    // later tests of the process.
    ~LocalZone() {
        if (had_) {
            qputenv("TZ", old_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    QByteArray old_;
    // Needed besides the value: qgetenv gives an empty array both for an unset variable and for
    // one set to nothing.
    bool had_;
};

// Each day as "date=plays", checking that the day starts at local midnight.
QStringList daysOf(const QList<DailyPlayCount>& days) {
    QStringList out;
    for (const DailyPlayCount& day : days) {
        EXPECT_EQ(day.date.time(), QTime(0, 0));
        out << day.date.date().toString(Qt::ISODate) + "=" + QString::number(day.count);
    }
    return out;
}

// Plays at 23:30 on the day and at 00:30 on the next, local time.
std::pair<QDateTime, QDateTime> aroundMidnight(const QDate& day) {
    // addDays works on the calendar date, so the second moment falls on the next day however long
    // the first one is.
    return {QDateTime(day, QTime(23, 30), Qt::LocalTime), QDateTime(day.addDays(1), QTime(0, 30), Qt::LocalTime)};
}

TEST_F(StatsDAOTest, DailyCountsFollowLocalMidnight) {
    // In POSIX notation the sign is reversed: XYZ-9 is nine hours ahead of UTC.
    LocalZone zone("XYZ-9");
    const auto a = track("a", 100, "Band", "First", std::nullopt);
    const QDate day(2024, 3, 10);
    const auto [lateEvening, afterMidnight] = aroundMidnight(day);
    ASSERT_EQ(lateEvening.secsTo(afterMidnight), 3600);
    // Both are on the same UTC day (14:30 and 15:30), but on two local days.
    ASSERT_EQ(lateEvening.toUTC().date(), afterMidnight.toUTC().date());
    play(a, lateEvening, true);
    play(a, lateEvening.addSecs(60), true);
    play(a, afterMidnight, true);
    // 00:30 on the 13th. The play a day later is not completed and so gives no entry for the 14th.
    play(a, afterMidnight.addDays(2), true);
    play(a, afterMidnight.addDays(3), false);

    EXPECT_EQ(daysOf(dao.getDailyPlayCounts(day.startOfDay())),
              QStringList({"2024-03-10=2", "2024-03-11=1", "2024-03-13=1"}))
        << "no entry for the day without plays";
    // The start itself is included: the play at exactly 00:30 on the 11th still counts, which
    // leaves the 11th and the 13th.
    EXPECT_EQ(dao.getDailyPlayCounts(afterMidnight).size(), 2);
}

// A day of 23 hours (the spring change in central Europe) ends an hour before a day of 24 would.
TEST_F(StatsDAOTest, DailyCountsFollowAShortDay) {
    // One hour ahead of UTC and two in summer, which lasts from the last Sunday of March to the
    // last Sunday of October. In 2024 the former is 31 March.
    LocalZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const auto a = track("a", 100, "Band", "First", std::nullopt);
    const QDate shortDay(2024, 3, 31);
    // Guards the setup: 23 hours are 82,800 s. Were the zone not in force, the day would have
    // 86,400 s and the test would prove nothing.
    ASSERT_LT(shortDay.startOfDay().secsTo(shortDay.addDays(1).startOfDay()), 86400);
    const auto [lateEvening, afterMidnight] = aroundMidnight(shortDay);
    play(a, lateEvening, true);
    // 00:30 on 1 April is 23.5 hours after the short day began, so steps of 24 hours would file
    // this play and the next one under 31 March.
    play(a, afterMidnight, true);
    play(a, afterMidnight.addSecs(60), true);
    EXPECT_EQ(daysOf(dao.getDailyPlayCounts(shortDay.addDays(-1).startOfDay())),
              QStringList({"2024-03-31=1", "2024-04-01=2"}));
}

} // namespace
