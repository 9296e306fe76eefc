/*
 * Exercises the track store against a real SQLite library: mapping rows to tracks, inserting and
 * updating them with their artist, album, genre and composer rows, listing, searching, picking for
 * radio, rating and pruning. Tests write through the DAO, or through plain SQL to set up a special
 * state, and compare what is read back with hand-worked lists or a separate query. The reader
 * tests start from four prepared tracks; the search-order test builds its library in its body and
 * runs once per kind of edit. The helpers turn tracks into titles, pairs or texts, so that a
 * comparison covers order as well as content.
 */
#include "database/TrackDAO.h"
#include "shared/FilePathCodec.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Path, size and duration come from the sample metadata. name decides the path, so a second insert
// with the same name is refused. std::nullopt means that a tag is absent, while an empty QString
// is a tag that is present but empty.
AudioMetadata tagged(const QString& name, const QString& title, std::optional<QString> artist,
                     std::optional<QString> albumArtist, std::optional<QString> album) {
    AudioMetadata m = TestLibrary::metadata(name, title);
    m.artist = std::move(artist);
    m.albumArtist = std::move(albumArtist);
    m.album = std::move(album);
    return m;
}

// Keeps the order, so comparing the result with a list checks the sequence as well as the members.
QStringList titles(const QList<Track>& tracks) {
    QStringList result;
    for (const Track& t : tracks) {
        result << t.title;
    }
    return result;
}

// The seven columns without which a row is rejected, each in its expected kind: id and size are
// integers, the duration and both dates are reals, title and path are texts. Tests add to it or
// spoil one column at a time.
DatabaseRow requiredRow() {
    return {{"id", 5},         {"title", "The Song"}, {"duration", 12.5},     {"file_path", "/a.flac"},
            {"file_size", 99}, {"date_added", 10.0},  {"date_modified", 20.0}};
}

class TrackDAOTest : public ::testing::Test {
protected:
    TestLibrary lib;
    TrackDAO dao{lib.db()};
};

// ---- row mapping ----

TEST_F(TrackDAOTest, ARowWithTheRequiredColumnsMapsWithDefaultsForTheRest) {
    const auto t = TrackDAO::trackFromRow(requiredRow());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->id, 5);
    // "The Song" loses its article and its capital, which leaves "song".
    EXPECT_EQ(t->titleSort, "song") << "computed when the row has no title_sort";
    EXPECT_EQ(t->playCount, 0);
    EXPECT_FALSE(t->isFavorite);
    EXPECT_FALSE(t->artistId);
    EXPECT_FALSE(t->lastPlayed);
    EXPECT_EQ(t->dateAdded.toSecsSinceEpoch(), 10);
    EXPECT_EQ(t->dateModified.toSecsSinceEpoch(), 20);
}

TEST_F(TrackDAOTest, AMissingOrMistypedRequiredColumnRejectsTheRow) {
    // Several are near misses: 12 and 10 are integers where a real belongs, 99.0 is a real where
    // an integer belongs. Numbers are not converted, so a duration of 12 is rejected although 12.5
    // is accepted.
    const std::pair<const char*, DatabaseValue> wrongKinds[] = {
        {"id", "5"},         {"title", 1},       {"duration", 12},       {"file_path", DatabaseValue()},
        {"file_size", 99.0}, {"date_added", 10}, {"date_modified", "20"}};
    for (const auto& [column, value] : wrongKinds) {
        DatabaseRow missing = requiredRow();
        // Absent and wrong in kind are checked separately, each on a fresh row, so that the damage
        // of one check does not carry over into the next.
        missing.remove(column);
        EXPECT_FALSE(TrackDAO::trackFromRow(missing)) << "without " << column;
        DatabaseRow mistyped = requiredRow();
        mistyped.insert(column, value);
        EXPECT_FALSE(TrackDAO::trackFromRow(mistyped)) << "mistyped " << column;
    }
}

TEST_F(TrackDAOTest, OptionalColumnsOfAnotherKindReadAsAbsentAndFlagsOnlyFromOne) {
    // A wrong kind in an optional column costs that field, not the row. The rating and the start
    // time have the right kind and must come through beside the spoilt ones.
    DatabaseRow row = requiredRow();
    row.insert("artist_name", 3);
    row.insert("year", "1999");
    row.insert("replay_gain_track", 2);
    // A flag is not read as "anything but zero": 2 gives false here, while the 1 in has_artwork
    // gives true.
    row.insert("is_favorite", 2);
    row.insert("has_artwork", 1);
    row.insert("last_played", 100);
    row.insert("rating", 4);
    row.insert("start_time", 1.5);
    const auto t = TrackDAO::trackFromRow(row);
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->artistName);
    EXPECT_FALSE(t->year);
    EXPECT_FALSE(t->replayGainTrackGain);
    EXPECT_FALSE(t->isFavorite);
    EXPECT_TRUE(t->hasArtwork);
    EXPECT_FALSE(t->lastPlayed) << "an integer is no time";
    EXPECT_EQ(t->rating, 4);
    EXPECT_EQ(t->startTime, 1.5);
}

TEST_F(TrackDAOTest, ASelectOfSomeColumnsOnlyIsSkippedByReaders) {
    ASSERT_TRUE(dao.insertTrack(TestLibrary::metadata("a", "A")));
    // Three of the seven required columns: the query itself gives a row, but the mapping drops it
    // instead of filling in defaults.
    const DatabaseRows rows = lib.db().query("SELECT id, title, duration FROM tracks");
    EXPECT_TRUE(TrackDAO::tracksFromRows(rows).isEmpty());
}

// ---- insert and the artist rules ----

TEST_F(TrackDAOTest, AFullyTaggedFileRoundTripsThroughInsertAndGetTrack) {
    AudioMetadata m = tagged("full", "The Title", "Artist", "Album Artist", "Album");
    m.genre = "Jazz";
    m.composer = "Composer";
    m.year = 1971;
    m.trackNumber = 3;
    m.discNumber = 2;
    m.lyrics = "la la";
    m.bitrate = 900;
    m.sampleRate = 96000;
    m.channelCount = 2;
    m.formatName = "FLAC";
    m.bitDepth = 24;
    m.replayGainTrackGain = -6.5;
    m.replayGainAlbumGain = -7.25;
    m.startTime = 10.0;
    m.endTime = 20.0;
    m.grouping = "not stored";
    ASSERT_TRUE(dao.insertTrack(m));
    const QList<Track> all = dao.getAllTracks();
    ASSERT_EQ(all.size(), 1);
    // The id is taken from the list, as insertTrack is used here for its success alone. The
    // assertions then run on what the single-row reader returns.
    const Track t = *dao.getTrack(all.first().id);
    EXPECT_EQ(t.title, "The Title");
    EXPECT_EQ(t.titleSort, "title");
    // The track artist "Artist" is given up for the album artist, which fills both names.
    EXPECT_EQ(t.artistName, "Album Artist");
    EXPECT_EQ(t.albumArtistName, "Album Artist");
    EXPECT_EQ(t.albumTitle, "Album");
    EXPECT_EQ(t.genreName, "Jazz");
    EXPECT_EQ(t.composerName, "Composer");
    EXPECT_TRUE(t.artistId && t.albumId && t.genreId && t.composerId);
    EXPECT_EQ(t.year, 1971);
    EXPECT_EQ(t.trackNumber, 3);
    EXPECT_EQ(t.discNumber, 2);
    EXPECT_EQ(t.lyrics, "la la");
    EXPECT_EQ(t.bitrate, 900);
    EXPECT_EQ(t.sampleRate, 96000);
    EXPECT_EQ(t.channelCount, 2);
    EXPECT_EQ(t.formatName, "FLAC");
    EXPECT_EQ(t.bitDepth, 24);
    EXPECT_EQ(t.replayGainTrackGain, -6.5);
    EXPECT_EQ(t.replayGainAlbumGain, -7.25);
    EXPECT_EQ(t.startTime, 10.0);
    EXPECT_EQ(t.endTime, 20.0);
    // Duration, size and path are not set in this test; they come from the sample metadata.
    EXPECT_EQ(t.duration, 180.5);
    EXPECT_EQ(t.fileSize, 1000);
    EXPECT_EQ(t.filePath, "/music/full.flac");
    EXPECT_EQ(t.dateModified, m.dateModified);
    // The insert stamps the time itself, so a minute is allowed between the stamp and this
    // reading.
    EXPECT_LE(std::abs(t.dateAdded.secsTo(QDateTime::currentDateTimeUtc())), 60);
    EXPECT_FALSE(t.hasArtwork);
    EXPECT_FALSE(t.rating);
    EXPECT_FALSE(t.lastPlayed);
    // A plain insert leaves the scan time NULL; it is filled by an update that is given a time.
    EXPECT_EQ(lib.scalar("SELECT typeof(last_scan_time) FROM tracks"), "null");
}

