// The artist page of an artist with 3,000 tracks on 150 albums, in a library of 23,000 tracks:
// from the push of the page to its first complete paint: the load (off the main thread) applied,
// the all-songs list read, and the sections on screen painted.
#include "app/AppServices.h"
#include "app/DetailColumn.h"
#include "database/ArtistDAO.h"
#include "database/DatabaseManager.h"
#include "database/TrackDAO.h"
#include "shared/Preferences.h"
#include "support/BenchLibrary.h"
#include "ui/TileGridView.h"
#include "views/browse/ArtistAlbumsSection.h"
#include "views/browse/ArtistDetailView.h"
#include "views/browse/ArtistSongsView.h"
#include "views/browse/LoadedTrackTable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kOtherTracks = 20'000;
constexpr int kArtistAlbums = 150;
constexpr int kTracksPerAlbum = 20;
const QString kArtistName = QStringLiteral("Bench Artist");

struct Library {
    // Declared first and so destroyed last, after the database and preferences whose files lie in
    // it.
    QTemporaryDir dir;
    std::unique_ptr<DatabaseManager> db;
    std::unique_ptr<Preferences> preferences;
    Artist artist;

    Library() {
        db = std::make_unique<DatabaseManager>(dir.filePath("Velmora.sqlite"));
        QList<AudioMetadata> tracks = BenchLibrary::generateTracks(kOtherTracks);
        for (int a = 0; a < kArtistAlbums; ++a) {
            for (int n = 1; n <= kTracksPerAlbum; ++n) {
                AudioMetadata m;
                m.filePath = QStringLiteral("/music/bench/%1/%2.flac").arg(a).arg(n);
                m.fileSize = 30'000'000;
                // Spreads the lengths between 180 and 419 s in a repeatable way: album 1, track 1
                // gets 180 + 20 = 200 s.
                m.duration = 180 + (a * 7 + n * 13) % 240;
                m.dateModified = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);
                m.title = QStringLiteral("Song %1 of Album %2").arg(n).arg(a);
                m.artist = kArtistName;
                // Padding to three digits makes text order match number order, so Album 009 sorts
                // before Album 010.
                m.album = QStringLiteral("Album %1").arg(a, 3, 10, QLatin1Char('0'));
                // The years run from 1970 to 2019 and then start again, so three albums share each
                // year.
                m.year = 1970 + a % 50;
                m.trackNumber = n;
                m.discNumber = 1;
                m.genre = QStringLiteral("Rock");
                tracks.append(m);
            }
        }
        BenchLibrary::importLikeScan(*db, tracks);
        // A few hundred played tracks, so the page has its top tracks to sort.
        db->execute(QStringLiteral("UPDATE tracks SET play_count = (id * 37) % 50 WHERE artist_name = ? AND id % 7 = 0"),
                    {kArtistName});
        // The search may return other artists as well, so only an exact name match is taken.
        // Without one, artist keeps its default value, which the paint benchmark recognises by an
        // id of 0.
        for (const Artist& a : ArtistDAO(*db).searchArtists(kArtistName, 5)) {
            if (a.name == kArtistName) {
                artist = a;
            }
        }
        preferences = std::make_unique<Preferences>(dir.filePath("preferences.json"), 0.5);
    }

    AppServices services() {
        AppServices s;
        s.database = db.get();
        s.preferences = preferences.get();
        return s;
    }
};

Library* sharedLibrary = nullptr;

// Importing the tracks is slow, so it happens once, on the first call, and the three benchmarks
// share the result. The post routine deletes it while the application object is being torn down.
Library& library() {
    if (!sharedLibrary) {
        sharedLibrary = new Library;
        qAddPostRoutine([] {
            delete sharedLibrary;
            sharedLibrary = nullptr;
        });
    }
    return *sharedLibrary;
}

class PaintWatch : public QObject {
public:
    bool painted = false;
    // Records the paint and returns false so that the watched widget still handles it.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return false;
    }
};

void BM_ArtistPageFirstCompletePaint(benchmark::State& state) {
    Library& lib = library();
    if (lib.artist.id == 0) {
        state.SkipWithError("the artist was not stored");
        return;
    }
    DetailColumn column;
    column.setServices(lib.services());
    column.showRoute(DetailRoute{}); // the no-selection text under the pushed page
    // The column is sized, shown and given a round of events up front, so that showing the window
    // is not charged to the first page.
    column.resize(1200, 900);
    column.show();
    QApplication::processEvents();
    NavigationPath path;
    path.append(lib.artist);
    std::size_t shownTracks = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The signal is connected only after this call returns, so the benchmark relies on the
        // loaded data being applied later, from the event loop. A signal sent from within
        // showPath() would be missed and the loop would run into its time limit.
        column.showPath(path);
        auto* page = qobject_cast<ArtistDetailView*>(column.topPage());
        bool applied = false;
        PaintWatch gridPainted;
        QObject::connect(page, &ArtistDetailView::dataApplied, [&] {
            applied = true;
            // The watch is installed only when the data has been applied, so a paint of the still
            // empty page does not end the measurement.
            page->albumsSection()->grid()->viewport()->installEventFilter(&gridPainted);
        });
        // The paint pass that draws the grid draws everything else on screen with it.
        while (!(applied && gridPainted.painted)) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
            // Gives up after 20 s, so a page that never paints its sections fails the benchmark
            // instead of hanging it.
            if (timer.elapsed() > 20'000) {
                state.SkipWithError("the page did not paint its sections");
                return;
            }
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // Read before the path is cleared, while the page still exists.
        shownTracks = std::size_t(page->songs()->tracks().size());
        // An empty path takes the page away, and the deferred deletions are then carried out at
        // once. Both happen after the time was recorded, and the next round has to build a new
        // page.
        column.showPath(NavigationPath());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["tracks"] = double(shownTracks);
}

BENCHMARK(BM_ArtistPageFirstCompletePaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

namespace {

// The parts of it: the background read, and the track list's own read into its table.
void BM_ArtistPageBackgroundRead(benchmark::State& state) {
    Library& lib = library();
    for (auto _ : state) {
        // Called directly on this thread, so the figure holds the read alone, without thread
        // switching, event handling or widgets.
        benchmark::DoNotOptimize(ArtistDetailView::fetchArtistData(*lib.db, lib.artist.id));
    }
}

void BM_ArtistSongsListRead(benchmark::State& state) {
    Library& lib = library();
    for (auto _ : state) {
        // The view is built and destroyed inside the timed loop, so the figure covers that as well
        // as the read.
        ArtistSongsView songs(lib.services(), lib.artist);
        songs.loadTracks();
        benchmark::DoNotOptimize(songs.tracks().size());
    }
}

// These two use the library's own timer, unlike the paint benchmark, which reports its time by
// hand.
BENCHMARK(BM_ArtistPageBackgroundRead)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ArtistSongsListRead)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
