/*
 * Imports playlist files written byte by byte into a test library and exports tracks back,
 * checking the user's message, the stored tracks, the order of notifications and the bytes
 * written. An import goes from the caller through the playlist queue and the database queue, and
 * its message comes back on the main thread, so the tests let the event loop run while they wait.
 * Some tests block the database queue on a semaphore to show what may not happen while it is held.
 */
#include "database/PlaylistDAO.h"
#include "database/TrackDAO.h"
#include "playlists/PlaylistFileReader.h"
#include "playlists/PlaylistManager.h"
#include "playlists/UndoRedoManager.h"
#include "shared/FilePathCodec.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"

#include "PlaylistEvents.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include <optional>
#include <sys/stat.h>

namespace {

class PlaylistImportExportTest : public ::testing::Test {
protected:
    // Playlists are written to lists, so relative entries start there and "../Music" reaches the
    // other folder.
    void SetUp() override {
        root = lib.dirPath();
        ASSERT_TRUE(QDir(root).mkpath("lists/sub dir"));
        ASSERT_TRUE(QDir(root).mkpath("Music"));
        add(root + "/Music/a.flac", "A");
        add(root + "/Music/b.flac", "B");
        add(root + "/lists/sub dir/c=d.flac", "C");
        add(root + QString::fromUtf8("/Music/\u00dcmlaut.flac"), "U");
        // This title and the next differ only in the slash, so a test can tell whether a backslash
        // was taken as part of the name or as a folder separator.
        add(root + "/lists/x\\y.flac", "Literal");
        add(root + "/lists/x/y.flac", "Converted");
        // Names whose bytes are not UTF-8, as an old archive holds them.
        add(FilePathCodec::decode(root.toUtf8() + "/Music/caf\xE9.flac"), "Raw");
        add(FilePathCodec::decode(root.toUtf8() + "/lists/\xC0 \xFF.flac"), "Raw2");
    }
    // The path is set after the helper has filled in the rest, so the title alone identifies a
    // track in the tests.
    void add(const QString& path, const QString& title) {
        AudioMetadata m = TestLibrary::metadata(title, title);
        m.filePath = path;
        ASSERT_GT(lib.addTrack(m), 0);
    }
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = root + "/lists/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // The message, logged between the notifications; waits until the tracks have been added.
    QString import(const QString& path) {
        std::optional<QString> message;
        // The word goes into the same log as the notifications, which lets tests check that the
        // message comes after them.
        manager.importPlaylist(path, [&](const QString& m) {
            events.log << "message";
            message = m;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return message.has_value(); }, 10000));
        // The order matters: the message first, then work still on the playlist queue, then the
        // main-queue blocks that it posted. Without this a late notification could land in the
        // next case's log.
        manager.playlistQueue().sync([] {});
        PlaylistEvents::settle();
        return message.value_or("(none)");
    }
    // A missing playlist gives "(no playlist)", so it cannot be mistaken for one that is stored
    // but empty.
    QStringList titles(const QString& playlistName) {
        for (const Playlist& p : PlaylistDAO(lib.db()).getAllPlaylists()) {
            if (p.name == playlistName) {
                QStringList result;
                for (const Track& t : PlaylistDAO(lib.db()).getPlaylistTracks(p.id)) {
                    result << t.title;
                }
                return result;
            }
        }
        return {"(no playlist)"};
    }
    // Puts the library folder in place of each @. It works on bytes, so text that is not UTF-8
    // passes through unchanged.
    QByteArray r(const char* text) { return QByteArray(text).replace("@", root.toUtf8()); }

    // The manager is declared after the library and the undo manager it is built on, so it is
    // destroyed before them.
    TestLibrary lib;
    UndoRedoManager undo;
    PlaylistManager manager{lib.db(), undo};
    PlaylistEvents events;
    QString root;
};

