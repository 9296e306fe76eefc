// Library scan figures on 20,000 generated files (half FLAC, half MP3, Unicode tags, 10 tracks per
// album): a full scan, a rescan with nothing changed (with and without the library file's open), and a
// rescan after 1 % of the files were replaced; beside them their anchors in the same run: the same files
// read with bare TagLib, and the same rows stored with SQLite alone.
#include "database/DatabaseManager.h"
#include "library/AudioMetadataReader.h"
#include "library/MediaScannerManager.h"
#include "platform/HeapSettings.h"
#include "support/BenchLibrary.h"
#include "support/ToneFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unordered_map>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kFiles = 20'000;
// Files per second of the last runs, for the ratio printed at the end.
double bareReadRate = 0;
double fullScanRate = 0;
// Mean seconds of the last runs: the SQLite floor per [defer_indexes][commit_every_500], the full
// scan, and the open with its unchanged rescan.
double floorSeconds[2][2] = {};
double fullScanSeconds = 0;
double openRescanSeconds = 0;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
constexpr int kTracksPerAlbum = 10;

TagLib::String utf8(const QString& text) {
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}

// Built once per run: the music folder and the list of its files.
struct GeneratedLibrary {
    QTemporaryDir dir;
    QString root;
    QStringList files;

    GeneratedLibrary() {
        // bench/mpd-compare.sh names a folder that outlives the run, so MPD can read the same files.
        const QString kept = qEnvironmentVariable("VELMORA_BENCH_LIBRARY");
        root = kept.isEmpty() ? dir.filePath(QStringLiteral("Music")) : kept;
        // A kept folder that a finished run filled is used again as it is: profiling and repeated runs
        // then skip the minute the files take to make.
        const QString done = root + QStringLiteral("/.generated");
        const bool reuse = !kept.isEmpty() && QFile::exists(done);
        const auto tone = reuse ? std::nullopt : ToneFiles::make(dir.path(), true);
        if (!reuse && !tone) {
            std::fprintf(stderr, "sox, flac and lame are needed to generate the library\n");
            return;
        }
        for (int i = 0; i < kFiles; ++i) {
            const int album = i / kTracksPerAlbum;
            const bool isFlac = (album % 2) == 0;
            const QString folder =
                QStringLiteral("%1/Artíst %2 ☆/Albüm %3 — 曲集").arg(root).arg(album / 5).arg(album);
            QDir().mkpath(folder);
            const QString path = QStringLiteral("%1/%2 Tïtle.%3")
                                     .arg(folder)
                                     .arg(i % kTracksPerAlbum + 1, 2, 10, QLatin1Char('0'))
                                     .arg(isFlac ? QStringLiteral("flac") : QStringLiteral("mp3"));
            files.append(path);
            if (reuse) {
                continue;
            }
            QFile::copy(isFlac ? tone->flac : tone->mp3, path);
            TagLib::FileRef file(QFile::encodeName(path).constData());
            if (!file.isNull() && file.tag()) {
                file.tag()->setTitle(utf8(QStringLiteral("Tïtle %1 – ñandú №%2").arg(i).arg(i % 7)));
                file.tag()->setArtist(utf8(QStringLiteral("Artíst %1 ☆ Ørkester").arg(album / 5)));
                file.tag()->setAlbum(utf8(QStringLiteral("Albüm %1 — 曲集").arg(album)));
                file.tag()->setGenre(utf8(QStringLiteral("Génre %1").arg(album % 40)));
                file.tag()->setTrack(static_cast<unsigned>(i % kTracksPerAlbum + 1));
                file.save();
            }
        }
        if (!kept.isEmpty() && !reuse) {
            QFile marker(done);
            (void)marker.open(QIODevice::WriteOnly);
        }
    }
};

GeneratedLibrary& generated() {
    static GeneratedLibrary library;
    return library;
}

std::unique_ptr<MediaScannerManager> makeScanner(DatabaseManager& db) {
    MediaScannerManager::Options options;
    options.requestBackup = [] {};
    options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
    options.scanAtCreation = false;
    return std::make_unique<MediaScannerManager>(db, options);
}

void scanWith(MediaScannerManager& scanner) {
    scanner.startScan();
    scanner.waitForScans();
}

struct ScanSetup {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Velmora.sqlite"));
    std::unique_ptr<DatabaseManager> db;
    std::unique_ptr<MediaScannerManager> scanner;

