/*
 * Fills a test library with tracks described by a TrackSpec and returns them as the rows a page
 * would read. add() writes through the library and reads the row back by id, after which album()
 * and artist() look up by exact name what that insert led to. services() points at the fixture's
 * own database, preferences, queue and player, so a page built from it and the test act on the
 * same objects. DatabaseHold blocks the database queue, which keeps a page's background read
 * waiting for as long as a test needs.
 */
#pragma once

#include "app/AppServices.h"
#include "database/AlbumDAO.h"
#include "database/ArtistDAO.h"
#include "support/PlayerManagerFixture.h"
#include "support/Polling.h"

#include <QThread>

#include <atomic>

// Album and artist pages over a real library, queue and player (offline output).
class BrowsePageFixture : public player_fixture::PlayerManagerFixture {
protected:
    struct TrackSpec {
        QString title;
        QString album;
        QString artist = QStringLiteral("Nina");
        std::optional<std::int64_t> disc = std::nullopt;
        std::optional<std::int64_t> number = std::nullopt;
        std::optional<std::int64_t> year = std::nullopt;
        std::int64_t playCount = 0;
        double seconds = 180;
        bool playable = false; // a real audio file; otherwise a path that is never opened
    };

    AppServices services() {
        AppServices s;
        s.database = &library.db();
        s.preferences = &preferences;
        s.queue = &queue;
        s.player = &player();
        return s;
    }

    Track add(const TrackSpec& spec) {
        AudioMetadata m = TestLibrary::metadata(spec.album + "-" + spec.title, spec.title);
        // The copy is named from album and title, and QFile::copy does not overwrite, so two
        // playable specs with the same pair would share one file and path.
        if (spec.playable) {
            m.filePath = dir.filePath(spec.album + "-" + spec.title + ".flac");
            QFile::copy(sourceFile, m.filePath);
        }
        m.album = spec.album;
        m.artist = spec.artist;
        m.discNumber = spec.disc;
        m.trackNumber = spec.number;
        m.year = spec.year;
        m.duration = spec.seconds;
        const std::int64_t id = library.addTrack(m);
        EXPECT_GT(id, 0) << spec.title.toStdString();
        // The play count is written by SQL after the insert and before the read below, so the
        // returned Track already carries it.
        if (spec.playCount > 0) {
            library.db().execute("UPDATE tracks SET play_count = ? WHERE id = ?", {spec.playCount, id});
        }
        return TrackDAO(library.db()).getTrack(id).value();
    }

    Album album(const QString& title) {
        for (const Album& a : AlbumDAO(library.db()).getAllAlbums()) {
            if (a.title == title) {
                return a;
            }
        }
        // The failure is not fatal: the test goes on with a default Album.
        ADD_FAILURE() << "no album " << title.toStdString();
        return {};
    }

    Artist artist(const QString& name) {
        for (const Artist& a : ArtistDAO(library.db()).getAllArtists()) {
            if (a.name == name) {
                return a;
            }
        }
        ADD_FAILURE() << "no artist " << name.toStdString();
        return {};
    }

    static QList<std::int64_t> idsOf(const QList<Track>& tracks) {
        QList<std::int64_t> ids;
        for (const Track& track : tracks) {
            ids << track.id;
        }
        return ids;
    }

    // Holds the database queue until released, as a long statement of another view would.
    struct DatabaseHold {
        DatabaseManager& db;
        std::atomic<bool> released{false};
        explicit DatabaseHold(DatabaseManager& database) : db(database) {
            db.dbQueue().async([this] {
                while (!released) {
                    QThread::msleep(1);
                }
            });
        }
        // The hold's task has ended before the hold goes.
        ~DatabaseHold() {
            // The release has to come first: a sync queued behind a task that still waits for the
            // flag would block for ever. The task reads members through this, so the sync must end
            // before they are destroyed.
            release();
            db.dbQueue().sync([] {});
        }
        void release() { released = true; }
    };
};
