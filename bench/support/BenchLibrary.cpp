/*
 * Fills a database with made-up tracks and runs the benchmarks that read it. Tracks come from
 * seeded generators, so the same seed and count give the same library on every run. The bulk
 * import sends its work to the database queue in steps: triggers dropped, rows inserted, index
 * rebuilt, triggers restored. Folders registered along the way are removed after the last
 * benchmark, while the application object still exists.
 */
#include "support/BenchLibrary.h"

#include "database/DatabaseManager.h"
#include "database/DatabaseSchema.h"
#include "database/EntityCacheProvider.h"
#include "database/TrackDAO.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QMutex>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

const char* const kWords[] = {"love",   "night",    "blue",   "river",  "fire",   "dream",   "heart",
                              "road",   "light",    "rain",   "summer", "shadow", "city",    "dance",
                              "stone",  "golden",   "moon",   "sun",    "ocean",  "wild",    "silent",
                              "broken", "electric", "paper",  "glass",  "winter", "morning", "echo",
                              "velvet", "thunder",  "island", "garden"};
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

// Words may repeat within a phrase. Each draw advances the caller's generator, so the order of
// calls decides the text.
QString phrase(std::mt19937& rng, int words) {
    std::uniform_int_distribution<int> pick(0, kWordCount - 1);
    QStringList parts;
    for (int i = 0; i < words; ++i) {
        QString w = QString::fromLatin1(kWords[pick(rng)]);
        w[0] = w[0].toUpper();
        parts << w;
    }
    return parts.join(QLatin1Char(' '));
}

// One mutex guards all four maps, so imports on different threads can share an instance.
class MapCache : public EntityCacheProvider {
public:
    std::optional<std::int64_t> cachedArtistId(const QString& n) override { return find(artists_, n); }
    void cacheArtistId(const QString& n, std::int64_t id) override { store(artists_, n, id); }
    std::optional<std::int64_t> cachedGenreId(const QString& n) override { return find(genres_, n); }
    void cacheGenreId(const QString& n, std::int64_t id) override { store(genres_, n, id); }
    std::optional<std::int64_t> cachedComposerId(const QString& n) override { return find(composers_, n); }
    void cacheComposerId(const QString& n, std::int64_t id) override { store(composers_, n, id); }
    std::optional<std::int64_t> cachedAlbumId(const QString& k) override { return find(albums_, k); }
    void cacheAlbumId(const QString& k, std::int64_t id) override { store(albums_, k, id); }

private:
    using Map = QHash<QString, std::int64_t>;
    // Returns a copy of the id, so nothing points into the map once the lock is released and a
    // later insert may rehash it.
    std::optional<std::int64_t> find(const Map& map, const QString& key) {
        QMutexLocker lock(&mutex_);
        const auto it = map.constFind(key);
        return it == map.cend() ? std::nullopt : std::optional(*it);
    }
    void store(Map& map, const QString& key, std::int64_t id) {
        QMutexLocker lock(&mutex_);
        map.insert(key, id);
    }
    QMutex mutex_;
    Map artists_, genres_, composers_, albums_;
};

} // namespace

