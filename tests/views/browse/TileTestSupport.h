#pragma once

#include "metadata/ArtworkManager.h"
#include "shared/DispatchQueue.h"
#include "support/PlayerManagerFixture.h"

#include <QImage>
#include <QStringList>

// An artwork manager that answers from a table (name -> found or not) on the main queue, after the
// call returned, as the real one does, and counts what it was asked.
class TableArtworkManager : public ArtworkManager {
public:
    using ArtworkManager::ArtworkManager;
    QStringList found; // album titles or artist names with a picture
    QStringList asked; // every request, in order

    void loadAlbumArtwork(const QString& title, const std::optional<QString>&,
                          Completion completion) override {
        answer(title, std::move(completion));
    }
    void loadArtistArtwork(const QString& name, Completion completion) override {
        answer(name, std::move(completion));
    }

private:
    void answer(const QString& name, Completion completion) {
        asked << name;
        const bool hit = found.contains(name);
        DispatchQueue::main().async([hit, completion] {
            if (hit) {
                QImage image(300, 300, QImage::Format_RGB32);
                image.fill(QColor(40, 120, 200));
                completion(image);
            } else {
                completion(ArtworkError{ArtworkError::Kind::NoResults, {}});
            }
        });
    }
};

// The real queue and player over a library file, with tracks of a real FLAC file.
class TileFixture : public player_fixture::PlayerManagerFixture {
protected:
    TableArtworkManager artwork{library.db()};

    AppServices services() {
        AppServices s;
        s.database = &library.db();
        s.preferences = &preferences;
        s.queue = &queue;
        s.player = &player();
        s.artwork = &artwork;
        return s;
    }

    // A track of `album` by `artist` at disc/track.
    Track addAlbumTrack(const QString& title, const QString& album, const QString& artist, int disc,
                        int number, std::optional<int> year = std::nullopt) {
        AudioMetadata m = TestLibrary::metadata(title, title);
        m.filePath = dir.filePath(title + ".flac");
        QFile::copy(sourceFile, m.filePath);
        m.duration = player_fixture::kFileSeconds;
        m.sampleRate = player_fixture::kRate;
        m.album = album;
        m.artist = artist;
        m.discNumber = disc;
        m.trackNumber = number;
        if (year) {
            m.year = *year;
        }
        const std::int64_t id = library.addTrack(m);
        return TrackDAO(library.db()).getTrack(id).value();
    }

    static QStringList titles(const QList<Track>& tracks) {
        QStringList out;
        for (const Track& t : tracks) {
            out << t.title;
        }
        return out;
    }
};
