/*
 * Runs real saves on audio files in a temporary folder and compares the library's rows, the tags
 * read back from disk and the signals the saver sent. A typical test makes a file and its row with
 * add, passes texts and edited fields to save, then looks at both sides through reread and
 * fileTags. The fixture gives each test a new folder and library, so rows left by one test cannot
 * affect another. Besides plain edits, the tests cover files that cannot take the edit, a library
 * that cannot be updated, and tracks that exist on one side only.
 */
#include "metadata/TrackTagSaver.h"

#include "audio/tags/AudioFile.h"
#include "database/DatabaseTime.h"
#include "database/TrackDAO.h"
#include "library/AudioMetadataReader.h"
#include "library/FolderWalker.h"
#include "library/LibraryFileCheck.h"
#include "metadata/EditedFileGuard.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/TrackIdList.h"
#include "support/AudioFixtures.h"
#include "support/CorpusFiles.h"
#include "support/FixtureFiles.h"
#include "support/Polling.h"
#include "support/TestLibrary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <unistd.h>

using AudioFixtures::Format;

namespace {

// Collects what the saver signals. An empty complete means that finished has not arrived yet;
// false means it arrived but reported an incomplete save.
struct SaveOutcome {
    QStringList statuses;
    QList<double> progress;
    std::optional<bool> complete;
};

// Hashes the whole file, so a rewrite that leaves the tags equal but moves other bytes still shows
// as a change.
QByteArray digest(const QString& file) {
    QFile in(file);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha256);
}

// Opens the file anew, so the values come from disk and not from the saver. A failed open is
// recorded and yields empty tags, which lets the test go on.
AudioTags fileTags(const QString& path) {
    const auto file = AudioFile::open(path);
    EXPECT_TRUE(file) << file.errorMessage().toStdString();
    return file ? (*file)->tags() : AudioTags{};
}

class TrackTagSaverTest : public ::testing::Test {
protected:
    // A FLAC file with the given tags, scanned into the library as the scanner would.
    Track add(const QString& name, const QMap<QString, QString>& tags) {
        AudioFixtures::Spec spec = shortSpec(Format::Flac);
        spec.tags = tags;
        const QString path = makeFile(spec, dir_.path(), name);
        const auto metadata = AudioMetadataReader::readMetadata(path);
        EXPECT_TRUE(metadata);
        const std::int64_t id = library_.addTrack(*metadata);
        EXPECT_GT(id, 0);
        // Returns the row as stored, not the metadata passed in, so the track carries its id and
        // the values a later save starts from.
        return *TrackDAO(library_.db()).getTrack(id);
    }
    // The row must still exist, since the result is dereferenced unchecked. The track passed in
    // keeps its values from before the save, which lets tests compare old with new.
    Track reread(const Track& track) { return *TrackDAO(library_.db()).getTrack(track.id); }

    // Runs one save to its end and returns its signals. The fields argument says which texts count
    // as edited; autoNumbers maps track ids to numbers that take precedence over a typed track
    // number.
    SaveOutcome save(const QList<Track>& tracks, const QHash<TagField, QString>& texts,
                     QSet<TagField> fields = {}, QHash<std::int64_t, int> autoNumbers = {}) {
        TrackEditSnapshot snapshot;
        snapshot.tracks = tracks;
        snapshot.texts = texts;
        // Without explicit fields, each key of texts counts as edited: {trackNumber: " 5\t"} gives
        // the set {trackNumber}. A narrower set lets a test pass a text that must be ignored.
        snapshot.fields = fields.isEmpty() ? QSet<TagField>(texts.keyBegin(), texts.keyEnd()) : fields;
        snapshot.autoTrackNumbers = autoNumbers;
        SaveOutcome outcome;
        auto* saver = new TrackTagSaver(library_.db(), snapshot);
        // Connected before start, so signals sent while start is still running are collected too.
        // The handlers refer to the local outcome, which therefore has to outlive their use.
        QObject::connect(saver, &TrackTagSaver::statusChanged,
                         [&](const QString& s) { outcome.statuses << s; });
        QObject::connect(saver, &TrackTagSaver::progressChanged, [&](double p) { outcome.progress << p; });
        QObject::connect(saver, &TrackTagSaver::finished,
                         [&](bool complete) { outcome.complete = complete; });
        saver->start();
        EXPECT_TRUE(Polling::until([&] { return outcome.complete.has_value(); }, 30000));
        Polling::runFor(10); // the saver's own deletion
        return outcome;
    }