namespace BenchLibrary {

QList<AudioMetadata> generateTracks(int count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> artistPick(0, 1999);
    QList<AudioMetadata> tracks;
    tracks.reserve(count);
    int albumNumber = 0;
    for (int i = 0; i < count; ++i) {
        // True at i = 0 as well, so album numbers start at 1: tracks 0 to 9 are album 1, tracks 10
        // to 19 album 2.
        if (i % 10 == 0) {
            ++albumNumber;
        }
        // Seeded anew for each track from the album number, so the ten tracks of an album draw the
        // same artist and title words. With seed 1, album 1 uses 7920. Draws from albumRng must
        // keep the same order and number on every track, or an album would split into several.
        std::mt19937 albumRng(seed * 7919u + static_cast<std::uint32_t>(albumNumber));
        const int artist = std::uniform_int_distribution<int>(0, 1999)(albumRng);
        AudioMetadata m;
        m.filePath = QStringLiteral("/music/%1/%2/%3.flac").arg(artist).arg(albumNumber).arg(i);
        m.fileSize = 20'000'000 + i;
        m.duration = 120.0 + (i % 300);
        m.dateModified = QDateTime::fromSecsSinceEpoch(1'600'000'000 + i, Qt::UTC);
        m.title = phrase(rng, 1 + i % 3);
        m.artist = QStringLiteral("Artist %1 ").arg(artist) + phrase(albumRng, 1);
        // 100 of the 2,000 possible values divide by 20, so about one track in twenty gets a guest
        // artist, with the album's own artist kept in albumArtist. These draws use rng, not
        // albumRng, and so leave the album title alone.
        if (artistPick(rng) % 20 == 0) {
            m.artist = QStringLiteral("Guest %1").arg(artistPick(rng));
            m.albumArtist = QStringLiteral("Artist %1").arg(artist);
        }
        // The number keeps albums apart when two of them draw the same words.
        m.album = phrase(albumRng, 2) + QStringLiteral(" %1").arg(albumNumber);
        m.genre = QStringLiteral("Genre %1").arg(albumNumber % 40);
        // Three tracks in four have no composer, so imports meet the empty field too. Artist 1234
        // gives Composer 34.
        if (i % 4 == 0) {
            m.composer = QStringLiteral("Composer %1").arg(artist % 300);
        }
        // Years run from 1960 to 2019 and start over: album 59 is 2019, album 60 is 1960.
        m.year = 1960 + albumNumber % 60;
        m.trackNumber = i % 10 + 1;
        m.discNumber = 1;
        m.bitrate = 900;
        m.sampleRate = 44100;
        m.channelCount = 2;
        m.formatName = QStringLiteral("FLAC");
        m.bitDepth = 16;
        tracks.append(std::move(m));
    }
    return tracks;
}

QStringList words() {
    QStringList list;
    for (const char* w : kWords) {
        list << QString::fromLatin1(w);
    }
    return list;
}

// The order matters: the triggers go before the first insert and come back after the rebuild, so
// the index is filled once, in bulk, and follows later writes again.
void importLikeScan(DatabaseManager& db, const QList<AudioMetadata>& tracks) {
    TrackDAO dao(db, makeEntityCache());
    db.dbQueue().sync([&] {
        (void)db.executeRaw(
            QStringLiteral("DROP TRIGGER IF EXISTS tracks_ai; DROP TRIGGER IF EXISTS tracks_au;"));
        db.beginTransaction();
    });
    // 1,200 tracks make blocks of 500, 500 and 200, each a separate task on the queue but all
    // inside the transaction opened above. An empty list skips the loop and still rebuilds the
    // index.
    for (qsizetype from = 0; from < tracks.size(); from += 500) {
        db.dbQueue().sync([&] {
            for (qsizetype i = from; i < std::min<qsizetype>(from + 500, tracks.size()); ++i) {
                (void)dao.insertTrack(tracks[i]);
            }
        });
    }
    db.dbQueue().sync([&] {
        db.commitTransaction();
        (void)db.executeRaw(DatabaseSchema::rebuildFullText());
        (void)db.executeRaw(DatabaseSchema::insertTrigger());
        (void)db.executeRaw(DatabaseSchema::updateTrigger());
    });
}

// Each call gives an empty cache, so ids from one database cannot turn up in another.
std::shared_ptr<EntityCacheProvider> makeEntityCache() {
    return std::make_shared<MapCache>();
}

namespace {

// A local static is built on first use, so a folder can be registered even during static
// initialisation.
QStringList& foldersToRemove() {
    static QStringList folders;
    return folders;
}

} // namespace

void removeWhenDone(const QString& folder) {
    foldersToRemove() << folder;
}

int runBenchmarks(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runSelectedBenchmarks(argc, argv);
}

int runSelectedBenchmarks(int argc, char** argv) {
    // Takes the flags it knows out of argv; whatever remains is reported as unrecognized below.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Linux lets an open file be unlinked, so a database that is still open does not block the
    // removal.
    for (const QString& folder : std::as_const(foldersToRemove())) {
        QDir(folder).removeRecursively();
    }
    return 0;
}

} // namespace BenchLibrary