// The insert binds texts made ready beforehand: an empty tag must stay an empty text rather than turn
// into NULL, an absent one NULL, and a path that is no UTF-8 keep its bytes.
TEST_F(TrackDAOTest, InsertKeepsEmptyTagsEmptyAbsentOnesNullAndPathBytesExact) {
    // The byte 0xff occurs in no valid UTF-8 text, so an ordinary conversion would replace it and
    // the name would no longer match the file. The codec gives a QString that can be turned back
    // into the same bytes.
    const QString path = FilePathCodec::decode(QByteArray("/music/\xff.flac"));
    // A default-constructed QString is null as well as empty and is easily bound as NULL. Wrapped
    // in an optional it counts as a tag that is present, so it has to be stored as a text of
    // length 0.
    AudioMetadata m = tagged("unused", "", QString(), std::nullopt, QString());
    m.filePath = path;
    m.genre = QString();
    m.lyrics = QString();
    ASSERT_TRUE(dao.insertTrack(m));
    const struct {
        const char* column;
        const char* stored; // typeof() and length()
    } cases[] = {{"title", "text 0"},         {"artist_name", "text 0"}, {"album_title", "text 0"},
                 {"genre_name", "text 0"},    {"lyrics", "text 0"},      {"album_artist_name", "null "},
                 {"composer_name", "null "},  {"format_name", "null "}};
    for (const auto& c : cases) {
        // Gives the storage class and the length as one text, such as "text 0". The length of NULL
        // is NULL and would make the whole concatenation NULL, so IFNULL turns it into nothing,
        // which leaves "null " with its space.
        EXPECT_EQ(lib.scalar(QStringLiteral("SELECT typeof(%1) || ' ' || IFNULL(length(%1), '') FROM tracks")
                                 .arg(QLatin1String(c.column))),
                  QLatin1String(c.stored))
            << c.column;
    }
    // Compared as hex inside the database, so that no decoding can hide a changed byte. SQLite's
    // hex() writes capitals, hence toUpper.
    EXPECT_EQ(lib.scalar("SELECT hex(CAST(file_path AS BLOB)) FROM tracks"),
              QByteArray("/music/\xff.flac").toHex().toUpper());
    EXPECT_EQ(dao.getAllTracks().value(0).filePath, path);
}

