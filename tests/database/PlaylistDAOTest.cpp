/*
 * Drives PlaylistDAO against a real library: creating, renaming and deleting playlists, and
 * adding, inserting, removing and reordering their entries. Most results are compared through
 * entries(), which shows each title with its stored position and the playlist's stored track
 * count, so that a wrong position and a stale count both show. Positions need not be consecutive:
 * removals leave gaps, and later steps build on the positions left by earlier ones. The refusals
 * matter as much as the successes, since several tests check that a rejected call changes nothing.
 */
#include "database/PlaylistDAO.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class PlaylistDAOTest : public ::testing::Test {
protected:
    // Each test starts with five library tracks, titled t0 to t4 with rising ids, and one empty
    // playlist. The creation date lies far in the past, so a date stamped with the current time is
    // easy to tell from it.
    void SetUp() override {
        for (int i = 0; i < 5; ++i) {
            tracks << lib.addTrack(QString::number(i), QString("t%1").arg(i));
        }
        Playlist p;
        p.name = "Mix";
        p.dateCreated = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
        p.dateModified = p.dateCreated;
        playlist = dao.createPlaylist(p);
        ASSERT_GT(playlist, 0);
    }
    // "title@position" in playlist order, and the stored count.
    QString entries() {
        // Ties in position are broken by track id, which keeps the text stable when two entries
        // share a position. Without entries group_concat gives NULL, and the result reads "NULL
        // #0".
        return lib.scalar("SELECT group_concat(t.title || '@' || pt.position, ' ') FROM (SELECT * FROM "
                          "playlist_tracks "
                          "WHERE playlist_id = ? ORDER BY position, track_id) pt JOIN tracks t ON t.id = "
                          "pt.track_id",
                          {playlist}) +
               " #" + lib.scalar("SELECT track_count FROM playlists WHERE id = ?", {playlist});
    }
    TestLibrary lib;
    PlaylistDAO dao{lib.db()};
    QList<std::int64_t> tracks;
    std::int64_t playlist = 0;
};

TEST_F(PlaylistDAOTest, RenameWritesNameAndDateOnlyAndDeleteTakesTheEntries) {
    ASSERT_TRUE(dao.addTrack(playlist, tracks[0]));
    ASSERT_TRUE(dao.addTrack(playlist, tracks[1]));
    // Marker values written past the DAO: the criteria must survive the rename, while the date 5
    // must be replaced by a current one.
    lib.db().execute("UPDATE playlists SET smart_criteria = 'kept', date_modified = 5 WHERE id = ?", {playlist});
    const QString created = lib.scalar("SELECT date_created FROM playlists WHERE id = ?", {playlist});

    // A copy taken before the entries were added still says 0 tracks; only the name may come from it.
    ASSERT_TRUE(dao.renamePlaylist(playlist, "Renamed & Co"));
    const auto renamed = dao.getPlaylist(playlist);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->name, "Renamed & Co");
    // The count comes from the stored row and still covers both entries added above.
    EXPECT_EQ(renamed->trackCount, 2);
    EXPECT_EQ(renamed->smartCriteria, std::optional<QString>("kept"));
    EXPECT_GT(renamed->dateModified.toSecsSinceEpoch(), 5);
    EXPECT_EQ(lib.scalar("SELECT date_created FROM playlists WHERE id = ?", {playlist}), created);

    Playlist other;
    other.name = "Other";
    const std::int64_t otherId = dao.createPlaylist(other);
    ASSERT_TRUE(dao.addTrack(otherId, tracks[2]));
    ASSERT_TRUE(dao.deletePlaylist(playlist));
    EXPECT_FALSE(dao.getPlaylist(playlist));
    EXPECT_EQ(lib.scalar("SELECT COUNT(*) FROM playlist_tracks WHERE playlist_id = ?", {playlist}), "0");
    // The other playlist keeps its entry, so the delete is limited to the given id; the tracks
    // themselves stay in the library as well.
    EXPECT_EQ(lib.scalar("SELECT COUNT(*) FROM playlist_tracks WHERE playlist_id = ?", {otherId}), "1");
    EXPECT_TRUE(dao.getPlaylist(otherId));
    EXPECT_EQ(lib.scalar("SELECT COUNT(*) FROM tracks"), "5");
}

