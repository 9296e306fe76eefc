/*
 * Stores files from outside the library through ExternalTrackDAO, reads them back as Track values
 * and checks that they stay apart from library tracks. A stored file and its place in the list are
 * separate rows, so a file can remain stored after its list entry is gone. A Track made from an
 * outside file carries its store id negated, and that sign is what the last test relies on: it
 * passes such an id to the play history, track and playlist writers and expects each call to be
 * refused with the library unchanged.
 */
#include "database/ExternalTrackDAO.h"
#include "database/PlayHistoryDAO.h"
#include "database/PlaylistDAO.h"
#include "database/TrackDAO.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"

#include <gtest/gtest.h>

namespace {

class ExternalTrackDAOTest : public ::testing::Test {
protected:
    // Titles in the order the DAO returns them, so a comparison checks order as well as content.
    QStringList listed() {
        QStringList titles;
        for (const Track& t : dao.getAllExternalTracks()) {
            titles << t.title;
        }
        return titles;
    }
    // Has to be declared before dao: members are initialized in declaration order, and dao takes
    // its database from lib.
    TestLibrary lib;
    ExternalTrackDAO dao{lib.db()};
};

TEST_F(ExternalTrackDAOTest, FilesAreListedInOpeningOrderWithGapsKept) {
    const auto first = dao.addExternalTrack(TestLibrary::metadata("a", "A"));
    const auto second = dao.addExternalTrack(TestLibrary::metadata("b", "B"));
    ASSERT_TRUE(first && second);
    EXPECT_GT(*second, *first);
    ASSERT_TRUE(dao.addExternalTrack(TestLibrary::metadata("c", "C")));
    EXPECT_EQ(lib.scalar("SELECT group_concat(position) FROM external_playlist_tracks"), "0,1,2");
    // Leaves positions 0 and 2. The next entry must get 3, one past the highest; the number of
    // entries left, 2, would collide with the last one.
    ASSERT_TRUE(lib.db().execute("DELETE FROM external_playlist_tracks WHERE position = 1"));
    ASSERT_TRUE(dao.addExternalTrack(TestLibrary::metadata("a", "A again")));
    EXPECT_EQ(lib.scalar("SELECT max(position) FROM external_playlist_tracks"), "3");
    EXPECT_EQ(listed(), QStringList({"A", "C", "A again"})) << "B stays stored but is no longer listed";
    // All four additions are still stored: removing a list entry deletes no file row, and adding
    // the same path twice makes a second row instead of reusing the first.
    EXPECT_EQ(lib.scalar("SELECT count(*) FROM external_tracks"), "4");
    EXPECT_EQ(lib.scalar("SELECT count(*) FROM external_tracks WHERE file_path = '/music/a.flac'"), "2");
}

TEST_F(ExternalTrackDAOTest, AListedFileIsFoundByItsExactPathUntilItsEntryIsRemoved) {
    const auto first = dao.addExternalTrack(TestLibrary::metadata("a", "A"));
    ASSERT_TRUE(dao.addExternalTrack(TestLibrary::metadata("a", "A twice")));
    ASSERT_TRUE(first);
    // Both entries have this path, so the lower position decides. The id comes back negated, as in
    // the full list.
    EXPECT_EQ(dao.listedTrack("/music/a.flac")->id, -*first) << "the entry first in the list";
    EXPECT_FALSE(dao.listedTrack("/music/A.flac")) << "paths are case-sensitive";
    // The percent sign is an ordinary character in a path. A lookup with LIKE would have matched
    // a.flac here, and would have ignored case above.
    EXPECT_FALSE(dao.listedTrack("/music/%.flac"));
    ASSERT_TRUE(lib.db().execute("DELETE FROM external_playlist_tracks"));
    EXPECT_FALSE(dao.listedTrack("/music/a.flac")) << "a stored file without a list entry is not listed";
}

TEST_F(ExternalTrackDAOTest, AStoredFileReadsBackAsATrackWithoutLibraryLinks) {
    // This title shows how the sort title is derived: the leading article goes and the rest is
    // lower-cased, so "The Wall" is sorted as "wall".
    AudioMetadata m = TestLibrary::metadata("x", "The Wall");
    m.artist = "Band";
    m.albumArtist = "Various";
    m.album = "Album";
    m.genre = "Rock";
    m.composer = "Writer";
    m.year = 1979;
    m.trackNumber = 4;
    m.discNumber = 1;
    m.bitrate = 320;
    m.sampleRate = 48000;
    m.channelCount = 2;
    m.bitDepth = 24;
    m.formatName = "MP3";
    m.lyrics = "words";
    m.replayGainTrackGain = -3.5;
    m.replayGainAlbumGain = -4.0;
    m.startTime = 5.0;
    m.rating = 5;
    const auto id = dao.addExternalTrack(m);
    ASSERT_TRUE(id);
    const QList<Track> all = dao.getAllExternalTracks();
    ASSERT_EQ(all.size(), 1);
    const Track& t = all.first();
    EXPECT_EQ(t.id, -*id) << "outside files carry the negated store id";
    EXPECT_EQ(ExternalTrackDAO::externalId(t), *id);
    EXPECT_EQ(t.titleSort, "wall");
    EXPECT_EQ(t.artistName, "Band");
    EXPECT_EQ(t.albumArtistName, "Various");
    EXPECT_EQ(t.albumTitle, "Album");
    EXPECT_EQ(t.genreName, "Rock");
    EXPECT_EQ(t.composerName, "Writer");
    EXPECT_EQ(t.year, 1979);
    EXPECT_EQ(t.trackNumber, 4);
    EXPECT_EQ(t.bitDepth, 24);
    EXPECT_EQ(t.formatName, "MP3");
    EXPECT_EQ(t.lyrics, "words");
    EXPECT_EQ(t.replayGainAlbumGain, -4.0);
    // An outside file has no separate modification date on reading; both fields hold the same
    // time.
    EXPECT_EQ(t.dateModified, t.dateAdded);
    EXPECT_EQ(t.playCount, 0);
    EXPECT_FALSE(t.isFavorite || t.hasArtwork);
    // The metadata had a rating of 5 and a start time of 5.0, so these two are left out on the way
    // and not merely unset in the input.
    EXPECT_FALSE(t.rating || t.lastPlayed || t.startTime || t.endTime);
    // Artist, album, genre and composer come back as names alone, because an outside file has no
    // rows in the library's own tables to link to.
    EXPECT_FALSE(t.artistId || t.albumId || t.genreId || t.composerId);

    AudioMetadata untitled = TestLibrary::metadata("y", "");
    // Makes the title absent, which is not the same as empty. The stored row then gets "Unknown",
    // and the sort title follows from that fallback.
    untitled.title.reset();
    ASSERT_TRUE(dao.addExternalTrack(untitled));
    EXPECT_EQ(lib.scalar(
                  "SELECT title || '/' || title_sort FROM external_tracks WHERE file_path = '/music/y.flac'"),
              "Unknown/unknown");
    // A Track that did not come from the external store gives no external id, so callers can use
    // the result to tell the two kinds apart.
    EXPECT_FALSE(ExternalTrackDAO::externalId(Track{}));
}

TEST_F(ExternalTrackDAOTest, NoLibraryRowChangesThroughAnOutsideFilesId) {
    // Library track 1 and outside file 1: the same stored number, two different files.
    const std::int64_t library = lib.addTrack("lib", "Library Song");
    const auto outside = dao.addExternalTrack(TestLibrary::metadata("out", "Outside Song"));
    // Equal numbers are the premise of this test. The outside track's id is -1, so a writer that
    // lost the sign would change library track 1 and show up in the dump.
    ASSERT_EQ(library, 1);
    ASSERT_EQ(outside, 1);
    Playlist p;
    p.name = "P";
    p.dateCreated = p.dateModified = QDateTime::currentDateTimeUtc();
    PlaylistDAO playlists(lib.db());
    const std::int64_t playlist = playlists.createPlaylist(p);
    const Track track = dao.getAllExternalTracks().first();
    // Taken after the playlist and both tracks exist, so a later difference can only come from the
    // calls that should be refused.
    const QString before = lib.libraryDump();

    TrackDAO tracks(lib.db());
    PlayHistoryDAO history(lib.db());
    EXPECT_FALSE(history.recordPlayStart(track.id, QDateTime::currentDateTimeUtc()));
    EXPECT_FALSE(tracks.recordPlay(track.id, QDateTime::currentDateTimeUtc()));
    EXPECT_FALSE(tracks.setFavorite(track.id, true));
    EXPECT_FALSE(tracks.setRating(track.id, 5));
    TrackTagChanges tags;
    tags.title = "Renamed";
    EXPECT_FALSE(tracks.updateTrackTags(track.id, tags));
    // Adding and inserting are checked separately, since an insert may also move existing entries
    // before it fails; the dump would show that too.
    EXPECT_FALSE(playlists.addTrack(playlist, track.id));
    EXPECT_FALSE(playlists.insertTrack(playlist, track.id, 0));
    EXPECT_EQ(lib.libraryDump(), before);

    // The same writers do reach a library track.
    EXPECT_TRUE(history.recordPlayStart(library, QDateTime::currentDateTimeUtc()));
    EXPECT_TRUE(tracks.recordPlay(library, QDateTime::currentDateTimeUtc()));
    EXPECT_TRUE(tracks.setFavorite(library, true));
    EXPECT_TRUE(tracks.setRating(library, 4));
    EXPECT_TRUE(playlists.addTrack(playlist, library));
    // Read back after all the writes, so one row has to show the play, the favorite flag and the
    // rating together.
    const Track stored = *tracks.getTrack(library);
    EXPECT_EQ(stored.playCount, 1);
    EXPECT_TRUE(stored.isFavorite);
    EXPECT_EQ(stored.rating, 4);
    EXPECT_TRUE(stored.lastPlayed);
    // No value clears the rating, leaving the track unrated instead of rated 0.
    EXPECT_TRUE(tracks.setRating(library, std::nullopt));
    EXPECT_FALSE(tracks.getTrack(library)->rating);
}

} // namespace