TEST_F(TrackDAOTest, TheAlbumArtistStandsForTheTrackArtist) {
    struct Case {
        std::optional<QString> artist;
        std::optional<QString> albumArtist;
        std::optional<QString> expectedArtist;
        std::optional<QString> expectedAlbumArtist;
    };
    // The two tags given, then the two names expected. In the second case the track artist X
    // yields to Various, in the third the album artist fills in for a missing artist, and in the
    // last both stay absent.
    const Case cases[] = {{"X", std::nullopt, "X", std::nullopt},
                          {"X", "Various", "Various", "Various"},
                          {std::nullopt, "Solo", "Solo", "Solo"},
                          {std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
    int n = 0;
    for (const Case& c : cases) {
        // n is raised here, so the messages below number the cases from 1 while the names start at
        // 0.
        const QString name = QString::number(n++);
        ASSERT_TRUE(dao.insertTrack(tagged(name, name, c.artist, c.albumArtist, std::nullopt)));
        const auto rows = lib.db().query("SELECT * FROM tracks WHERE title = ?", {name});
        const Track t = *TrackDAO::trackFromRow(rows.first());
        EXPECT_EQ(t.artistName, c.expectedArtist) << n;
        EXPECT_EQ(t.albumArtistName, c.expectedAlbumArtist) << n;
        // An id exists exactly when a name does: a track without an artist is not linked to some
        // placeholder row.
        EXPECT_EQ(t.artistId.has_value(), c.expectedArtist.has_value()) << n;
    }
    // Three rows for four tracks: X from the first case, Various and Solo from the next two, none
    // for the last.
    EXPECT_EQ(lib.scalar("SELECT group_concat(name) FROM (SELECT name FROM artists ORDER BY name)"),
              "Solo,Various,X");
}

TEST_F(TrackDAOTest, TracksReadWithTheSameNamesHoldOneCopyOfEach) {
    for (const char* name : {"a", "b"}) {
        ASSERT_TRUE(dao.insertTrack(tagged(name, "Same", "Artist", "Album Artist", "Album")));
    }
    const QList<Track> tracks = dao.getAllTracks();
    ASSERT_EQ(tracks.size(), 2);
    const Track& a = tracks[0];
    const Track& b = tracks[1];
    // A list of 100,000 tracks would otherwise keep each artist's and album's name per row.
    EXPECT_EQ(a.artistName->constData(), b.artistName->constData());
    // constData() is compared by address: equal pointers mean that both strings share one buffer
    // through Qt's implicit sharing. The last check then makes sure that the shared text is the
    // right one.
    EXPECT_EQ(a.albumTitle->constData(), b.albumTitle->constData());
    EXPECT_EQ(a.albumArtistName->constData(), b.albumArtistName->constData());
    EXPECT_EQ(*a.albumTitle, QStringLiteral("Album"));
}

TEST_F(TrackDAOTest, AnAlbumIsOneRowPerExactTitleAndAlbumArtist) {
    // 1 and 2 share a row, 3 has another artist, 4 and 5 share one without an artist, and 6
    // differs in the case of its title: four albums from six tracks. The pair 4 and 5 matters
    // because "=" in SQL does not match NULL with NULL, so a look-up that merely compared artist
    // ids would create an album for each.
    ASSERT_TRUE(dao.insertTrack(tagged("1", "a", "Band", std::nullopt, "Blue")));
    ASSERT_TRUE(dao.insertTrack(tagged("2", "b", "Band", std::nullopt, "Blue")));
    ASSERT_TRUE(dao.insertTrack(tagged("3", "c", "Other", std::nullopt, "Blue")));
    ASSERT_TRUE(dao.insertTrack(tagged("4", "d", std::nullopt, std::nullopt, "Blue")));
    ASSERT_TRUE(dao.insertTrack(tagged("5", "e", std::nullopt, std::nullopt, "Blue")));
    ASSERT_TRUE(dao.insertTrack(tagged("6", "f", "Band", std::nullopt, "blue")));
    EXPECT_EQ(lib.scalar("SELECT count(*) FROM albums"), "4");
    EXPECT_EQ(lib.scalar("SELECT count(DISTINCT album_id) FROM tracks WHERE title IN ('a', 'b')"), "1");
    EXPECT_EQ(lib.scalar("SELECT count(DISTINCT album_id) FROM tracks WHERE title IN ('d', 'e')"), "1");
    // A missing artist is stored as NULL and not as a special id.
    EXPECT_EQ(lib.scalar("SELECT typeof(artist_id) FROM albums WHERE id = (SELECT album_id FROM tracks WHERE "
                         "title = 'd')"),
              "null");
}

TEST_F(TrackDAOTest, TheAlbumKeepsTheYearAndGenreOfTheTrackThatCreatedIt) {
    // Both tracks belong to the same album, so the second insert finds the row and must leave 1990
    // and Rock alone instead of overwriting them with 2000 and Pop.
    AudioMetadata first = tagged("1", "a", "Band", std::nullopt, "Blue");
    first.year = 1990;
    first.genre = "Rock";
    AudioMetadata second = tagged("2", "b", "Band", std::nullopt, "Blue");
    second.year = 2000;
    second.genre = "Pop";
    ASSERT_TRUE(dao.insertTrack(first));
    ASSERT_TRUE(dao.insertTrack(second));
    // One text from four columns: a NULL in one of them would make the whole result NULL and fail
    // the comparison.
    EXPECT_EQ(lib.scalar("SELECT year || genre_name || artist_name || title_sort FROM albums"),
              "1990RockBandblue");
}

TEST_F(TrackDAOTest, AFileThatIsAlreadyStoredIsRefused) {
    ASSERT_TRUE(dao.insertTrack(TestLibrary::metadata("a", "A")));
    // The same name gives the same path, and the path decides: another title does not make it a
    // new track.
    EXPECT_FALSE(dao.insertTrack(TestLibrary::metadata("a", "B")));
    EXPECT_EQ(dao.getTrackCount(), 1);
}

// ---- find-or-create ----

TEST_F(TrackDAOTest, FindOrCreateGivesOneIdPerExactName) {
    using Finder = std::function<std::optional<std::int64_t>(const QString&)>;
    // The three look-ups share one signature and one rule, so they run through the same checks.
    // The table name selects the table to count and labels a failure.
    const std::pair<const char*, Finder> finders[] = {
        {"artists", [&](const QString& n) { return dao.findOrCreateArtist(n); }},
        {"genres", [&](const QString& n) { return dao.findOrCreateGenre(n); }},
        {"composers", [&](const QString& n) { return dao.findOrCreateComposer(n); }}};
    for (const auto& [table, find] : finders) {
        const auto first = find("Name");
        ASSERT_TRUE(first && *first > 0) << table;
        EXPECT_EQ(find("Name"), first) << table;
        EXPECT_NE(find("name"), first) << table << ": names match case-sensitively";
        // Two calls with "Name" and one with "name" leave two rows.
        EXPECT_EQ(lib.scalar(QString("SELECT count(*) FROM %1").arg(table)), "2");
    }
    EXPECT_EQ(lib.scalar("SELECT name_sort FROM artists WHERE name = 'Name'"), "name");
}

TEST_F(TrackDAOTest, ConcurrentImportsOfTheSameNamesStoreEveryTrackUnderOneRowEach) {
    // 150 inserts race to create the same four rows. A path holds the thread and the track number
    // and is therefore unique, so a failed insert points to a collision over the shared names.
    constexpr int kThreads = 6;
    constexpr int kTracksPerThread = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. The
        // library is shared by reference, and each thread has a DAO of its own on it.
        threads.emplace_back([&, t] {
            TrackDAO local(lib.db());
            for (int i = 0; i < kTracksPerThread; ++i) {
                AudioMetadata m = tagged(QString("%1-%2").arg(t).arg(i), "x", "Shared Artist", std::nullopt,
                                         "Shared Album");
                m.genre = "Shared Genre";
                m.composer = "Shared Composer";
                EXPECT_TRUE(local.insertTrack(m));
            }
        });
    }
    // The counts below are final only after every thread has ended. A std::thread that is still
    // joinable would also end the process when destroyed.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(dao.getTrackCount(), kThreads * kTracksPerThread);
    for (const char* table : {"artists", "albums", "genres", "composers"}) {
        EXPECT_EQ(lib.scalar(QString("SELECT count(*) FROM %1").arg(table)), "1") << table;
    }
    // One row per name is not enough: the tracks have to be linked to it too, so none may have
    // lost its artist or album in the race.
    EXPECT_EQ(lib.scalar("SELECT count(*) FROM tracks WHERE artist_id IS NULL OR album_id IS NULL"), "0");
}

// A scan-style cache that records what it was asked and told.
class RecordingCache : public EntityCacheProvider {
public:
    std::optional<std::int64_t> cachedArtistId(const QString& n) override { return find(artists, n); }
    void cacheArtistId(const QString& n, std::int64_t id) override { store(artists, n, id); }
    std::optional<std::int64_t> cachedGenreId(const QString& n) override { return find(genres, n); }
    void cacheGenreId(const QString& n, std::int64_t id) override { store(genres, n, id); }
    std::optional<std::int64_t> cachedComposerId(const QString& n) override { return find(composers, n); }
    void cacheComposerId(const QString& n, std::int64_t id) override { store(composers, n, id); }
    std::optional<std::int64_t> cachedAlbumId(const QString& k) override { return find(albums, k); }
    void cacheAlbumId(const QString& k, std::int64_t id) override { store(albums, k, id); }

    // Taken by find and store around the maps and the counter. The test reads both without it,
    // after the insert that filled them has returned.
    QMutex mutex;
    QHash<QString, std::int64_t> artists, genres, composers, albums;
    // Raised by find on a successful look-up; misses and stores leave it alone.
    int hits = 0;

private:
    // A miss is reported as nullopt and not as an id of 0, and it is not counted.
    std::optional<std::int64_t> find(QHash<QString, std::int64_t>& map, const QString& key) {
        QMutexLocker lock(&mutex);
        if (!map.contains(key)) {
            return std::nullopt;
        }
        ++hits;
        return map.value(key);
    }
    void store(QHash<QString, std::int64_t>& map, const QString& key, std::int64_t id) {
        QMutexLocker lock(&mutex);
        EXPECT_GT(id, 0) << "only real row ids are cached";
        map.insert(key, id);
    }
};

TEST_F(TrackDAOTest, AnEntityCacheIsFilledWithTheRowIdsAndAskedFirst) {
    auto cache = std::make_shared<RecordingCache>();
    // This DAO has the cache, while the fixture's dao reads the rows back without it, so the ids
    // compared below come from the database.
    TrackDAO scanning(lib.db(), cache);
    AudioMetadata m = tagged("1", "a", "Band", std::nullopt, "Blue");
    m.genre = "Rock";
    ASSERT_TRUE(scanning.insertTrack(m));
    const Track t = dao.getAllTracks().first();
    EXPECT_EQ(cache->artists.value("Band"), *t.artistId);
    EXPECT_EQ(cache->genres.value("Rock"), *t.genreId);
    // The album key joins the title and the artist id, for example "Blue|1", because the title
    // alone does not identify an album.
    EXPECT_EQ(cache->albums.value(QString("Blue|%1").arg(*t.artistId)), *t.albumId);
    // Another path with the same tags: artist, genre and album are now answered from the cache,
    // which makes the 3 hits expected below. The first insert found the cache empty, and there is
    // no composer tag to add a fourth.
    m.filePath = "/music/2.flac";
    ASSERT_TRUE(scanning.insertTrack(m));
    EXPECT_EQ(cache->hits, 3);

    // Held weakly: once the scan lets go, look-ups go back to SQL.
    cache.reset();
    // The album has to be found again without the cache; a second album row would raise the count
    // of distinct albums above 1.
    m.filePath = "/music/3.flac";
    ASSERT_TRUE(scanning.insertTrack(m));
    EXPECT_EQ(lib.scalar("SELECT count(DISTINCT album_id) FROM tracks"), "1");
}

TEST(EntityCacheProviderTest, AlbumKeysUseMinusOneWithoutAnArtist) {
    // Ids in the cache are above 0, so the -1 of an album without an artist cannot meet the key of
    // one that has an artist.
    EXPECT_EQ(EntityCacheProvider::albumKey("Blue", 7), "Blue|7");
    EXPECT_EQ(EntityCacheProvider::albumKey("Blue", std::nullopt), "Blue|-1");
}

// ---- updates ----

TEST_F(TrackDAOTest, UpdateTrackRewritesTagsAndKeepsWhatTheUserAndTheScanOwn) {
    AudioMetadata m = tagged("u", "Old", "Band", std::nullopt, "Blue");
    m.startTime = 5.0;
    ASSERT_TRUE(dao.insertTrack(m));
    // Values that do not come from the file's tags, set to figures unlike those of a new row, so
    // that an update falling back to defaults would be noticed.
    ASSERT_TRUE(
        lib.db().execute("UPDATE tracks SET play_count = 4, is_favorite = 1, rating = 5, date_added = 7.0"));
    m.title = "New";
    m.album = "Red";
    m.fileSize = 2000;
    // Has to be ignored: an update leaves the start time alone, so the row keeps the 5.0 it was
    // inserted with.
    m.startTime = 99.0;
    ASSERT_TRUE(dao.updateTrack(m, m.filePath));
    const Track t = dao.getAllTracks().first();
    EXPECT_EQ(t.title, "New");
    EXPECT_EQ(t.albumTitle, "Red");
    EXPECT_EQ(t.fileSize, 2000);
    EXPECT_EQ(t.playCount, 4);
    EXPECT_TRUE(t.isFavorite);
    EXPECT_EQ(t.rating, 5);
    EXPECT_EQ(t.startTime, 5.0);
    EXPECT_EQ(t.dateAdded.toSecsSinceEpoch(), 7);
    EXPECT_EQ(lib.scalar("SELECT count(*) FROM albums"), "2")
        << "the old album is left for the scan to prune";
}

// The update writes only the columns whose value changes; whatever it leaves out must already hold
// what a full rewrite would store. Each case's row ends equal to a fresh insert of the new tags.
TEST_F(TrackDAOTest, UpdateTrackEndsWithTheRowAFreshInsertOfTheNewTagsGives) {
    struct Case {
        const char* name;
        std::function<void(AudioMetadata&)> change;
    };
    const Case cases[] = {
        {"nothing but the size and date",
         [](AudioMetadata& m) {
             m.fileSize = 4321;
             m.dateModified = m.dateModified.addSecs(60);
         }},
        {"a tag gone and one new",
         [](AudioMetadata& m) {
             m.genre.reset();
             m.composer = "Composer";
             m.year = 1999;
         }},
        {"artist and album moved",
         [](AudioMetadata& m) {
             m.artist = "Other Band";
             m.album = "Green";
             m.trackNumber = 7;
         }},
        {"numbers to absent and back",
         [](AudioMetadata& m) {
             m.bitrate.reset();
             m.sampleRate = 96000;
             m.duration = 181.25;
             m.replayGainTrackGain = -6.5;
         }},
    };
    // Left out is what the two rows may differ in, such as the id, the path, the date added and
    // the scan time. The typeof entries catch a number that compares equal but was stored in
    // another class, such as an integer in place of a real.
    const QString columns =
        "title, title_sort, artist_id, artist_name, album_id, album_title, album_artist_name, track_number, "
        "disc_number, year, genre_id, genre_name, composer_id, composer_name, duration, bitrate, "
        "sample_rate, "
        "file_size, date_modified, lyrics, replay_gain_track, replay_gain_album, channel_count, format_name, "
        "bit_depth, typeof(duration), typeof(date_modified), typeof(year)";
    int n = 0;
    for (const Case& c : cases) {
        // A path of its own for each case, since the rows of earlier cases stay in the table.
        AudioMetadata before = tagged(QStringLiteral("up%1").arg(n), "Song", "Band", std::nullopt, "Blue");
        before.genre = "Rock";
        before.bitrate = 320;
        before.sampleRate = 44100;
        before.year = 2001;
        ASSERT_TRUE(dao.insertTrack(before));
        AudioMetadata after = before;
        c.change(after);
        // The third argument is the scan time, which goes to last_scan_time. It is checked on its
        // own below, because a fresh insert leaves that column NULL.
        ASSERT_TRUE(dao.updateTrack(after, before.filePath, 50.0 + n)) << c.name;
        AudioMetadata fresh = after;
        // A path that is already stored would be refused, so the comparison row gets another one.
        // Its tags are those of the update.
        fresh.filePath = QStringLiteral("/music/fresh%1.flac").arg(n);
        ASSERT_TRUE(dao.insertTrack(fresh));
        const QString select = "SELECT " + columns + " FROM tracks WHERE file_path = ?";
        EXPECT_EQ(lib.db().query(select, {before.filePath}), lib.db().query(select, {fresh.filePath}))
            << c.name;
        EXPECT_EQ(lib.scalar("SELECT last_scan_time FROM tracks WHERE file_path = ?", {before.filePath}),
                  QString::number(50.0 + n))
            << c.name;
        ++n;
    }
}

TEST_F(TrackDAOTest, ANewArtistAloneMovesTheWholeCurrentAlbum) {
    ASSERT_TRUE(dao.insertTrack(tagged("1", "a", "Band", std::nullopt, "Blue")));
    ASSERT_TRUE(dao.insertTrack(tagged("2", "b", "Band", std::nullopt, "Blue")));
    const Track first = dao.getAllTracks(std::nullopt, 0, TrackSortOrder::title).first();
    // A field left unset means no change. With an artist but no album title given, the album row
    // that the track already belongs to is altered instead of a new one being made.
    TrackTagChanges changes;
    changes.artist = "New Band";
    ASSERT_TRUE(dao.updateTrackTags(first.id, changes));
    // The update has stored this artist already, so the call merely looks up its id.
    const auto newId = dao.findOrCreateArtist("New Band");
    EXPECT_EQ(lib.scalar("SELECT artist_id || artist_name FROM albums"), QString("%1New Band").arg(*newId));
    EXPECT_EQ(lib.scalar("SELECT artist_name FROM tracks WHERE id = ?", {first.id}), "New Band");
    EXPECT_EQ(lib.scalar("SELECT artist_name FROM tracks WHERE id != ?", {first.id}), "Band");
}

TEST_F(TrackDAOTest, ANewAlbumTitleFindsOrCreatesTheAlbumOfTheGivenArtist) {
    ASSERT_TRUE(dao.insertTrack(tagged("1", "a", "Band", std::nullopt, "Blue")));
    ASSERT_TRUE(dao.insertTrack(tagged("2", "b", std::nullopt, std::nullopt, "Loose")));
    const QList<Track> tracks = dao.getAllTracks(std::nullopt, 0, TrackSortOrder::title);
    // An album titled "Loose" exists but has no artist. This track is by Band, so the title alone
    // must not lead to that row.
    TrackTagChanges toLoose;
    toLoose.album = "Loose";
    ASSERT_TRUE(dao.updateTrackTags(tracks[0].id, toLoose));
    // As a scan would file it: under the track's own artist, not with the artist-less album.
    const Track moved = *dao.getTrack(tracks[0].id);
    EXPECT_NE(moved.albumId, tracks[1].albumId);
    EXPECT_EQ(lib.scalar("SELECT title || ':' || artist_name FROM albums WHERE id = ?", {*moved.albumId}),
              "Loose:Band");

    // The artist is left unset while the album artist is given: the new album is filed under
    // Various and takes its year and genre from this same set of changes.
    TrackTagChanges everything;
    everything.title = "The Renamed";
    everything.albumArtist = "Various";
    everything.album = "Mix";
    everything.year = 2001;
    everything.genre = "Pop";
    everything.composer = "Writer";
    everything.trackNumber = 9;
    everything.discNumber = 2;
    ASSERT_TRUE(dao.updateTrackTags(tracks[1].id, everything));
    const Track t = *dao.getTrack(tracks[1].id);
    EXPECT_EQ(t.titleSort, "renamed");
    EXPECT_EQ(t.albumArtistName, "Various");
    EXPECT_EQ(t.albumTitle, "Mix");
    EXPECT_EQ(t.year, 2001);
    EXPECT_EQ(t.genreName, "Pop");
    EXPECT_EQ(t.composerName, "Writer");
    EXPECT_EQ(t.trackNumber, 9);
    EXPECT_EQ(t.discNumber, 2);
    EXPECT_EQ(lib.scalar("SELECT artist_name || year || genre_name FROM albums WHERE id = ?", {*t.albumId}),
              "Various2001Pop");
}

TEST_F(TrackDAOTest, TagUpdatesWithNothingToChangeOrForAnOutsideFileWriteNothing) {
    ASSERT_TRUE(dao.insertTrack(tagged("1", "a", "Band", std::nullopt, "Blue")));
    // The dump covers albums and artists as well: looking up "Someone" before checking the track
    // id would leave a new artist row even though the update itself fails.
    const QString before = lib.sqlite3("SELECT * FROM tracks; SELECT * FROM albums; SELECT * FROM artists;");
    // An empty set of changes counts as a success, while the ids below it fail.
    EXPECT_TRUE(dao.updateTrackTags(dao.getAllTracks().first().id, {}));
    TrackTagChanges changes;
    changes.title = "x";
    changes.artist = "Someone";
    // Ids of 0 and below belong to files outside the library, which have no row to update.
    EXPECT_FALSE(dao.updateTrackTags(-1, changes));
    EXPECT_FALSE(dao.updateTrackTags(0, changes));
    EXPECT_EQ(lib.sqlite3("SELECT * FROM tracks; SELECT * FROM albums; SELECT * FROM artists;"), before);
}

// ---- readers ----

class TrackReadersTest : public TrackDAOTest {
protected:
    void SetUp() override {
        struct Row {
            const char* title;
            const char* artist;
            const char* album;
            int year;
            int track;
            double duration;
            double added;
            bool favorite;
        };
        // Title, artist, album, year, track number, duration, date added and favorite. The values
        // are mixed so that the sort orders differ. Titles are unique, so the update below and the
        // expected lists can use them as keys.
        const Row rows[] = {{"delta", "Beta", "Zed", 2001, 2, 30, 4, false},
                            {"Alpha", "Beta", "Zed", 2001, 1, 10, 1, true},
                            {"charlie", "alpha", "One", 1999, 1, 40, 3, false},
                            {"Bravo", "alpha", "Two", 2005, 1, 20, 2, true}};
        for (const Row& r : rows) {
            AudioMetadata m = tagged(r.title, r.title, QString(r.artist), std::nullopt, QString(r.album));
            m.year = r.year;
            m.trackNumber = r.track;
            m.duration = r.duration;
            ASSERT_TRUE(dao.insertTrack(m));
            // The insert stamps the current time, so known dates and the favorite flag are written
            // afterwards.
            ASSERT_TRUE(lib.db().execute("UPDATE tracks SET date_added = ?, is_favorite = ? WHERE title = ?",
                                         {r.added, r.favorite, QString(r.title)}));
        }
    }
};

TEST_F(TrackReadersTest, AllTracksComeInEachSortOrder) {
    // In the album order charlie (1999) precedes Bravo (2005), then tracks 1 and 2 of Zed follow.
    // Dates run from the newest (delta, 4) to the oldest (Alpha, 1), durations from the shortest
    // (10) to the longest (40).
    const std::pair<TrackSortOrder, QStringList> cases[] = {
        // Artists compare without ASCII case ("alpha" before "Beta"), then year, album and number.
        {TrackSortOrder::album, {"charlie", "Bravo", "Alpha", "delta"}},
        {TrackSortOrder::dateAdded, {"delta", "charlie", "Bravo", "Alpha"}},
        {TrackSortOrder::title, {"Alpha", "Bravo", "charlie", "delta"}},
        {TrackSortOrder::duration, {"Alpha", "Bravo", "delta", "charlie"}}};
    for (const auto& [order, expected] : cases) {
        EXPECT_EQ(titles(dao.getAllTracks(std::nullopt, 0, order)), expected) << static_cast<int>(order);
    }
    // Just the leading pair is compared, and as a set: both tracks are by alpha, and their order
    // among themselves is left open here.
    const QStringList byArtist = titles(dao.getAllTracks(std::nullopt, 0, TrackSortOrder::artist));
    EXPECT_EQ(QSet<QString>(byArtist.begin(), byArtist.begin() + 2), QSet<QString>({"charlie", "Bravo"}));
}

TEST_F(TrackReadersTest, TheAlbumOrderIsServedByAnIndexRatherThanASortOfEveryRow) {
    // EXPLAIN QUERY PLAN describes the access path without running the query. SQLite can take the
    // order from an index when expressions, collations and directions fit its definition; a sort
    // it has to do itself shows as TEMP B-TREE. The statement is written out here, so a changed
    // ordering in the DAO has to be repeated by hand.
    const QString plan = lib.sqlite3(
        "EXPLAIN QUERY PLAN SELECT * FROM tracks ORDER BY COALESCE(album_artist_name, artist_name) COLLATE "
        "NOCASE ASC, year ASC, album_title COLLATE NOCASE ASC, track_number ASC LIMIT 500 OFFSET 50000");
    EXPECT_TRUE(plan.contains("USING INDEX idx_tracks_album_order")) << plan.toStdString();
    EXPECT_FALSE(plan.contains("TEMP B-TREE")) << plan.toStdString();
}

TEST_F(TrackReadersTest, GenreCountsAreReadFromAnIndexRatherThanEveryRow) {
    // COVERING means that the index alone answers the query, without touching the table's rows.
    // Its entries are in genre order, so the groups come out one after another and need no
    // temporary sort.
    const QString plan =
        lib.sqlite3("EXPLAIN QUERY PLAN SELECT genre_name, COUNT(*) AS count FROM tracks WHERE "
                    "genre_name IS NOT NULL GROUP BY genre_name");
    EXPECT_TRUE(plan.contains("COVERING INDEX idx_tracks_genre_name")) << plan.toStdString();
    EXPECT_FALSE(plan.contains("TEMP B-TREE")) << plan.toStdString();
}

TEST_F(TrackReadersTest, PagesAreLimitAndOffsetOfTheOrder) {
    // Limit 2, offset 1: Alpha is skipped and the next two follow. A page that reaches past the
    // end is cut short, and one that starts past it is empty.
    EXPECT_EQ(titles(dao.getAllTracks(2, 1, TrackSortOrder::title)), QStringList({"Bravo", "charlie"}));
    EXPECT_EQ(titles(dao.getAllTracks(10, 3, TrackSortOrder::title)), QStringList({"delta"}));
    EXPECT_TRUE(dao.getAllTracks(2, 10, TrackSortOrder::title).isEmpty());
    EXPECT_EQ(titles(dao.getFavoriteTracks()), QStringList({"Alpha", "Bravo"}));
    // The offset counts favorites, not tracks: the first favorite, Alpha, is skipped.
    EXPECT_EQ(titles(dao.getFavoriteTracks(1, 1)), QStringList({"Bravo"}));
    EXPECT_EQ(dao.getTrackCount(), 4);
    EXPECT_FALSE(dao.getTrack(12345));
}

TEST_F(TrackReadersTest, AlbumAndArtistTracksComeInTheirOrders) {
    const Track alpha = dao.getAllTracks(1, 0, TrackSortOrder::title).first();
    EXPECT_EQ(titles(dao.getTracksByAlbum(*alpha.albumId)), QStringList({"Alpha", "delta"}));
    EXPECT_EQ(titles(dao.getTracksByAlbum(*alpha.albumId, AlbumTrackOrder::duration)),
              QStringList({"Alpha", "delta"}));
    // Offset 2 in title order is charlie, whose artist has Bravo from 2005 and charlie from 1999.
    const Track charlie = dao.getAllTracks(1, 2, TrackSortOrder::title).first();
    EXPECT_EQ(titles(dao.getTracksByArtist(*charlie.artistId)), QStringList({"Bravo", "charlie"}))
        << "newest year first";
    EXPECT_EQ(titles(dao.getTracksByArtist(*charlie.artistId, 1, 1)), QStringList({"charlie"}));
}

// ---- search ----

TEST_F(TrackDAOTest, SearchMatchesWordPrefixesOverTitleArtistAlbumAndGenre) {
    AudioMetadata m = tagged("1", "Yellow Submarine", "The Beatles", std::nullopt, "Revolver");
    m.genre = "Psychedelic";
    ASSERT_TRUE(dao.insertTrack(m));
    ASSERT_TRUE(dao.insertTrack(tagged("2", "Help", "The Beatles", std::nullopt, "Help!")));
    ASSERT_TRUE(dao.insertTrack(tagged("3", "Other", "Band", std::nullopt, "Else")));
    // Each word of a query is matched as the start of a word, without regard to case, and blanks
    // around the text are dropped. Results come in title order, not in order of insertion, so Help
    // precedes Yellow Submarine.
    const std::pair<const char*, QStringList> cases[] = {
        {"yel", {"Yellow Submarine"}},
        {"beat", {"Help", "Yellow Submarine"}},
        {"revolver", {"Yellow Submarine"}},
        {"psych", {"Yellow Submarine"}},
        {"  \tsub ", {"Yellow Submarine"}},
        {"yellow sub", {"Yellow Submarine"}},
        // No word starts with it: the LIKE fallback finds the substring.
        {"eatle", {"Help", "Yellow Submarine"}},
        {"zzz", {}}};
    for (const auto& [query, expected] : cases) {
        EXPECT_EQ(titles(dao.searchTracks(query, 50)), expected) << query;
    }
    EXPECT_EQ(dao.searchTracks("beat", 1).size(), 1);
    // A query of blanks finds nothing instead of listing the whole library.
    EXPECT_TRUE(dao.searchTracks("  \t ", 50).isEmpty());
    EXPECT_TRUE(dao.searchTracks("", 50).isEmpty());
}

TEST_F(TrackDAOTest, SearchGivesTheFirstMatchesBySortTitleHoweverManyMatch) {
    // 1,200 tracks whose titles tie in fours, stored out of order: "walk" matches them all, "walk 7"
    // only a few dozen, "alk" none (the LIKE fallback).
    ASSERT_TRUE(lib.db().performTransaction([&](DatabaseManager::TransactionContext&) {
        // 7 and 300 have no common factor, so (i * 7) % 300 runs through all 300 numbers once per
        // 300 tracks: i = 0, 300, 600 and 900 become "Walk 0". The enclosing transaction saves a
        // separate commit for each insert.
        for (int i = 0; i < 1200; ++i) {
            AudioMetadata m =
                TestLibrary::metadata(QString::number(i), QString("Walk %1").arg((i * 7) % 300));
            if (!dao.insertTrack(m)) {
                return Status::failure("insert");
            }
        }
        return Status::success();
    }));
    for (const char* query : {"walk", "walk 7", "WALK 29", "alk 29"}) {
        const QString like = QString("%") + query + "%";
        const QString pattern = TrackDAO::fullTextPattern(query);
        // The reference reads every match without order or limit, and sorts and cuts it here, so
        // it does not depend on how the search picks its first 100.
        DatabaseRows all = lib.db().query("SELECT t.id, t.title_sort FROM tracks t JOIN tracks_fts f ON t.id "
                                          "= f.rowid WHERE tracks_fts MATCH ?",
                                          {pattern});
        // No word starts with "alk", so the reference makes the same switch to a substring match
        // as the search.
        if (all.isEmpty()) {
            all = lib.db().query("SELECT id, title_sort FROM tracks WHERE title LIKE ?", {like});
        }
        std::vector<std::pair<QString, std::int64_t>> expected;
        for (const DatabaseRow& row : all) {
            expected.emplace_back(*row.value("title_sort").text(), *row.value("id").integer());
        }
        std::sort(expected.begin(), expected.end());
        // The cut splits no tie: "walk" matches 1,200 tracks, and the first 100 are 25 whole
        // groups of four. The narrower queries match 44, for "walk 7" the numbers 7 and 70 to 79
        // four times each. There min keeps resize from padding the list with empty pairs.
        expected.resize(std::min<size_t>(expected.size(), 100));
        std::vector<std::pair<QString, std::int64_t>> got;
        for (const Track& t : dao.searchTracks(query, 100)) {
            got.emplace_back(t.titleSort, t.id);
        }
        // The order has to be checked first, because the sort below would hide a wrong one. Titles
        // alone are compared, since nothing fixes the order of ids within a tie.
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](auto& a, auto& b) {
            return a.first < b.first;
        })) << query;
        std::sort(got.begin(), got.end()); // ties in any order
        EXPECT_EQ(got, expected) << query;
    }
}