TEST_F(PlaylistImportExportTest, ImportReadsRealWorldPlaylists) {
    // The encoded address holds the umlaut as percent signs and digits, which the import has to
    // turn back into the path.
    const QByteArray fileUrl =
        QUrl::fromLocalFile(root + QString::fromUtf8("/Music/\u00dcmlaut.flac")).toEncoded();
    struct Case {
        QString file;
        QByteArray bytes;
        QString message;
        QStringList tracks;
    };
    // In Plain the repeated path counts neither as a second track nor as unmatched. In Radio the
    // lower-case file4 adds no track, though its path is in the library. The byte DC is not UTF-8:
    // an .m3u falls back to Latin-1 and finds U, while an .m3u8 must be UTF-8 and is refused
    // whole. RawBytes shows that names with such bytes are also found as they stand. In Both the
    // literal backslash name wins over the converted one. Lines is split at U+2028, U+0085 and the
    // vertical tab.
    const Case cases[] = {
        {"Extended.m3u",
         r("#EXTM3U\n#EXTINF:10,X - A\n@/Music/a.flac\n  #EXTINF:1,comment\n../Music/b.flac\n"),
         "Imported \"Extended\" with 2 tracks.",
         {"A", "B"}},
        {"Plain.m3u",
         r("missing.flac\n@/Music/a.flac\n\n  @/Music/a.flac\t\n"),
         "Imported \"Plain\" with 1 track. 1 line matched nothing.",
         {"A"}},
        {"Bom.m3u8",
         "\xEF\xBB\xBF" + r("@/Music/a.flac\r\n@/Music/b.flac\r\n"),
         "Imported \"Bom\" with 2 tracks.",
         {"A", "B"}},
        {"Radio.pls",
         r("[playlist]\nFile1=@/Music/b.flac\nTitle1=B\nFile3= sub dir/c=d.flac \nfile4=@/Music/a.flac\n"
           "File5=\nNumberOfEntries=9\nVersion=2\n"),
         "Imported \"Radio\" with 2 tracks. 1 line matched nothing.",
         {"B", "C"}},
        {"Shout.PLS", r("[playlist]\nFile1=@/Music/a.flac\n"), "Imported \"Shout\" with 1 track.", {"A"}},
        {"Latin.m3u", r("@/Music/\xDCmlaut.flac\n"), "Imported \"Latin\" with 1 track.", {"U"}},
        {"RawBytes.m3u",
         r("@/Music/caf\xE9.flac\n\xC0 \xFF.flac\n@/Music/\xDCmlaut.flac\n"),
         "Imported \"RawBytes\" with 3 tracks.",
         {"Raw", "Raw2", "U"}},
        {"Strict.m3u8",
         r("@/Music/\xDCmlaut.flac\n"),
         "Could not read the playlist file.",
         {"(no playlist)"}},
        {"Windows.m3u",
         "..\\Music\\a.flac\r\n.\\sub dir\\c=d.flac\r\n",
         "Imported \"Windows\" with 2 tracks.",
         {"A", "C"}},
        {"Urls.m3u",
         fileUrl + "\n" + r("file://@/Music/b.flac\n"),
         "Imported \"Urls\" with 2 tracks.",
         {"U", "B"}},
        {"Both.m3u", "x\\y.flac\nx/./y.flac\n", "Imported \"Both\" with 2 tracks.", {"Literal", "Converted"}},
        {"Lines.m3u8",
         r("@/Music/a.flac\u2028@/Music/b.flac\xC2\x85@/lists/x/y.flac\x0b"),
         "Imported \"Lines\" with 3 tracks.",
         {"A", "B", "Converted"}},
        {"Nothing.m3u",
         "/nowhere/a.flac\n#EXTM3U\n",
         "No matching tracks found in library.",
         {"(no playlist)"}},
    };
    // The cases share one library, so each file needs its own name: the playlist takes it, and a
    // name in use is refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        events.log.clear();
        EXPECT_EQ(import(write(c.file, c.bytes)), c.message);
        EXPECT_EQ(titles(QFileInfo(c.file).completeBaseName()), c.tracks);
        if (c.message.startsWith("Imported")) {
            // The message comes once the playlist and its tracks are stored and announced.
            ASSERT_EQ(events.log.size(), 3) << events.log.join(" | ").toStdString();
            EXPECT_TRUE(events.log[0].startsWith("playlistsChanged created"));
            EXPECT_TRUE(events.log[1].startsWith("playlistContentChanged tracks_added"));
            EXPECT_EQ(events.log[2], "message");
        } else {
            // A refused import announces no playlist, not even one created and removed again.
            EXPECT_EQ(events.log, QStringList("message"));
        }
    }
}

TEST_F(PlaylistImportExportTest, ImportRefusalsAreMessages) {
    std::optional<QString> created;
    // The result is ignored; the flag only tells that the creation is over.
    manager.createPlaylist("taken", false, std::nullopt, [&](auto&&) { created = ""; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return created.has_value(); }, 5000));
    // "Taken" is refused because of "taken", so names are compared without regard to case.
    EXPECT_EQ(import(write("Taken.m3u", r("@/Music/a.flac\n"))), "A playlist with this name already exists");
    EXPECT_EQ(import(root + "/lists/gone.m3u"), "Could not read the playlist file.");
    QFile huge(root + "/lists/Huge.m3u");
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte over the limit, made by resizing, so no large content has to be written.
    ASSERT_TRUE(huge.resize(PlaylistFileReader::maxFileSize + 1));
    huge.close();
    EXPECT_EQ(import(huge.fileName()), PlaylistFileReader::tooLargeMessage);
    // None of the three refusals left a playlist behind.
    EXPECT_EQ(lib.scalar("SELECT group_concat(name) FROM playlists"), "taken");
}