    QTemporaryDir dir_;
    TestLibrary library_;
};

// Leaves out title and track number, which numbered adds for each track. Rock is the value that
// tests expect to find again after a refused genre edit.
const QMap<QString, QString> kAlbumTags = {{"ARTIST", "Band"}, {"ALBUM", "Blue"},      {"GENRE", "Rock"},
                                           {"DATE", "1999"},   {"COMPOSER", "Writer"}, {"DISCNUMBER", "1"}};

// Takes the map by value, so the shared constant stays as it is. An existing title or number is
// replaced.
QMap<QString, QString> numbered(QMap<QString, QString> tags, const QString& title, int number) {
    tags.insert("TITLE", title);
    tags.insert("TRACKNUMBER", QString::number(number));
    return tags;
}

TEST_F(TrackTagSaverTest, AGenreChangeOnSeveralTracksChangesOnlyTheGenre) {
    QList<Track> tracks;
    for (int n = 1; n <= 3; ++n)
        tracks << add(QString("t%1").arg(n), numbered(kAlbumTags, QString("Song %1").arg(n), n));
    // Assigned rather than appended to, so it holds the last announcement: the three ids must
    // arrive together, in the order of the tracks.
    QList<std::int64_t> announced;
    QObject owner;
    NotificationCenter::defaultCenter().addObserver(
        &owner, Notifications::trackMetadataChanged,
        [&](const Notification& n) { announced = *trackIdList(n.userInfo); });
    // Each column the edit must not touch, read before the save and compared as text afterwards.
    const QString before = library_.sqlite3(
        "SELECT title, artist_name, album_id, track_number, year, composer_name FROM tracks");

    const SaveOutcome outcome = save(
        tracks, {{TagField::genre, "Jazz"}, {TagField::artist, "ignored: not dirty"}}, {TagField::genre});
    EXPECT_EQ(outcome.complete, true);
    EXPECT_TRUE(outcome.statuses.isEmpty()) << outcome.statuses.join("\n").toStdString();
    // One step per track: 1/3, 2/3, 1.
    EXPECT_EQ(outcome.progress, (QList<double>{1.0 / 3, 2.0 / 3, 1.0}));
    EXPECT_EQ(announced, (QList<std::int64_t>{tracks[0].id, tracks[1].id, tracks[2].id}));
    EXPECT_EQ(library_.sqlite3(
                  "SELECT title, artist_name, album_id, track_number, year, composer_name FROM tracks"),
              before);
    // DISTINCT gives the single line Jazz only if no row kept another genre.
    EXPECT_EQ(library_.sqlite3("SELECT DISTINCT genre_name FROM tracks"), "Jazz");
    EXPECT_EQ(library_.scalar("SELECT count(*) FROM genres WHERE name = 'Rock'"), "0")
        << "the emptied genre goes";
    for (int n = 0; n < 3; ++n) {
        const AudioTags tags = fileTags(tracks[n].filePath);
        EXPECT_EQ(tags.genre, "Jazz");
        EXPECT_EQ(tags.title, QString("Song %1").arg(n + 1));
        EXPECT_EQ(tags.trackNumber, n + 1);
        EXPECT_EQ(tags.composer, "Writer");
    }
}