// The reference: every full-text match joined and sorted, as (sort title, id) pairs.
std::vector<std::pair<QString, std::int64_t>> firstMatchesBySortTitle(DatabaseManager& db,
                                                                      const QString& query, size_t limit) {
    std::vector<std::pair<QString, std::int64_t>> expected;
    // The limit applies after sorting by title and then id, so a tie at the cut has one defined
    // outcome.
    for (const DatabaseRow& row :
         db.query("SELECT t.id, t.title_sort FROM tracks t JOIN tracks_fts f ON t.id = f.rowid WHERE "
                  "tracks_fts MATCH ? ORDER BY t.title_sort, t.id LIMIT ?",
                  {TrackDAO::fullTextPattern(query), static_cast<qint64>(limit)})) {
        expected.emplace_back(*row.value("title_sort").text(), *row.value("id").integer());
    }
    return expected;
}

// The same shape as the reference's pairs, in the order the search gave, so one comparison checks
// order and identity together.
std::vector<std::pair<QString, std::int64_t>> sortTitlesAndIds(const QList<Track>& tracks) {
    std::vector<std::pair<QString, std::int64_t>> got;
    for (const Track& t : tracks) {
        got.emplace_back(t.titleSort, t.id);
    }
    return got;
}

// apply may work through the library's own connection or past it; name is what a failure shows.
struct LibraryEdit {
    const char* name;
    std::function<void(TestLibrary&)> apply;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to be in the namespace of
// LibraryEdit. It prints the name in place of the object's raw bytes.
void PrintTo(const LibraryEdit& edit, std::ostream* os) {
    *os << edit.name;
}

// Holds no library: the test builds one in its body, so an edit, even one that replaces the file,
// does not reach the next case.
class SearchOrderAfterEditTest : public ::testing::TestWithParam<LibraryEdit> {};

// Searches keep the title order between them; every kind of change to the library must show in the next
// search's order, whoever made it.
TEST_P(SearchOrderAfterEditTest, TheNextSearchFollowsTheEdit) {
    TestLibrary lib;
    TrackDAO dao(lib.db());
    ASSERT_TRUE(lib.db().performTransaction([&](DatabaseManager::TransactionContext&) {
        // 7 and 600 share no factor, so the 600 titles are distinct and there are no ties. File
        // 599 gets 4193 % 600 = 593, which lies far outside the first 20 in text order.
        for (int i = 0; i < 600; ++i) {
            if (!dao.insertTrack(
                    TestLibrary::metadata(QString::number(i), QString("Walk %1").arg((i * 7) % 600)))) {
                return Status::failure("insert");
            }
        }
        return Status::success();
    }));
    // Twice: the first search notes the library as it is, the second takes the order.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(sortTitlesAndIds(dao.searchTracks("walk", 20)),
                  firstMatchesBySortTitle(lib.db(), "walk", 20));
    }
    GetParam().apply(lib);
    // Several searches in a row, because a kept order may be dropped by one search and taken anew
    // by a later one. Each has to agree with the reference.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sortTitlesAndIds(dao.searchTracks("walk", 20)),
                  firstMatchesBySortTitle(lib.db(), "walk", 20))
            << "search " << i + 1 << " after the edit";
    }
}