TEST_F(PlaylistDAOTest, AddRemoveAndInsertKeepPositionsWithTheirGaps) {
    struct Step {
        // Takes the DAO, the tracks and the playlist as arguments, so the table can be written
        // without capturing the fixture.
        std::function<Status(PlaylistDAO&, const QList<std::int64_t>&, std::int64_t)> action;
        const char* expected;
    };
    // The steps run in order on one playlist, each starting from the previous result. Adding uses
    // the highest position plus one: after t1 is removed, t3 goes to 3 and the gap at 1 stays.
    // Inserting at 0 moves each entry from there on by one, so 0, 2, 3 become 1, 3, 4. A position
    // past the end is taken as given, hence t1@10. Adding a track already present changes nothing.
    const Step steps[] = {
        {[](auto& d, auto& t, auto p) { return d.addTrack(p, t[0]); }, "t0@0 #1"},
        {[](auto& d, auto& t, auto p) { return d.addTrack(p, t[1]); }, "t0@0 t1@1 #2"},
        {[](auto& d, auto& t, auto p) { return d.addTrack(p, t[2]); }, "t0@0 t1@1 t2@2 #3"},
        {[](auto& d, auto& t, auto p) { return d.addTrack(p, t[1]); }, "t0@0 t1@1 t2@2 #3"},
        {[](auto& d, auto& t, auto p) { return d.removeTrack(p, t[1]); }, "t0@0 t2@2 #2"},
        {[](auto& d, auto& t, auto p) { return d.addTrack(p, t[3]); }, "t0@0 t2@2 t3@3 #3"},
        {[](auto& d, auto& t, auto p) { return d.insertTrack(p, t[4], 0); }, "t4@0 t0@1 t2@3 t3@4 #4"},
        {[](auto& d, auto& t, auto p) { return d.insertTrack(p, t[1], 10); }, "t4@0 t0@1 t2@3 t3@4 t1@10 #5"},
        // Already present: the entries from position 1 on still move down, nothing is added.
        {[](auto& d, auto& t, auto p) { return d.insertTrack(p, t[0], 1); }, "t4@0 t0@2 t2@4 t3@5 t1@11 #5"},
    };
    int n = 0;
    for (const Step& step : steps) {
        (void)step.action(dao, tracks, playlist);
        // The status is ignored above; the list and count left behind decide whether the step did
        // its work.
        EXPECT_EQ(entries(), step.expected) << "step " << n++;
    }
    // Returns the stored position, gaps included: t2 is the second entry but sits at 4.
    EXPECT_EQ(dao.getTrackPosition(playlist, tracks[2]), 4);
    ASSERT_TRUE(dao.removeTrack(playlist, tracks[2]));
    EXPECT_FALSE(dao.getTrackPosition(playlist, tracks[2]));
    QStringList titles;
    for (const Track& t : dao.getPlaylistTracks(playlist)) {
        titles << t.title;
    }
    // Reading the tracks follows the positions 0, 2, 5 and 11, so gaps do not disturb the order.
    EXPECT_EQ(titles, QStringList({"t4", "t0", "t3", "t1"}));
}

TEST_F(PlaylistDAOTest, EntriesForMissingRowsOrOutsideFilesAreRefused) {
    EXPECT_FALSE(dao.addTrack(playlist, 99999)) << "foreign key";
    EXPECT_FALSE(dao.addTrack(99999, tracks[0]));
    // Taken after the two foreign key failures; the calls below must leave the library exactly as
    // it is here.
    const QString before = lib.libraryDump();
    // Track 0 itself exists, so the sign alone has to make the call fail. Dropping the sign would
    // add a real library track in place of an outside file.
    EXPECT_FALSE(dao.addTrack(playlist, -tracks[0]));
    EXPECT_FALSE(dao.insertTrack(playlist, -1, 0));
    EXPECT_FALSE(dao.removeTrack(playlist, -1));
    // The same holds for playlist ids: this one exists under its positive number.
    EXPECT_FALSE(dao.updateTrackPositions(-playlist, {tracks[0]}));
    EXPECT_EQ(lib.libraryDump(), before);
    EXPECT_EQ(entries(), "NULL #0");
}