// The files all start with number 9. The first and third have detected numbers, 7 and 8; the
// second has none and takes the typed 5, so the result is 7, 5, 8.
TEST_F(TrackTagSaverTest, DetectedNumbersGiveEachTrackItsOwnNumberAndTypedOnesReachTheRest) {
    QList<Track> tracks;
    for (int n = 1; n <= 3; ++n)
        tracks << add(QString("t%1").arg(n), numbered(kAlbumTags, QString("Song %1").arg(n), 9));
    const SaveOutcome outcome =
        save(tracks, {{TagField::trackNumber, " 5\t"}}, {}, {{tracks[0].id, 7}, {tracks[2].id, 8}});
    EXPECT_EQ(outcome.complete, true);
    const int expected[] = {7, 5, 8};
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(reread(tracks[n]).trackNumber, expected[n]);
        EXPECT_EQ(fileTags(tracks[n].filePath).trackNumber, expected[n]);
    }

    // The marker alone leaves the undetected tracks' numbers as they are, in both places.
    const SaveOutcome partial =
        save(tracks, {{TagField::trackNumber, "Auto (partial)"}}, {}, {{tracks[0].id, 1}});
    // The marker text is not a number, so the second track has nothing to take and keeps 5, while
    // the first goes from 7 to its detected 1.
    EXPECT_EQ(partial.complete, true);
    EXPECT_EQ(reread(tracks[1]).trackNumber, 5);
    EXPECT_EQ(fileTags(tracks[1].filePath).trackNumber, 5);
    EXPECT_EQ(fileTags(tracks[0].filePath).trackNumber, 1);
}

// As sync and download tools do: another song written beside the file and renamed over it.
bool replaceWith(const QString& path, const QString& other) {
    // The temporary lies in the same folder because a rename cannot cross file systems. The plain
    // rename call is used since it replaces an existing target, which QFile::rename refuses to do.
    const QString temporary = QFileInfo(path).absolutePath() + "/.tmp";
    return QFile::copy(other, temporary) &&
           ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
}