TEST_F(PlaylistImportExportTest, APipeOrFolderChosenAsAPlaylistIsRefusedAndTheQueueGoesOn) {
    const QString pipe = root + "/lists/Pipe.m3u";
    // Opening a pipe for reading normally blocks until someone writes to it, and nobody does here,
    // so the import has to look at the kind of file first.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QDir(root).mkpath("lists/Folder.m3u"));
    EXPECT_EQ(import(pipe), "\"Pipe.m3u\" is not a regular file.");
    EXPECT_EQ(import(root + "/lists/Folder.m3u"), "\"Folder.m3u\" is not a regular file.");
    // A normal import afterwards shows that the two refusals did not block the queue.
    EXPECT_EQ(import(write("After.m3u", r("@/Music/a.flac\n"))), "Imported \"After\" with 1 track.");
}

// The matching takes the database queue for one chunk of distinct paths at a time, never for the
// whole file, so the window's own reads get in between.
TEST_F(PlaylistImportExportTest, MatchingAsksTheLibraryInChunksOfDistinctPaths) {
    // 2,000 lines: the same known path 1,000 times, and 1,000 different ones that are not in the
    // library.
    QByteArray many;
    for (int i = 0; i < 1000; ++i) {
        many += r("@/Music/a.flac\n") + "missing" + QByteArray::number(i) + ".flac\n";
    }
    // The trace may be called on another thread than the test's, so the list is guarded.
    QMutex mutex;
    QStringList lookUps;
    lib.db().setStatementTrace([&](const QString& sql) {
        // Keeps only the path look-ups; other statements of the import pass by.
        if (sql.contains("file_path IN")) {
            QMutexLocker locker(&mutex);
            lookUps << sql;
        }
    });
    EXPECT_EQ(import(write("Many.m3u8", many)),
              "Imported \"Many\" with 1 track. 1000 lines matched nothing.");
    // The trace refers to local variables, so it is removed before they are read and go out of
    // scope.
    lib.db().setStatementTrace({});
    // 1,001 distinct paths (relative ones have no second reading) in blocks of at most 256.
    ASSERT_EQ(lookUps.size(), 4);
    // 1,001 paths make three full blocks of 256 and one of 233; each path is one placeholder.
    for (const QString& sql : lookUps) {
        EXPECT_LE(sql.count('?'), 256);
    }
}

// The file is opened by its own bytes: a name that is not UTF-8 names it still.
TEST_F(PlaylistImportExportTest, APlaylistFileWhoseNameIsNotUtf8IsRead) {
    const QString path = FilePathCodec::decode(QFile::encodeName(root) + "/lists/Mix \xE9.m3u");
    // The stream is a temporary that closes at the end of the statement, so the content is on disk
    // before the import starts.
    std::ofstream(FilePathCodec::encode(path).toStdString()) << r("@/Music/a.flac\n").toStdString();
    EXPECT_EQ(import(path), "Imported \"" + QFileInfo(path).completeBaseName() + "\" with 1 track.");
    EXPECT_EQ(titles(QFileInfo(path).completeBaseName()), QStringList{"A"});
}

TEST_F(PlaylistImportExportTest, ImportDoesNotWaitForTheDatabaseOnTheCallersThread) {
    QSemaphore release;
    // Holds the database queue until the semaphore is released. If importPlaylist waited for the
    // database, the release below would never be reached.
    lib.db().dbQueue().async([&] { release.acquire(); });
    std::optional<QString> message;
    manager.importPlaylist(write("Busy.m3u", r("@/Music/a.flac\n")), [&](const QString& m) { message = m; });
    QTest::qWait(50);
    EXPECT_FALSE(message.has_value()) << "the database is still held";
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return message.has_value(); }, 10000));
    EXPECT_EQ(*message, "Imported \"Busy\" with 1 track.");
}