// Each edit changes what the first 20 matches should be. Title and sort title are changed together
// where a track moves, because the title feeds the full-text match and the sort title the order:
// "a walk" still holds the word walk but sorts before "walk 0". The added "Walk 0 Again" goes
// between "Walk 0" and "Walk 1".
INSTANTIATE_TEST_SUITE_P(
    Edits, SearchOrderAfterEditTest,
    ::testing::Values(
        LibraryEdit{"a title moved to the front",
                    [](TestLibrary& lib) {
                        ASSERT_TRUE(
                            lib.db().execute("UPDATE tracks SET title = 'A walk', title_sort = 'a walk' "
                                             "WHERE file_path = '/music/599.flac'"));
                    }},
        LibraryEdit{"a new first track",
                    [](TestLibrary& lib) { ASSERT_NE(lib.addTrack("new", "Walk 0 Again"), 0); }},
        LibraryEdit{
            "the first track deleted",
            [](TestLibrary& lib) {
                // Picks the row at the head of the list by the same order as the reference uses.
                ASSERT_TRUE(lib.db().execute(
                    "DELETE FROM tracks WHERE id = (SELECT id FROM tracks ORDER BY title_sort, id LIMIT 1)"));
            }},
        LibraryEdit{"a title changed by another program",
                    [](TestLibrary& lib) {
                        // Written past the library's own connection, which therefore gets no
                        // notice of it. The read that follows makes sure that the edit took hold.
                        lib.sqlite3(
                            "UPDATE tracks SET title = 'A walk', title_sort = 'a walk' WHERE file_path = "
                            "'/music/599.flac';");
                        ASSERT_EQ(lib.scalar("SELECT title FROM tracks WHERE file_path = '/music/599.flac'"),
                                  "A walk");
                    }},
        LibraryEdit{
            "a change rolled back, then another made",
            [](TestLibrary& lib) {
                (void)lib.db().performTransaction([](DatabaseManager::TransactionContext& c) {
                    (void)c.execute("UPDATE tracks SET title_sort = 'a' WHERE file_path = '/music/5.flac'");
                    // A failure status undoes the transaction, so the sort title "a" set above
                    // must not show. The change that follows is to another row and stays, so the
                    // next search has to show it.
                    return Status::failure("undone");
                });
                ASSERT_TRUE(lib.db().execute("UPDATE tracks SET title = 'A walk', title_sort = 'a walk' "
                                             "WHERE file_path = '/music/598.flac'"));
            }},
        LibraryEdit{"the library file replaced by a changed copy", [](TestLibrary& lib) {
                        const QString copy = lib.dirPath() + "/copy.sqlite";
                        const QString fallback = lib.dirPath() + "/fallback.sqlite";
                        ASSERT_TRUE(lib.db().backupTo(copy));
                        // A second, unedited copy, which is handed over as the fallback; the edit
                        // goes into the first one alone.
                        ASSERT_TRUE(lib.db().backupTo(fallback));
                        runSqlite3(copy, "UPDATE tracks SET title = 'A walk', title_sort = 'a walk' WHERE "
                                         "file_path = '/music/599.flac';");
                        // From here on the same database object serves another file, whose
                        // contents differ from what the earlier searches saw.
                        ASSERT_TRUE(lib.db().replaceDatabaseFile(copy, fallback));
                    }}));