TEST_F(TrackTagSaverTest, AFileThatDoesNotTakeTheEditLeavesItsRowWithTheFilesValues) {
    // Supplies the content for the replacement case; its genre, Polka, shows later which song the
    // file holds.
    const Track other = add("other", numbered({{"GENRE", "Polka"}}, "Other song", 1));
    // One way to make a file refuse the edit: spoil runs after the row is stored and before the
    // save, and reason is the middle part of the expected message.
    struct Case {
        const char* name;
        std::function<bool(const QString& path)> spoil;
        QString reason;
        bool fileChanged; // the row then differs from the file by its stamp, so the next check reads it
    };
    const Case cases[] = {
        {"missing", [](const QString& path) { return QFile::remove(path); }, "The file does not exist",
         false},
        {"read-only",
         [](const QString& path) { return QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup); },
         "The file is read-only", false},
        {"replaced by another song", [&](const QString& path) { return replaceWith(path, other.filePath); },
         EditedFileGuard::changedMessage(), true},
    };
    // The cases share one folder and library, so the case name goes into the file names to keep
    // them apart. Their tracks gather in the same album, Blue.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<Track> tracks;
        for (int n = 1; n <= 3; ++n)
            tracks << add(QString("%1 %2").arg(c.name).arg(n),
                          numbered(kAlbumTags, QString("Song %1").arg(n), n));
        const QString storedStamp =
            library_.scalar("SELECT date_modified FROM tracks WHERE id = ?", {tracks[1].id});
        // The middle track is the one spoiled, so the third shows that a failure does not stop the
        // save.
        ASSERT_TRUE(c.spoil(tracks[1].filePath));
        const SaveOutcome outcome = save(tracks, {{TagField::genre, "Jazz"}}, {TagField::genre});
        EXPECT_EQ(outcome.complete, false);
        EXPECT_EQ(outcome.statuses, QStringList{"\"Song 2\" not written: " + c.reason +
                                                "; the library keeps the file's value."});
        // A file that was not written still counts as a step, so progress reaches 1.
        EXPECT_EQ(outcome.progress, (QList<double>{1.0 / 3, 2.0 / 3, 1.0}));
        for (const int n : {0, 2}) {
            EXPECT_EQ(reread(tracks[n]).genreName, "Jazz");
            EXPECT_EQ(fileTags(tracks[n].filePath).genre, "Jazz");
        }
        const Track kept = reread(tracks[1]);
        EXPECT_EQ(kept.genreName, "Rock");
        // The stored time must be the one from before the save. A newer one could match the
        // replaced file and hide the change from the next check.
        EXPECT_EQ(library_.scalar("SELECT date_modified FROM tracks WHERE id = ?", {kept.id}), storedStamp);
        if (QFile::exists(kept.filePath)) {
            const AudioTags tags = fileTags(kept.filePath);
            EXPECT_EQ(tags.genre, c.fileChanged ? "Polka" : "Rock") << "the file keeps its own genre";
            const auto stamp = FolderWalker::fileStamp(kept.filePath);
            ASSERT_TRUE(stamp);
            // For the read-only file, row and file still agree, so no difference is expected. The
            // replaced file must differ, which is how its Polka gets into the library later.
            EXPECT_EQ(LibraryFileCheck::differs(DatabaseTime::seconds(kept.dateModified), kept.fileSize,
                                                stamp->modified, stamp->size),
                      c.fileChanged);
        }
        EXPECT_EQ(library_.scalar("SELECT count(*) FROM albums WHERE title = 'Blue'"), "1")
            << "the album keeps the track that stayed";
        EXPECT_EQ(library_.scalar("SELECT count(*) FROM tracks WHERE date_modified = 0"), "0");
        EXPECT_TRUE(QDir(dir_.path()).entryList({"*.velmora-*"}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

// A file whose tag TagLib reads only in part: a save leaves it untouched rather than drop what was
// not read.
TEST_F(TrackTagSaverTest, AFileWhoseTagsWereNotReadWholeIsNotWritten) {
    VELMORA_REQUIRE_CORPUS();
    const QString path = dir_.filePath("bad.mp3");
    ASSERT_TRUE(QFile::copy(CorpusFiles::path("mutagen/bad-POPM-frame.mp3"), path));
    // A copy takes over the permissions of its source. Making it writable keeps the read-only
    // refusal from answering before the check of the tags.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    // The file holds no playable audio, so a scan no longer lists it; the row is one stored
    // before the file was cut short.
    AudioMetadata stored = TestLibrary::metadata("bad", "Emit and exude");
    stored.filePath = path;
    stored.trackNumber = 4;
    // Size and time are those of the file as it now is, so the save does not refuse it as changed
    // since it was stored.
    stored.fileSize = QFileInfo(path).size();
    stored.dateModified = QFileInfo(path).lastModified();
    const std::optional<Track> track = TrackDAO(library_.db()).getTrack(library_.addTrack(stored));
    ASSERT_TRUE(track);
    // Compares bytes, not tags, since tags that cannot be read in full could not show what was
    // lost.
    const QByteArray before = digest(path);
    const SaveOutcome outcome = save({*track}, {{TagField::genre, "Jazz"}}, {TagField::genre});
    EXPECT_EQ(outcome.complete, false);
    EXPECT_EQ(outcome.statuses.join('\n').toStdString(),
              ("\"Emit and exude\" not written: " + AudioFile::incompleteTagMessage() +
               "; the library keeps the file's value.").toStdString());
    EXPECT_EQ(digest(path), before);
    EXPECT_EQ(reread(*track).genreName, track->genreName);
}

// A disk too full for a copy of the file: nothing is written, and once there is room again the
// library still holds what the file holds.
TEST_F(TrackTagSaverTest, AFullDiskLeavesTheFileAndItsRowAsTheyWere) {
    const QString mount = dir_.filePath("small");
    ASSERT_TRUE(QDir().mkpath(mount));
    // The user is checked first, so without root no mount is even tried.
    if (::geteuid() != 0 ||
        QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=2m", "tmpfs", mount}) != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    // Runs on each way out of the test, a failed assertion included, and before the fixture
    // removes the folder that holds the mount.
    const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {mount}); });
    AudioFixtures::Spec spec = shortSpec(Format::Flac);
    // These are 176400 frames of noise, which FLAC can hardly compress, so the file is large
    // enough that a copy needs real room on the small disk.
    spec.frames = 44100 * 4;
    spec.signal = AudioFixtures::Signal::Noise;
    spec.tags = numbered(kAlbumTags, "Big", 1);
    const QString path = makeFile(spec, mount, "big");
    const std::int64_t id = library_.addTrack(*AudioMetadataReader::readMetadata(path));
    const Track track = *TrackDAO(library_.db()).getTrack(id);
    {
        // The block closes the filler before the save. The flush inside the loop matters: QFile
        // buffers writes, so a full disk may show up only when the buffer is written out.
        QFile filler(mount + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    const QByteArray before = digest(path);
    const SaveOutcome outcome = save({track}, {{TagField::genre, "Jazz"}}, {TagField::genre});
    EXPECT_EQ(outcome.complete, false);
    // Asserted, because the next lines read the first message. Its middle part is left open and
    // just the fixed start and end are compared.
    ASSERT_EQ(outcome.statuses.size(), 1);
    EXPECT_TRUE(outcome.statuses[0].startsWith("\"Big\" not written: ")) << outcome.statuses[0].toStdString();
    EXPECT_TRUE(outcome.statuses[0].endsWith("; the library keeps the file's value."));
    EXPECT_EQ(digest(path), before);
    ASSERT_TRUE(QFile::remove(mount + "/filler"));
    EXPECT_EQ(reread(track).genreName, "Rock");
    EXPECT_EQ(fileTags(path).genre, "Rock");
    // The list includes hidden files, so an unfinished copy would show up beside big.flac.
    EXPECT_EQ(QDir(mount).entryList(QDir::Files | QDir::Hidden), QStringList{"big.flac"});
}

TEST_F(TrackTagSaverTest, ClearedFieldsAreClearedInTheLibraryAndTheFile) {
    const Track track = add("one", numbered(kAlbumTags, "Song", 3));
    // Sends the unchanged fields along with the cleared ones: Band, Blue and Rock must survive.
    // The year is two blanks, which must count as cleared just like an empty text.
    QHash<TagField, QString> texts = {
        {TagField::title, "Song"}, {TagField::artist, "Band"},   {TagField::albumArtist, ""},
        {TagField::album, "Blue"}, {TagField::trackNumber, "3"}, {TagField::discNumber, ""},
        {TagField::year, "  "},    {TagField::genre, "Rock"},    {TagField::composer, ""}};
    EXPECT_EQ(save({track}, texts).complete, true);
    const Track after = reread(track);
    EXPECT_FALSE(after.composerName);
    EXPECT_FALSE(after.composerId);
    EXPECT_FALSE(after.year);
    EXPECT_FALSE(after.discNumber);
    EXPECT_EQ(after.albumTitle, "Blue");
    // No track refers to the composer any more, so its row has to go as well.
    EXPECT_EQ(library_.scalar("SELECT count(*) FROM composers"), "0");
    const AudioTags tags = fileTags(track.filePath);
    EXPECT_FALSE(tags.composer);
    EXPECT_FALSE(tags.releaseDate);
    EXPECT_FALSE(tags.discNumber);
    EXPECT_EQ(tags.genre, "Rock");

    // An emptied title becomes what a rescan reads for a file without one: its name.
    texts[TagField::title] = "";
    // Starts from the reread row, since the first save changed both row and file and the older
    // track no longer describes them. The file is one.flac, hence the title "one".
    EXPECT_EQ(save({after}, texts).complete, true);
    EXPECT_EQ(reread(track).title, "one");
    EXPECT_FALSE(fileTags(track.filePath).title);
}

TEST_F(TrackTagSaverTest, MovingTheLastTrackOfAnAlbumDeletesTheAlbum) {
    const Track moved = add("a", numbered({{"ARTIST", "Solo"}, {"ALBUM", "Lonely"}}, "A", 1));
    add("b", numbered({{"ARTIST", "Band"}, {"ALBUM", "Crowded"}}, "B", 1));
    // The title is passed but not marked as edited. Artist and album change together, so the track
    // must join the existing album of Band.
    EXPECT_EQ(save({moved},
                   {{TagField::title, "A"}, {TagField::artist, "Band"}, {TagField::album, "Crowded"}},
                   {TagField::artist, TagField::album})
                  .complete,
              true);
    // An album or artist left without tracks would appear here as a second line, so this also
    // proves that Lonely and Solo are gone.
    EXPECT_EQ(library_.sqlite3("SELECT title FROM albums"), "Crowded");
    EXPECT_EQ(library_.sqlite3("SELECT name FROM artists"), "Band");
    EXPECT_EQ(reread(moved).albumId, library_.scalar("SELECT id FROM albums").toLongLong());
}

// The sheet of one track sends only the fields that changed: an album alone is found under the
// track's own artist, not made anew without one.
TEST_F(TrackTagSaverTest, ANewAlbumAloneJoinsTheAlbumOfTheTracksArtist) {
    add("a", numbered({{"ARTIST", "Art"}, {"ALBUM", "Other"}}, "A", 1));
    const Track moved = add("b", numbered({{"ARTIST", "Art"}, {"ALBUM", "Lonely"}}, "B", 1));
    EXPECT_EQ(save({moved}, {{TagField::album, "Other"}}, {TagField::album}).complete, true);
    // An album made without an artist would read "Other:-", and a second album would add a line.
    EXPECT_EQ(library_.sqlite3("SELECT title || ':' || ifnull(artist_name, '-') FROM albums"), "Other:Art");
    EXPECT_EQ(library_.sqlite3("SELECT DISTINCT album_id FROM tracks"),
              library_.sqlite3("SELECT id FROM albums"));
}

TEST_F(TrackTagSaverTest, AnArtistEditOnOneTrackOfACompilationLeavesTheAlbumItsArtist) {
    // The two tracks differ in artist but share the album artist, which is what holds them in one
    // album.
    QMap<QString, QString> compilation = {{"ALBUMARTIST", "Various Artists"}, {"ALBUM", "Hits"}};
    compilation.insert("ARTIST", "One");
    const Track first = add("a", numbered(compilation, "A", 1));
    compilation.insert("ARTIST", "Two");
    add("b", numbered(compilation, "B", 2));
    EXPECT_EQ(save({first}, {{TagField::artist, "Someone Else"}}, {TagField::artist}).complete, true);
    EXPECT_EQ(library_.sqlite3("SELECT title || ':' || artist_name FROM albums"), "Hits:Various Artists");
    // Compares with the id from before the save: the track must stay in its album, not move to a
    // new one of the same title.
    EXPECT_EQ(reread(first).albumId, first.albumId);
    EXPECT_EQ(fileTags(first.filePath).artist, "Someone Else");
    EXPECT_EQ(fileTags(first.filePath).albumArtist, "Various Artists");
}

TEST_F(TrackTagSaverTest, AnOutsideFileChangesOnlyItsFile) {
    // Gives the library some content, so that a stray change to other rows would show in the dump.
    add("library", numbered(kAlbumTags, "In the library", 1));
    AudioFixtures::Spec spec = shortSpec(Format::Mp3);
    spec.tags = {{"TITLE", "Outside"}};
    Track outside;
    // The track is built by hand and never added to the library, so no row stands behind the id
    // -1.
    outside.id = -1;
    outside.title = "Outside";
    outside.filePath = makeFile(spec, dir_.path(), "outside");
    const QString before = library_.libraryDump();
    bool announced = false;
    QObject owner;
    NotificationCenter::defaultCenter().addObserver(&owner, Notifications::trackMetadataChanged,
                                                    [&](const Notification&) { announced = true; });
    const SaveOutcome outcome = save({outside}, {{TagField::title, "Renamed"}, {TagField::genre, "Jazz"}});
    EXPECT_EQ(outcome.complete, true);
    EXPECT_EQ(library_.libraryDump(), before);
    EXPECT_FALSE(announced);
    EXPECT_EQ(fileTags(outside.filePath).title, "Renamed");

    // Its failure text says nothing of a database.
    QFile::remove(outside.filePath);
    // The message differs from the one for library tracks, which ends by saying that the library
    // keeps the file's value.
    EXPECT_EQ(save({outside}, {{TagField::title, "Again"}}).statuses,
              QStringList{"File write failed for \"Outside\": The file does not exist."});
}

TEST_F(TrackTagSaverTest, ACueSubTrackChangesOnlyTheLibrary) {
    const Track whole = add("album", numbered(kAlbumTags, "Whole", 1));
    AudioMetadata sub = *AudioMetadataReader::readMetadata(whole.filePath);
    // The suffix makes this the path of a part within the album file, not of a file on disk. The
    // other values are those of the whole, apart from the title.
    sub.filePath = whole.filePath + "#track02";
    sub.title = "Second";
    const Track track = *TrackDAO(library_.db()).getTrack(library_.addTrack(sub));
    const QByteArray before = digest(whole.filePath);
    const SaveOutcome outcome = save({track}, {{TagField::genre, "Jazz"}}, {TagField::genre});
    // Incomplete although the row was updated, because the edit did not reach a file.
    EXPECT_EQ(outcome.complete, false);
    EXPECT_EQ(
        outcome.statuses,
        QStringList{"\"Second\" not written (part of a CUE sheet). Database was updated successfully."});
    EXPECT_EQ(reread(track).genreName, "Jazz");
    EXPECT_EQ(digest(whole.filePath), before);
}

TEST_F(TrackTagSaverTest, AFailedLibraryUpdateWritesNoFileAndSaysSo) {
    const Track track = add("one", numbered(kAlbumTags, "Song", 1));
    const QByteArray before = digest(track.filePath);
    // With the database closed the update must fail. The unchanged digest then shows that the
    // library is updated first and files are written only after that succeeds.
    ASSERT_EQ(library_.db().closeDatabase(), 0);
    const SaveOutcome outcome = save({track}, {{TagField::genre, "Jazz"}}, {TagField::genre});
    EXPECT_EQ(outcome.complete, false);
    ASSERT_EQ(outcome.statuses.size(), 1);
    EXPECT_TRUE(outcome.statuses[0].startsWith("The library could not be updated"))
        << outcome.statuses[0].toStdString();
    EXPECT_TRUE(outcome.statuses[0].endsWith("so no file was written."));
    EXPECT_EQ(digest(track.filePath), before);
}

// A sign is accepted, so "+7" gives 7 and "-2" gives -2. Spaces and tabs around the number are
// dropped, but a no-break space is not. Anything else beside the digits gives no value, as does
// 99999999999999999999, which exceeds the 64-bit maximum of 9223372036854775807.
TEST(TrackTagSaverNumberTest, ReadsWholeNumbersWithBlanksAround) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"5", 5},    {" 5", 5},  {"5\t", 5},  {"+7", 7},       {"-2", -2},
        {"", {}},    {"5a", {}}, {"5 6", {}}, {"\u00a05", {}}, {"99999999999999999999", {}},
        {"Auto", {}}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(TrackTagSaver::number(QString::fromUtf8(text)), value) << text;
}

} // namespace
