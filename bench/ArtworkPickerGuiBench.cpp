// Opening the artwork picker for an album whose folder holds twenty 3000 × 3000 JPEG scans: the
// scans are decoded and scaled off the main thread, so the longest main-loop stall from the open
// until every candidate is painted stays short. The web services point at a closed local port.
//   build/bench/bench/ArtworkPickerGuiBench
#include "database/AlbumDAO.h"
#include "database/DatabaseManager.h"
#include "database/TrackDAO.h"
#include "metadata/ArtworkManager.h"
#include "metadata/MusicBrainzSpacer.h"
#include "metadata/views/ArtworkPickerWindowManager.h"
#include "support/GuiBenchSupport.h"
#include "support/MainLoopStallMeter.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Album20 {
    QTemporaryDir dir;
    std::unique_ptr<DatabaseManager> db;
    std::unique_ptr<ArtworkManager> artwork;
    std::unique_ptr<MusicBrainzSpacer> spacer;
    Album album;

    Album20() {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            qputenv(name, dir.filePath(name).toUtf8());
        }
        QDir().mkpath(dir.filePath("XDG_CONFIG_HOME/Velmora"));
        QFile conf(dir.filePath("XDG_CONFIG_HOME/Velmora/services.conf"));
        conf.open(QIODevice::WriteOnly);
        // Port 9 refuses at once: the web branches end quickly and show nothing.
        conf.write("musicbrainz.baseUrl = http://127.0.0.1:9/ws/2\nmusicbrainz.contact = bench\n"
                   "itunes.baseUrl = http://127.0.0.1:9\ncoverartarchive.baseUrl = http://127.0.0.1:9\n");
        conf.close();
        db = std::make_unique<DatabaseManager>(dir.filePath("Velmora.sqlite"));
        artwork = std::make_unique<ArtworkManager>(*db);
        spacer = std::make_unique<MusicBrainzSpacer>();
        const QString folder = dir.filePath("Scans");
        QDir().mkpath(folder);
        QImage scan(3000, 3000, QImage::Format_RGB32);
        for (int i = 0; i < 20; ++i) {
            QPainter painter(&scan);
            QLinearGradient gradient(0, 0, 3000, 3000);
            gradient.setColorAt(0, QColor::fromHsv(i * 17, 200, 200));
            gradient.setColorAt(1, QColor::fromHsv(i * 17 + 90, 200, 90));
            painter.fillRect(scan.rect(), gradient);
            painter.end();
            scan.save(folder + QString("/scan%1.jpg").arg(i, 2, 10, QChar('0')), "JPG", 90);
        }
        AudioMetadata m;
        m.filePath = folder + "/01.flac";
        m.title = "One";
        m.album = "Scans";
        m.artist = "Band";
        TrackDAO(*db).insertTrack(m);
        album = AlbumDAO(*db).searchAlbums("Scans", 5).value(0);
    }
};

void BM_OpenPickerOnTwentyScans(benchmark::State& state) {
    Album20& fixture = GuiBenchSupport::untilQuit<Album20>();
    // A stand-in for the program's window, which has drawn its search field, buttons, text in the
    // theme's common styles and symbols long before a picker opens: the font database, those fonts
    // and the symbol theme are loaded by then. An empty window would charge their first use
    // (≈ 50 ms) to the picker.
    QMainWindow main;
    auto* content = new QWidget(&main);
    auto* column = new QVBoxLayout(content);
    column->addWidget(new QLineEdit(content));
    column->addWidget(new QPushButton("Play", content));
    for (const Theme::TextStyle style : {Theme::TextStyle::headline, Theme::TextStyle::subheadline,
                                         Theme::TextStyle::body, Theme::TextStyle::caption,
                                         Theme::TextStyle::caption2}) {
        auto* text = new QLabel("Albums", content);
        text->setFont(Theme::font(style));
        column->addWidget(text);
    }
    auto* symbol = new QLabel(content);
    Symbols::apply(symbol, "photo", 32, Qt::gray);
    column->addWidget(symbol);
    main.setCentralWidget(content);
    main.resize(1000, 800);
    GuiBenchSupport::PaintWatch painted;
    symbol->installEventFilter(&painted);
    main.show();
    while (!painted.painted) {
        GuiBenchSupport::spin(5);
    }
    ArtworkPickerWindowManager pickers({fixture.db.get(), fixture.artwork.get(), fixture.spacer.get()});
    double longest = 0;
    double seconds = 0;
    double opening = 0;
    for (auto _ : state) {
        MainLoopStallMeter meter;
        QElapsedTimer timer;
        timer.start();
        pickers.showPicker(fixture.album, &main);
        opening = std::max(opening, double(timer.nsecsElapsed()) / 1e6);
        ArtworkPickerView* view = pickers.view();
        while (view && (view->isSearching() || view->results().size() < 20) && timer.elapsed() < 60000) {
            GuiBenchSupport::spin(5);
        }
        GuiBenchSupport::spin(200); // the grid paints the copies
        seconds = timer.elapsed() / 1000.0 - 0.2;
        longest = std::max(longest, meter.longestMs());
        if (!view || view->results().size() != 20) {
            state.SkipWithError("the scans were not all listed");
        }
        pickers.closePicker();
        GuiBenchSupport::spin(100);
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["until_listed_s"] = seconds;
    state.counters["show_call_ms"] = opening; // building the panel, inside the stall above
}

BENCHMARK(BM_OpenPickerOnTwentyScans)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