TEST_F(TrackDAOTest, SearchTextWithFullTextSyntaxIsPlainText) {
    // Holds the operators' names and signs as ordinary title text, so that queries made of them
    // have something to find. The second track holds none of them and must not turn up.
    ASSERT_TRUE(dao.insertTrack(TestLibrary::metadata("1", "Say \"Hello\" - AND NEAR: title* (live)")));
    ASSERT_TRUE(dao.insertTrack(TestLibrary::metadata("2", "Plain")));
    const char* const queries[] = {"\"hello\"", "hello\"", "\"",    "say*",  "- and", "AND",  "NEAR",
                                   "near:",     "title:",  "(live", "live)", "NOT",   "^say", "say \"hel"};
    for (const char* query : queries) {
        const QString pattern = TrackDAO::fullTextPattern(query);
        // searchTracks returns just a list, in which a syntax error would look like no matches.
        // The pattern is therefore also run directly, through a call that reports the error; it is
        // made inside perform.
        const auto checked = lib.db().perform([&] {
            return lib.db().tryQueryOnQueue("SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH ?",
                                            {pattern});
        });
        EXPECT_TRUE(checked.ok()) << query << ": " << checked.errorMessage().toStdString();
        const QStringList found = titles(dao.searchTracks(query, 50));
        EXPECT_FALSE(found.contains("Plain")) << query;
    }
    EXPECT_EQ(titles(dao.searchTracks("say \"hello\" - and near", 50)).size(), 1);
    // The word is put in double quotes, which takes the special meaning from operators and
    // punctuation. A quote inside is doubled, the star for the prefix match stands outside, and
    // the surrounding blanks are gone.
    EXPECT_EQ(TrackDAO::fullTextPattern(" a\"b\t"), "\"a\"\"b\"*");
}