TEST_F(PlaylistDAOTest, BatchAddsAppendInOrderOnceEachAndSkipWhatIsNoLibraryTrack) {
    ASSERT_TRUE(dao.addTrack(playlist, tracks[1]));
    struct Case {
        QList<qint64> ids;
        const char* expected;
    };
    // The cases build on each other, starting from t1@0. In the first, t3 gets 1 and t0 gets 2;
    // skipped ids use up no position, so the batch leaves no gaps. In the second, t1 is already
    // there and only t4 is appended. An empty batch succeeds and changes nothing.
    const Case cases[] = {
        // Given order kept; a repeat, an outside file, a vanished id and id 0 add nothing.
        {{tracks[3], tracks[0], tracks[3], -tracks[2], 0, 99999}, "t1@0 t3@1 t0@2 #3"},
        {{tracks[1], tracks[4]}, "t1@0 t3@1 t0@2 t4@3 #4"},
        {{}, "t1@0 t3@1 t0@2 t4@3 #4"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(dao.addTracks(playlist, c.ids));
        EXPECT_EQ(entries(), c.expected);
    }
    // An unusable playlist id fails the whole batch, unlike an unusable track id, which is only
    // skipped.
    EXPECT_FALSE(dao.addTracks(0, {tracks[2]}));
    EXPECT_FALSE(dao.addTracks(-playlist, {tracks[2]}));
    EXPECT_FALSE(dao.addTracks(99999, {tracks[2]})) << "no such playlist";
    EXPECT_EQ(lib.scalar("SELECT COUNT(*) FROM playlist_tracks WHERE track_id = ?", {tracks[2]}), "0");
}

TEST_F(PlaylistDAOTest, BatchAddsAreOneUnit) {
    // Every statement the batch runs is traced; a unit of its own shows as one BEGIN ... COMMIT.
    QStringList statements;
    // Keeps the first word of each statement, which is enough to count BEGIN and COMMIT. Three
    // tracks with one pair of them show that the batch does not commit track by track.
    lib.db().setStatementTrace([&](const QString& sql) { statements << sql.section(' ', 0, 0); });
    ASSERT_TRUE(dao.addTracks(playlist, {tracks[0], tracks[1], tracks[2]}));
    // Removed before the checks, so that the queries of entries() are not recorded and the
    // callback does not outlive the local list it refers to.
    lib.db().setStatementTrace({});
    EXPECT_EQ(statements.count("BEGIN"), 1) << statements.join(' ').toStdString();
    EXPECT_EQ(statements.count("COMMIT"), 1);
    EXPECT_EQ(entries(), "t0@0 t1@1 t2@2 #3");
}

TEST_F(PlaylistDAOTest, ReorderingSetsListedPositionsAndIsAllOrNothing) {
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(dao.addTrack(playlist, tracks[i]));
    }
    // An empty list is a success that moves nothing.
    ASSERT_TRUE(dao.updateTrackPositions(playlist, {}));
    EXPECT_EQ(entries(), "t0@0 t1@1 t2@2 t3@3 #4");
    ASSERT_TRUE(dao.updateTrackPositions(playlist, {tracks[3], tracks[2], tracks[1], tracks[0]}));
    EXPECT_EQ(entries(), "t3@0 t2@1 t1@2 t0@3 #4");
    // Each listed track gets its index in the list as its position, so t0 moves to 0 beside t3,
    // which is already there. Two entries may share a position; nothing is shifted to make room.
    ASSERT_TRUE(dao.updateTrackPositions(playlist, {tracks[0]}));
    EXPECT_EQ(entries(), "t0@0 t3@0 t2@1 t1@2 #4") << "unlisted entries keep their positions";

    // A failing UPDATE part-way leaves the previous order whole.
    ASSERT_TRUE(
        lib.db().execute(QString("CREATE TRIGGER refuse BEFORE UPDATE ON playlist_tracks WHEN new.track_id = "
                                 "%1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                             .arg(tracks[1])));
    const Status failed = dao.updateTrackPositions(playlist, {tracks[3], tracks[2], tracks[1], tracks[0]});
    EXPECT_FALSE(failed);
    // The text raised by the trigger comes through in the status, so the caller can see why the
    // database refused.
    EXPECT_TRUE(failed.errorMessage().contains("refused")) << failed.errorMessage().toStdString();
    EXPECT_EQ(entries(), "t0@0 t3@0 t2@1 t1@2 #4");
}

TEST_F(PlaylistDAOTest, PlaylistsListByteOrderUpdateStampsAndRowsMapStrictly) {
    Playlist z;
    z.name = "Zebra";
    z.dateCreated = z.dateModified = QDateTime::fromSecsSinceEpoch(5, Qt::UTC);
    z.isSmartPlaylist = true;
    z.smartCriteria = "{}";
    // Copies the dates from the smart playlist, then turns the copy into an ordinary one without
    // criteria.
    Playlist a = z;
    a.name = "apple";
    a.isSmartPlaylist = false;
    a.smartCriteria.reset();
    const auto zId = dao.createPlaylist(z);
    dao.createPlaylist(a);
    QStringList names;
    for (const Playlist& p : dao.getAllPlaylists()) {
        names << p.name;
    }
    // Names compare by byte value, so the capital Z comes before the small a. A case-insensitive
    // order would put apple first.
    EXPECT_EQ(names, QStringList({"Mix", "Zebra", "apple"}));

    Playlist changed = *dao.getPlaylist(zId);
    EXPECT_TRUE(changed.isSmartPlaylist);
    EXPECT_EQ(changed.smartCriteria, "{}");
    changed.name = "Zebra 2";
    // Neither date given here is stored: the update keeps the creation date of 5 and stamps the
    // current time in place of 7. The check allows a minute of difference from the clock.
    changed.dateModified = QDateTime::fromSecsSinceEpoch(7, Qt::UTC);
    changed.dateCreated = QDateTime::fromSecsSinceEpoch(9, Qt::UTC);
    ASSERT_TRUE(dao.updatePlaylist(changed));
    const Playlist stored = *dao.getPlaylist(zId);
    EXPECT_EQ(stored.name, "Zebra 2");
    EXPECT_EQ(stored.dateCreated.toSecsSinceEpoch(), 5);
    EXPECT_LE(std::abs(stored.dateModified.secsTo(QDateTime::currentDateTimeUtc())), 60);

    // A row built by hand, with no track_count column. The flag value 2 does not count as true,
    // NULL criteria become no value, and the absent count becomes 0.
    const DatabaseRow row{{"id", 1},
                          {"name", "x"},
                          {"date_created", 1.0},
                          {"date_modified", 2.0},
                          {"is_smart_playlist", 2},
                          {"smart_criteria", DatabaseValue()}};
    const auto p = PlaylistDAO::playlistFromRow(row);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->isSmartPlaylist);
    EXPECT_FALSE(p->smartCriteria);
    EXPECT_EQ(p->trackCount, 0);
    // Without one of these four columns there is no playlist at all, instead of one with default
    // values.
    for (const char* required : {"id", "name", "date_created", "date_modified"}) {
        DatabaseRow missing = row;
        missing.remove(required);
        EXPECT_FALSE(PlaylistDAO::playlistFromRow(missing)) << required;
    }
}

TEST_F(PlaylistDAOTest, DeletingAPlaylistOrATrackRemovesItsEntries) {
    ASSERT_TRUE(dao.addTrack(playlist, tracks[0]));
    ASSERT_TRUE(dao.addTrack(playlist, tracks[1]));
    // Plain SQL bypasses the DAO here and below, so it is the database itself that has to remove
    // the entries.
    ASSERT_TRUE(lib.db().execute("DELETE FROM tracks WHERE id = ?", {tracks[0]}));
    EXPECT_EQ(dao.getPlaylistTracks(playlist).size(), 1);
    ASSERT_TRUE(lib.db().execute("DELETE FROM playlists WHERE id = ?", {playlist}));
    EXPECT_EQ(lib.scalar("SELECT count(*) FROM playlist_tracks"), "0");
}

} // namespace