TEST_F(PlaylistImportExportTest, TheMessageComesOnlyOnceThePlaylistIsStoredWhole) {
    const QString path = write("Whole.m3u8", r("@/Music/a.flac\n@/Music/b.flac\n"));
    QSemaphore release;
    lib.db().dbQueue().async([&] { release.acquire(); });
    std::optional<QString> message;
    QString storedWhenTold;
    manager.importPlaylist(path, [&](const QString& m) {
        // Read inside the callback, so it shows what was stored at the moment of the message. It
        // pairs the playlist's own count with the number of its track rows; "2/2" means both were
        // complete.
        storedWhenTold = lib.scalar("SELECT group_concat(p.track_count || '/' || (SELECT COUNT(*) FROM "
                                    "playlist_tracks t WHERE t.playlist_id = p.id)) FROM playlists p");
        message = m;
    });
    // While the database is held nothing is stored, so no message may come.
    QTest::qWait(100);
    EXPECT_FALSE(message.has_value());
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return message.has_value(); }, 10000));
    EXPECT_EQ(storedWhenTold, "2/2");
}

// A track for export only: it is never stored, and fields not set here keep their defaults.
Track track(const char* title, const char* path, double duration, std::optional<QString> artist,
            std::optional<QString> albumArtist) {
    Track t;
    t.title = QString::fromUtf8(title);
    t.filePath = QString::fromUtf8(path);
    t.duration = duration;
    t.artistName = artist;
    t.albumArtistName = albumArtist;
    return t;
}

TEST_F(PlaylistImportExportTest, ExportWritesExtendedM3uBytes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QList<Track> tracks;
        QByteArray bytes;
    };
    // Seconds are cut towards zero, so 59.9 gives 59 and -3.7 gives -3; NaN, infinity and 1e300
    // fit no whole number and give -1. The album artist goes before the artist, so "Band" is
    // written and not "Solo". "Unknown Artist" stands in only where both are missing: an artist
    // that is present but empty stays empty.
    const Case cases[] = {
        {{}, "#EXTM3U\n"},
        {{track("Song", "/m/a.flac", 59.9, QString("Solo"), QString("Band")),
          track("Caf\u00e9", "/m/\u00fc b.mp3", 3600.0, QString("Artist"), std::nullopt),
          track("None", "/m/n.ogg", -3.7, std::nullopt, std::nullopt),
          track("Empty", "/m/e.ogg", nan, QString(""), std::nullopt),
          track("Inf", "/m/i.ogg", inf, std::nullopt, QString("AA")),
          track("Huge", "/m/h.ogg", 1e300, std::nullopt, std::nullopt)},
         "#EXTM3U\n#EXTINF:59,Band - Song\n/m/a.flac\n#EXTINF:3600,Artist - Caf\xC3\xA9\n/m/\xC3\xBC b.mp3\n"
         "#EXTINF:-3,Unknown Artist - None\n/m/n.ogg\n#EXTINF:-1, - Empty\n/m/e.ogg\n"
         "#EXTINF:-1,AA - Inf\n/m/i.ogg\n#EXTINF:-1,Unknown Artist - Huge\n/m/h.ogg\n"},
    };
    for (const Case& c : cases) {
        // Both cases write to one path, so the second export also has to replace the first file's
        // content.
        const QString path = root + "/out.m3u8";
        ASSERT_TRUE(manager.exportPlaylist(path, c.tracks));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Compared as bytes, which also fixes the line ends and the absence of a byte order mark.
        EXPECT_EQ(file.readAll(), c.bytes);
    }
}

TEST_F(PlaylistImportExportTest, ExportedPlaylistImportsAsTheSameTracks) {
    TrackDAO dao(lib.db());
    QList<Track> order;
    // An order unlike that of the library, with A twice, so that both the order and the handling
    // of repeats show.
    for (const char* title : {"C", "A", "U", "B", "A"}) {
        for (const Track& t : dao.getAllTracks()) {
            if (t.title == title) {
                order << t;
            }
        }
    }
    ASSERT_TRUE(manager.exportPlaylist(root + "/lists/Round.m3u8", order));
    // "A" twice is one entry: the message counts what the playlist holds.
    EXPECT_EQ(import(root + "/lists/Round.m3u8"), "Imported \"Round\" with 4 tracks.");
    // The repeated A keeps its first place.
    EXPECT_EQ(titles("Round"), QStringList({"C", "A", "U", "B"}));
}

TEST_F(PlaylistImportExportTest, AFailedExportSaysWhy) {
    // Two ways to fail: the parent folder does not exist, and the target is itself a folder.
    for (const QString& path : {root + "/no such folder/out.m3u", root + "/lists"}) {
        SCOPED_TRACE(path.toStdString());
        const Status written = manager.exportPlaylist(path, {});
        EXPECT_FALSE(written);
        EXPECT_FALSE(written.errorMessage().isEmpty());
    }
    // The failed export must leave the folder standing at its target.
    EXPECT_TRUE(QFileInfo(root + "/lists").isDir());
}

} // namespace