// Every field, for comparing two readings of one row.
QString describe(const Track& t) {
    // An absent value becomes a dash and a text is put in quotes, so that absent, empty and a text
    // holding a dash stay distinct.
    const auto opt = [](const auto& value) -> QString {
        if (!value) {
            return QStringLiteral("-");
        }
        // if constexpr is needed because QString::number accepts neither a text nor a date: the
        // branches that do not fit the type are discarded instead of compiled.
        if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, QString>) {
            return QLatin1Char('"') + *value + QLatin1Char('"');
        } else if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, QDateTime>) {
            return QString::number(value->toMSecsSinceEpoch());
        } else {
            return QString::number(*value);
        }
    };
    // A field added to Track has to be added here too, or a difference in it goes unnoticed.
    return QStringList{QString::number(t.id),
                       t.title,
                       t.titleSort,
                       opt(t.artistId),
                       opt(t.artistName),
                       opt(t.albumId),
                       opt(t.albumTitle),
                       opt(t.albumArtistName),
                       opt(t.trackNumber),
                       opt(t.discNumber),
                       opt(t.year),
                       opt(t.genreId),
                       opt(t.genreName),
                       opt(t.composerId),
                       opt(t.composerName),
                       QString::number(t.duration),
                       opt(t.bitrate),
                       opt(t.sampleRate),
                       opt(t.channelCount),
                       opt(t.formatName),
                       opt(t.bitDepth),
                       t.filePath,
                       QString::number(t.fileSize),
                       QString::number(t.dateAdded.toMSecsSinceEpoch()),
                       QString::number(t.dateModified.toMSecsSinceEpoch()),
                       opt(t.lastPlayed),
                       QString::number(t.playCount),
                       opt(t.rating),
                       QString::number(t.isFavorite),
                       QString::number(t.hasArtwork),
                       opt(t.lyrics),
                       opt(t.replayGainTrackGain),
                       opt(t.replayGainAlbumGain),
                       opt(t.startTime),
                       opt(t.endTime)}
        .join(QStringLiteral(" | "));
}

TEST_F(TrackDAOTest, SearchReadsTracksExactlyAsTheRowMappingDoes) {
    // Five tracks for five situations: nearly every field filled, hardly any filled, a path that
    // is not UTF-8, optional values of odd kinds, and a required value that cannot be used.
    AudioMetadata full = tagged("full", "Probe full", "Artist", "Album Artist", "Album");
    full.genre = "Jazz";
    full.composer = "Composer";
    full.year = 1999;
    full.trackNumber = 3;
    full.discNumber = 1;
    full.bitrate = 900;
    full.sampleRate = 96000;
    full.channelCount = 2;
    full.bitDepth = 24;
    full.formatName = "FLAC";
    full.lyrics = "la la";
    full.replayGainTrackGain = -6.5;
    full.replayGainAlbumGain = -7.25;
    ASSERT_TRUE(dao.insertTrack(full));
    ASSERT_TRUE(dao.insertTrack(TestLibrary::metadata("bare", "Probe bare")));
    AudioMetadata raw = TestLibrary::metadata("raw", "Probe raw bytes");
    raw.filePath = FilePathCodec::decode(QByteArray("/music/caf\xe9.flac")); // not UTF-8 on disk
    ASSERT_TRUE(dao.insertTrack(raw));
    ASSERT_TRUE(dao.insertTrack(TestLibrary::metadata("odd", "Probe odd kinds")));
    ASSERT_TRUE(dao.insertTrack(TestLibrary::metadata("broken", "Probe broken")));
    // Values of other kinds than the columns', as an older or hand-edited library may hold.
    lib.db().execute("UPDATE tracks SET year = '19x9', rating = 4.5, last_played = 77, is_favorite = 2, "
                     "start_time = 1.5, end_time = 9, play_count = 3 WHERE title = 'Probe odd kinds'");
    lib.db().execute("UPDATE tracks SET last_played = 1234.5, is_favorite = 1, has_artwork = 1, rating = 5 "
                     "WHERE title = 'Probe full'");
    // A text in a required column: the row mapping rejects the row, and the search has to drop it
    // too, which leaves four of the five.
    lib.db().execute("UPDATE tracks SET duration = 'long' WHERE title = 'Probe broken'");

    QStringList read;
    for (const Track& t : dao.searchTracks("probe", 100)) {
        read << describe(t);
    }
    QStringList mapped;
    // The same order as the search's, so the two lists can be compared position by position.
    for (const Track& t :
         TrackDAO::tracksFromRows(lib.db().query("SELECT * FROM tracks ORDER BY title_sort, id"))) {
        mapped << describe(t);
    }
    EXPECT_EQ(read.size(), 4) << "the row without a usable duration is left out";
    EXPECT_EQ(read, mapped);
    // The fallback reads the same way.
    QStringList fallback;
    for (const Track& t : dao.searchTracks("robe", 100)) {
        fallback << describe(t);
    }
    EXPECT_EQ(fallback, mapped);
}

// ---- radio ----

TEST_F(TrackDAOTest, RadioPicksByGenreKeywordsLeavingOutExclusionsAndGivenIds) {
    const std::pair<const char*, const char*> genres[] = {
        {"1", "Rock"}, {"2", "Hard Rock"}, {"3", "Punk Rock"}, {"4", "Jazz"}};
    for (const auto& [name, genre] : genres) {
        AudioMetadata m = TestLibrary::metadata(name, name);
        m.genre = QString(genre);
        ASSERT_TRUE(dao.insertTrack(m));
    }
    ASSERT_TRUE(dao.insertTrack(TestLibrary::metadata("5", "no genre")));
    // A keyword matches inside the genre name without regard to case, so ROCK finds Hard Rock and
    // Punk Rock too. The order of the pick is random, hence the sort before comparing.
    QStringList rock = titles(dao.getRandomTracksByGenres({"ROCK"}, 10));
    rock.sort();
    EXPECT_EQ(rock, QStringList({"1", "2", "3"}));
    // The arguments are keywords, limit, track ids to leave out and keywords to leave out. Punk
    // and hard remove two of the three rock tracks, and jazz adds one, which makes 2.
    EXPECT_EQ(titles(dao.getRandomTracksByGenres({"rock", "jazz"}, 10, {}, {"punk", "hard"})).size(), 2);
    // With both exclusions a single rock track remains, so taking the first is not left to chance.
    // Leaving out its id as well then empties the result.
    const std::int64_t rockId = dao.getRandomTracksByGenres({"rock"}, 10, {}, {"punk", "hard"}).first().id;
    EXPECT_TRUE(dao.getRandomTracksByGenres({"rock"}, 10, {rockId}, {"punk", "hard"}).isEmpty());
    EXPECT_EQ(dao.getRandomTracksByGenres({"rock"}, 2).size(), 2);
    // No keywords means no tracks, not all of them; the count below follows the same rule.
    EXPECT_TRUE(dao.getRandomTracksByGenres({}, 10).isEmpty());
    EXPECT_EQ(dao.countTracksByGenres({"rock"}), 3);
    EXPECT_EQ(dao.countTracksByGenres({"rock"}, {"punk"}), 2);
    EXPECT_EQ(dao.countTracksByGenres({}), 0);
}