    ScanSetup() {
        db = std::make_unique<DatabaseManager>(file);
        scanner = makeScanner(*db);
        scanner->addLibraryPath(generated().root, false);
    }
    void scan() { scanWith(*scanner); }
    // As the program leaves it at its end.
    void close() {
        scanner.reset();
        db.reset();
    }
};

void BM_FullScan(benchmark::State& state) {
    if (generated().files.size() != kFiles) {
        state.SkipWithError("the library could not be generated");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto setup = std::make_unique<ScanSetup>();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        setup->scan();
        const double seconds = secondsSince(start);
        fullScanRate = kFiles / seconds;
        fullScanSeconds += seconds / static_cast<double>(state.max_iterations);
        state.PauseTiming();
        setup.reset();
        state.ResumeTiming();
    }
    state.counters["files_per_s"] = benchmark::Counter(
        static_cast<double>(kFiles) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The anchor of the full scan: the same files' tags and audio properties read with TagLib alone on
// eight threads, nothing stored: each file opened once (tags parsed, audio properties at TagLib's
// default accuracy) and its basic tag fields and length taken, as any scanner must at least do. The
// scan's files_per_s over this one's is the ratio to watch.
void BM_BareTagLibReadEightThreads(benchmark::State& state) {
    const QStringList& files = generated().files;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::atomic<qsizetype> next{0};
        std::atomic<long> seconds{0};
        std::atomic<long> fields{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < 8; ++t) {
            pool.emplace_back([&] {
                for (qsizetype i = next++; i < files.size(); i = next++) {
                    TagLib::FileRef file(QFile::encodeName(files[i]).constData());
                    if (!file.isNull() && file.audioProperties()) {
                        seconds += file.audioProperties()->lengthInSeconds();
                    }
                    if (!file.isNull() && file.tag()) {
                        const TagLib::Tag& tag = *file.tag();
                        fields += tag.title().size() + tag.artist().size() + tag.album().size() +
                                  tag.genre().size() + tag.track() + tag.year();
                    }
                }
            });
        }
        for (std::thread& thread : pool) {
            thread.join();
        }
        benchmark::DoNotOptimize(seconds.load());
        benchmark::DoNotOptimize(fields.load());
        bareReadRate = static_cast<double>(files.size()) / secondsSince(start);
    }
    state.counters["files_per_s"] =
        benchmark::Counter(static_cast<double>(files.size()) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_RescanUnchanged(benchmark::State& state) {
    ScanSetup setup;
    setup.scan();
    for (auto _ : state) {
        setup.scan();
    }
}

// The unchanged rescan as a start-up runs it, from a closed library file: the file opened (schema,
// migrations, the search index's check), the scanner made over it, and its scan, which finds nothing
// changed. Against MPD's update with nothing changed, whose database is already loaded.
void BM_OpenAndRescanUnchanged(benchmark::State& state) {
    ScanSetup setup;
    setup.scan();
    setup.close();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto db = std::make_unique<DatabaseManager>(setup.file);
        auto scanner = makeScanner(*db);
        scanWith(*scanner);
        openRescanSeconds += secondsSince(start) / static_cast<double>(state.max_iterations);
        state.PauseTiming();
        benchmark::DoNotOptimize(scanner->filesRead());
        scanner.reset();
        db.reset();
        state.ResumeTiming();
    }
}

void BM_RescanAfterReplacingOnePercent(benchmark::State& state) {
    ScanSetup setup;
    setup.scan();
    const QStringList& files = generated().files;
    for (auto _ : state) {
        state.PauseTiming();
        // Replaced the way tag editors save: a new file renamed over the old one, so its folder changes.
        for (int i = 0; i < kFiles / 100; ++i) {
            const QString& path = files[i * 100 + 3];
            const QString temp = path + QStringLiteral(".part");
            QFile::copy(path, temp);
            QFile::remove(path);
            QFile::rename(temp, path);
        }
        state.ResumeTiming();
        setup.scan();
    }
}

// What the scan stores of the generated files: their tags and properties as its readers give them,
// read once, untimed.
const QList<AudioMetadata>& scannedMetadata() {
    static const QList<AudioMetadata> tracks = [] {
        QList<AudioMetadata> read;
        for (const QString& path : generated().files) {
            if (auto metadata = AudioMetadataReader::readMetadata(path)) {
                read.append(std::move(*metadata));
            }
        }
        return read;
    }();
    return tracks;
}

// The floor under the scan's writer: the same 20,000 rows stored with SQLite alone (one prepared
// statement, values bound straight from the tags, names resolved from memory, one transaction) into
// a new library file with the scan's write settings, full-text triggers dropped and the index rebuilt
// at the end as the scan does. The rows are the scanned files' own: paths, names and texts of other
// lengths and scripts cost the indexes and the full-text index more or less.
// defer_indexes drops the secondary indexes of tracks for the import and builds them afterwards;
// commit_every_500 commits as the scan must, else everything is one transaction.
void BM_SqliteInsertFloor(benchmark::State& state) {
    const QList<AudioMetadata>& tracks = scannedMetadata();
    if (tracks.size() != kFiles) {
        state.SkipWithError("the library could not be generated or read");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Velmora.sqlite"));
        { DatabaseManager created(file); }
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(file).constData(), &db);
        // As the scan's write session sets them.
        sqlite3_exec(db,
                     "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA cache_size = -65536; "
                     "PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 0;",
                     nullptr, nullptr, nullptr);
        // A first import writes into memory the process has not touched yet (a scan gives its heap
        // back at its end): each run starts so too, not on the pages the run before left in the heap.
        HeapSettings::giveBackFreedMemory();
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        auto exec = [db](const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); };
        exec("DROP TRIGGER IF EXISTS tracks_ai; DROP TRIGGER IF EXISTS tracks_au;");
        std::vector<std::string> indexes;
        if (state.range(0) != 0) {
            sqlite3_stmt* list = nullptr;
            sqlite3_prepare_v2(db,
                               "SELECT sql, name FROM sqlite_master WHERE type = 'index' AND "
                               "tbl_name = 'tracks' AND sql IS NOT NULL",
                               -1, &list, nullptr);
            std::vector<std::string> names;
            while (sqlite3_step(list) == SQLITE_ROW) {
                indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
                names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 1)));
            }
            sqlite3_finalize(list);
            for (const std::string& name : names) {
                exec(("DROP INDEX " + name).c_str());
            }
        }
        exec("BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(
            db,
            "INSERT INTO tracks (title, title_sort, artist_id, artist_name, album_id, album_title, "
            "album_artist_name, track_number, disc_number, year, genre_id, genre_name, composer_id, "
            "composer_name, duration, bitrate, sample_rate, file_path, file_size, date_added, "
            "date_modified, has_artwork, lyrics, replay_gain_track, replay_gain_album, "
            "channel_count, format_name, bit_depth, start_time, end_time, last_scan_time) VALUES "
            "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            -1, &insert, nullptr);
        sqlite3_stmt* artist = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO artists (name, name_sort) VALUES (?, ?)", -1, &artist, nullptr);
        sqlite3_stmt* genre = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO genres (name) VALUES (?)", -1, &genre, nullptr);
        sqlite3_stmt* album = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO albums (title, title_sort, artist_id, artist_name, year, "
                           "genre_id, genre_name, date_added) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &album, nullptr);
        std::unordered_map<std::string, sqlite3_int64> artists, genres, albums;
        auto text = [](sqlite3_stmt* s, int i, const std::optional<QString>& value) {
            if (value) {
                const QByteArray utf8 = value->toUtf8();
                sqlite3_bind_text(s, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(s, i);
            }
        };
        auto integer = [](sqlite3_stmt* s, int i, const std::optional<std::int64_t>& value) {
            value ? sqlite3_bind_int64(s, i, *value) : sqlite3_bind_null(s, i);
        };
        auto run = [db](sqlite3_stmt* s) {
            sqlite3_step(s);
            sqlite3_reset(s);
            return sqlite3_last_insert_rowid(db);
        };
        const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        int written = 0;
        for (const AudioMetadata& m : tracks) {
            const std::optional<QString> artistName = m.albumArtist ? m.albumArtist : m.artist;
            std::optional<std::int64_t> artistId, genreId, albumId;
            if (artistName) {
                auto [it, isNew] = artists.try_emplace(artistName->toStdString(), 0);
                if (isNew) {
                    text(artist, 1, artistName);
                    text(artist, 2, artistName->toLower());
                    it->second = run(artist);
                }
                artistId = it->second;
            }
            if (m.genre) {
                auto [it, isNew] = genres.try_emplace(m.genre->toStdString(), 0);
                if (isNew) {
                    text(genre, 1, m.genre);
                    it->second = run(genre);
                }
                genreId = it->second;
            }
            if (m.album) {
                auto [it, isNew] = albums.try_emplace(
                    m.album->toStdString() + "\x1f" + std::to_string(artistId.value_or(0)), 0);
                if (isNew) {
                    text(album, 1, m.album);
                    text(album, 2, m.album->toLower());
                    integer(album, 3, artistId);
                    text(album, 4, artistName);
                    integer(album, 5, m.year);
                    integer(album, 6, genreId);
                    text(album, 7, m.genre);
                    sqlite3_bind_double(album, 8, now);
                    it->second = run(album);
                }
                albumId = it->second;
            }
            const QString title = m.title.value_or(QStringLiteral("Unknown"));
            text(insert, 1, title);
            text(insert, 2, title.toLower());
            integer(insert, 3, artistId);
            text(insert, 4, artistName);
            integer(insert, 5, albumId);
            text(insert, 6, m.album);
            text(insert, 7, m.albumArtist);
            integer(insert, 8, m.trackNumber);
            integer(insert, 9, m.discNumber);
            integer(insert, 10, m.year);
            integer(insert, 11, genreId);
            text(insert, 12, m.genre);
            sqlite3_bind_null(insert, 13);
            text(insert, 14, m.composer);
            sqlite3_bind_double(insert, 15, m.duration);
            integer(insert, 16, m.bitrate);
            integer(insert, 17, m.sampleRate);
            text(insert, 18, m.filePath);
            sqlite3_bind_int64(insert, 19, m.fileSize);
            sqlite3_bind_double(insert, 20, now);
            sqlite3_bind_double(insert, 21, now);
            sqlite3_bind_int64(insert, 22, 0);
            text(insert, 23, m.lyrics);
            sqlite3_bind_null(insert, 24);
            sqlite3_bind_null(insert, 25);
            integer(insert, 26, m.channelCount);
            text(insert, 27, m.formatName);
            integer(insert, 28, m.bitDepth);
            sqlite3_bind_null(insert, 29);
            sqlite3_bind_null(insert, 30);
            sqlite3_bind_double(insert, 31, now);
            run(insert);
            if (++written % 500 == 0 && state.range(1) != 0) {
                exec("COMMIT");
                exec("BEGIN");
            }
        }
        exec("COMMIT");
        const auto indexing = std::chrono::steady_clock::now();
        for (const std::string& sql : indexes) {
            exec(sql.c_str());
        }
        state.counters["index_build_ms"] = secondsSince(indexing) * 1000;
        const auto rebuild = std::chrono::steady_clock::now();
        exec("INSERT INTO tracks_fts(tracks_fts) VALUES('rebuild')");
        state.counters["fts_rebuild_ms"] = secondsSince(rebuild) * 1000;
        for (sqlite3_stmt* s : {insert, artist, genre, album}) {
            sqlite3_finalize(s);
        }
        floorSeconds[state.range(0) != 0][state.range(1) != 0] +=
            secondsSince(started) / static_cast<double>(state.max_iterations);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.counters["rows_per_s"] = benchmark::Counter(
        static_cast<double>(kFiles) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_BareTagLibReadEightThreads)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SqliteInsertFloor)
    ->ArgNames({"defer_indexes", "commit_every_500"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_RescanUnchanged)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_OpenAndRescanUnchanged)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_RescanAfterReplacingOnePercent)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    // The program's own heaps, made before the first thread, so the figures are the program's.
    HeapSettings::keepFreedMemorySmall();
    const int status = BenchLibrary::runBenchmarks(argc, argv);
    if (bareReadRate > 0 && fullScanRate > 0) {
        std::printf("Full scan %.0f files/s, bare 8-thread TagLib read %.0f files/s: the scan takes %.2fx "
                    "TagLib's time\n",
                    fullScanRate, bareReadRate, bareReadRate / fullScanRate);
    }
    if (fullScanSeconds > 0 && floorSeconds[1][1] > 0 && floorSeconds[0][1] > 0) {
        std::printf("Full scan %.2f s against the SQLite insert floor committing every 500 rows: %.2fx the "
                    "floor with indexes deferred (%.2f s), %.2fx the floor with indexes kept (%.2f s)\n",
                    fullScanSeconds, fullScanSeconds / floorSeconds[1][1], floorSeconds[1][1],
                    fullScanSeconds / floorSeconds[0][1], floorSeconds[0][1]);
    }
    if (openRescanSeconds > 0) {
        // bench/mpd-compare.sh reads this line for its ratio against MPD.
        std::printf("Open and unchanged rescan: %.4f s\n", openRescanSeconds);
    }
    return status;
}