// ---- orphans ----

TEST_F(TrackDAOTest, OrphanedRowsGoAndRowsStillInUseStay) {
    // Two tracks that share no artist, album or genre. Deleting one by SQL leaves its entity rows
    // behind with no track referring to them.
    AudioMetadata kept = tagged("1", "kept", "Kept Band", std::nullopt, "Kept Album");
    kept.genre = "Kept Genre";
    AudioMetadata gone = tagged("2", "gone", "Gone Band", std::nullopt, "Gone Album");
    gone.genre = "Gone Genre";
    gone.composer = "Gone Composer";
    ASSERT_TRUE(dao.insertTrack(kept));
    ASSERT_TRUE(dao.insertTrack(gone));
    const QList<Track> tracks = dao.getAllTracks(std::nullopt, 0, TrackSortOrder::title);
    const Track& g = tracks[0];
    const Track& k = tracks[1];
    ASSERT_TRUE(lib.db().execute("DELETE FROM tracks WHERE id = ?", {g.id}));
    // The gone artist still has its album when the call starts: albums go first so it goes too.
    dao.deleteOrphanedEntities({*g.artistId, *k.artistId}, {*g.albumId, *k.albumId}, {*g.genreId, *k.genreId},
                               {*g.composerId});
    // The ids of both tracks were handed over, so a row that is still in use has to survive
    // although it was named.
    EXPECT_EQ(lib.scalar("SELECT group_concat(name) FROM artists"), "Kept Band");
    EXPECT_EQ(lib.scalar("SELECT group_concat(title) FROM albums"), "Kept Album");
    EXPECT_EQ(lib.scalar("SELECT group_concat(name) FROM genres"), "Kept Genre");
    EXPECT_EQ(lib.scalar("SELECT count(*) FROM composers"), "0");
}

TEST_F(TrackDAOTest, OrphanDeletionHandlesMoreIdsThanOneStatementTakes) {
    QSet<std::int64_t> ids;
    for (int i = 0; i < 1200; ++i) {
        ids.insert(*dao.findOrCreateGenre(QString("g%1").arg(i)));
    }
    // No track refers to these 1,200 genres, so all of them have to go. A batch left out would
    // show as a count above 0.
    dao.deleteOrphanedEntities({}, {}, ids, {});
    EXPECT_EQ(lib.scalar("SELECT count(*) FROM genres"), "0");
}

} // namespace

// ---- folder and date readers ----

TEST_F(TrackDAOTest, AFolderListsExactlyTheFilesBelowItByteForByte) {
    // Paths at the edges of the match: folder names that differ in case or merely begin alike,
    // wildcard signs of LIKE beside names they would match ("a_b" and "axb"), a backslash, an
    // accented letter, and a file named like a folder.
    const QStringList paths = {
        "/m/Rock/a.flac", "/m/Rock/Live/b.flac", "/m/rock/c.flac",  "/m/Rockabilly/d.flac", "/m/ROCK/e.flac",
        "/m/100%/f.flac", "/m/100x/g.flac",      "/m/100%x/h.flac", "/m/a_b/i.flac",        "/m/axb/j.flac",
        "/m/a\\b/k.flac", "/m/ab/l.flac",        "/m/Rock.flac",    "/m/Café/m.flac",       "/m/Cafe/n.flac"};
    for (const QString& path : paths) {
        // The sample path would be the same for every track and so be refused the second time; it
        // is replaced below. The title is the part after the last slash.
        AudioMetadata m = TestLibrary::metadata("x", path.section('/', -1));
        m.filePath = path;
        ASSERT_TRUE(dao.insertTrack(m)) << path.toStdString();
    }
    const std::pair<QString, QStringList> cases[] = {
        // Letter case tells folders apart; a longer sibling name and a file named like the folder stay out.
        {"/m/Rock", {"/m/Rock/Live/b.flac", "/m/Rock/a.flac"}},
        {"/m/rock", {"/m/rock/c.flac"}},
        {"/m/Rockabilly", {"/m/Rockabilly/d.flac"}},
        {"/m/Rock/", {"/m/Rock/Live/b.flac", "/m/Rock/a.flac"}},
        // "%", "_" and "\" are ordinary characters.
        {"/m/100%", {"/m/100%/f.flac"}},
        {"/m/a_b", {"/m/a_b/i.flac"}},
        {"/m/a\\b", {"/m/a\\b/k.flac"}},
        {"/m/ab", {"/m/ab/l.flac"}},
        {"/m/Café", {"/m/Café/m.flac"}},
        {"/m/Ro", {}},
        {"/nowhere", {}},
    };
    for (const auto& [folder, expected] : cases) {
        QStringList listed;
        for (const Track& t : dao.getTracksInFolder(folder)) {
            listed << t.filePath;
        }
        // Checks the order too: paths come in byte order, where the capital L of Live precedes the
        // small a of a.flac.
        EXPECT_EQ(listed, expected) << folder.toStdString();
    }
    EXPECT_EQ(dao.getTracksInFolder("/m").size(), paths.size()) << "a folder lists its whole subtree";
}

TEST_F(TrackDAOTest, TracksAddedSinceAMomentComeNewestFirstWithTheMomentIncluded) {
    // The figure is the date added in seconds; it replaces the current time stamped by the insert.
    const std::pair<const char*, double> rows[] = {
        {"old", 100}, {"edge", 200}, {"new", 300}, {"newest", 400}};
    for (const auto& [title, added] : rows) {
        ASSERT_TRUE(dao.insertTrack(TestLibrary::metadata(title, title)));
        ASSERT_TRUE(
            lib.db().execute("UPDATE tracks SET date_added = ? WHERE title = ?", {added, QString(title)}));
    }
    // "edge" lies exactly on the moment 200 and is included, "old" at 100 is not. One second after
    // the newest, nothing is left.
    EXPECT_EQ(titles(dao.getTracksAddedSince(QDateTime::fromSecsSinceEpoch(200, Qt::UTC))),
              QStringList({"newest", "new", "edge"}));
    EXPECT_TRUE(dao.getTracksAddedSince(QDateTime::fromSecsSinceEpoch(401, Qt::UTC)).isEmpty());
}

TEST_F(TrackDAOTest, OneRatingForManyTracksIsOneUnitAndSkipsOutsideFiles) {
    const std::int64_t a = lib.addTrack("a", "A"), b = lib.addTrack("b", "B"), c = lib.addTrack("c", "C");
    QStringList statements;
    // Keeps the first word of each statement. The lambda refers to a local list, so the trace is
    // taken off again right after the call, which also keeps the checking queries out of the list.
    lib.db().setStatementTrace([&](const QString& sql) { statements << sql.section(' ', 0, 0); });
    // Four ids but two tracks: -a and 0 belong to no stored row and are passed over without
    // failing the call.
    ASSERT_TRUE(dao.setRatings({a, -a, 0, c}, 4));
    lib.db().setStatementTrace({});
    statements.removeAll("--"); // the full-text index's triggers
    // One BEGIN and one COMMIT around both updates: the ratings are stored together or not at all,
    // and no statement is spent on the skipped ids.
    EXPECT_EQ(statements, (QStringList{"BEGIN", "UPDATE", "UPDATE", "COMMIT"}));
    // group_concat leaves out NULLs, so a missing rating is turned into a dash to keep its place.
    // The middle one is b, which was not named in the call.
    EXPECT_EQ(
        lib.scalar(
            "SELECT group_concat(ifnull(rating, '-'), ' ') FROM (SELECT rating FROM tracks ORDER BY id)"),
        "4 - 4");
    // An absent rating clears the column: c loses its 4, b had none to lose, and a, which is not
    // named, keeps its own.
    ASSERT_TRUE(dao.setRatings({c, b}, std::nullopt));
    EXPECT_EQ(
        lib.scalar(
            "SELECT group_concat(ifnull(rating, '-'), ' ') FROM (SELECT rating FROM tracks ORDER BY id)"),
        "4 - -");
}
