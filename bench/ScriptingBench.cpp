// The scripting engine on a 100,000-track library (BenchLibrary), on the real player stack with the
// offline output. Prints four figures against their aims:
//   - a script summing velmora.library.searchTracks('') durations by genre, against a bare QJSEngine
//     building the same objects from the same rows and running the same sum, in the same run (and the
//     C++ sum over the rows, the floor);
//   - one "trackChanged" reaching the handlers of 20 scripts: from the notification on the main
//     thread to the end of the delivery on the scripting thread, p50 and p99, against 20 bare
//     engines given the same call from the main thread, event by event in the same run;
//   - loading 20 scripts: from loadScripts to every context made and the list published;
//   - the resident memory of one idle context (20 made, the growth divided by 20).
//   ScriptingBench [tracks, default 100000] [events, default 1000]
#include "database/TrackDAO.h"
#include "playback/PlayerManager.h"
#include "playlists/PlaylistManager.h"
#include "playlists/UndoRedoManager.h"
#include "scripting/ScriptConsoleManager.h"
#include "scripting/ScriptingEngine.h"
#include "shared/DispatchQueue.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "support/BenchLibrary.h"
#include "support/BenchPlayerStack.h"
#include "support/ToneFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJSEngine>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t index =
        std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

double residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

void spinUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

const char* verdict(bool met) {
    return met ? "met" : "missed";
}

// The same sum in both runs; the script form hands it to the console, the bare form returns it.
const QString sumProgram =
    QStringLiteral("var sums = {}; for (var i = 0; i < tracks.length; i++) { var g = tracks[i].genre || '';"
                   " sums[g] = (sums[g] || 0) + tracks[i].duration; } Object.keys(sums).length;");

QJSValue bareTrackObject(QJSEngine& engine, const Track& t) {
    QJSValue o = engine.newObject();
    o.setProperty(QStringLiteral("id"), double(t.id));
    o.setProperty(QStringLiteral("title"), t.title);
    o.setProperty(QStringLiteral("duration"), t.duration);
    o.setProperty(QStringLiteral("filePath"), t.filePath);
    o.setProperty(QStringLiteral("playCount"), double(t.playCount));
    o.setProperty(QStringLiteral("isFavorite"), t.isFavorite);
    if (t.artistName)
        o.setProperty(QStringLiteral("artist"), *t.artistName);
    if (t.albumTitle)
        o.setProperty(QStringLiteral("album"), *t.albumTitle);
    if (t.genreName)
        o.setProperty(QStringLiteral("genre"), *t.genreName);
    if (t.trackNumber)
        o.setProperty(QStringLiteral("trackNumber"), double(*t.trackNumber));
    if (t.year)
        o.setProperty(QStringLiteral("year"), double(*t.year));
    if (t.rating)
        o.setProperty(QStringLiteral("rating"), double(*t.rating));
    return o;
}

void writeScript(const QString& folder, const QString& name, const QString& text) {
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text.toUtf8());
}

void clearFolder(const QString& folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

struct Harness {
    BenchPlayerStack& stack;
    UndoRedoManager undo;
    PlaylistManager playlists{*stack.db, undo};
    ScriptConsoleManager console;
    QString folder = stack.dir.filePath(QStringLiteral("Scripts"));
    std::unique_ptr<ScriptingEngine> engine;

    explicit Harness(BenchPlayerStack& s) : stack(s) {
        QDir().mkpath(folder);
        engine = std::make_unique<ScriptingEngine>(ScriptingEngine::Dependencies{
            *stack.player, *stack.db, playlists, stack.effects, console, folder});
        engine->observePlayerNotifications();
    }

    // Milliseconds from loadScripts to `count` contexts made and a list of `count` published.
    double load(int count) {
        const auto start = Clock::now();
        engine->loadScripts();
        spinUntil([&] { return engine->scripts().size() == count && engine->contextCount() == count; });
        engine->scriptQueue().sync([] {}); // the last context has run its top level
        return msSince(start);
    }
};

void benchSearchSum(Harness& h) {
    clearFolder(h.folder);
    writeScript(h.folder, QStringLiteral("sum.js"),
                QStringLiteral("// @name Sum\nvelmora.on('libraryUpdated', function() {\n"
                               "    var tracks = velmora.library.searchTracks('');\n    ") +
                    sumProgram + QStringLiteral("\n});\n"));
    h.load(1);
    std::vector<double> scripted, bare, floor;
    for (int run = 0; run < 3; ++run) {
        auto start = Clock::now();
        NotificationCenter::defaultCenter().post(Notifications::libraryDidUpdate);
        h.engine->scriptQueue().sync([] {});
        scripted.push_back(msSince(start));

        // The same rows into the same objects straight through QJSEngine's API, then the same sum.
        start = Clock::now();
        QJSEngine engine;
        const QList<Track> rows = TrackDAO(*h.stack.db).getAllTracks(std::nullopt, 0, TrackSortOrder::album);
        QJSValue array = engine.newArray(static_cast<quint32>(rows.size()));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            array.setProperty(static_cast<quint32>(i), bareTrackObject(engine, rows[i]));
        }
        engine.globalObject().setProperty(QStringLiteral("tracks"), array);
        engine.evaluate(sumProgram);
        bare.push_back(msSince(start));

        start = Clock::now();
        QHash<QString, double> sums;
        for (const Track& t : TrackDAO(*h.stack.db).getAllTracks(std::nullopt, 0, TrackSortOrder::album)) {
            sums[t.genreName.value_or(QString())] += t.duration;
        }
        floor.push_back(msSince(start));
    }
    // A run stopped by the watchdog (time or memory) would look fast.
    h.engine->scriptQueue().sync([] {});
    QCoreApplication::processEvents();
    for (const ConsoleEntry& entry : h.console.entries()) {
        if (entry.level == ConsoleLevel::error) {
            std::printf("searchTracks('') summed by genre: the script failed: %s\n", qPrintable(entry.message));
        }
    }
    const double s = percentile(scripted, 0.5), b = percentile(bare, 0.5), f = percentile(floor, 0.5);
    std::printf("searchTracks('') summed by genre: script %.0f ms, bare QJSEngine %.0f ms, ratio %.2f "
                "(aim <= 1.5: %s; <= 3000 ms: %s); C++ sum over the rows (floor) %.0f ms\n",
                s, b, s / b, verdict(s / b <= 1.5), verdict(s <= 3000), f);
}

// Makes track 1 a real tone and plays it, so that "trackChanged" carries a track; the offline output
// renders nothing unless asked, so it stays current. False when the tone could not be made.
bool playATrack(BenchPlayerStack& stack) {
    const std::optional<ToneFiles::Made> tone = ToneFiles::make(stack.dir.path(), false);
    if (!tone ||
        !stack.db->execute(QStringLiteral("UPDATE tracks SET file_path = ? WHERE id = 1"), {tone->flac})) {
        return false;
    }
    const std::optional<Track> track = TrackDAO(*stack.db).getTrack(1);
    if (!track) {
        return false;
    }
    stack.player->playTrack(*track);
    QElapsedTimer waited;
    waited.start();
    spinUntil([&] { return stack.player->currentTrack().has_value() || waited.elapsed() > 10000; });
    return stack.player->currentTrack().has_value();
}

// The floor of an event: 20 engines on a thread of their own, each with the benchmark's handler behind
// a bare `on`/`_emit`; the main thread hands the call over and waits, and the thread reads the current
// track, builds its object in each engine and calls `_emit`. No watchdog, no error handling.
class BarePeer {
public:
    explicit BarePeer(int count) {
        queue_.sync([&] {
            for (int i = 0; i < count; ++i) {
                auto engine = std::make_unique<QJSEngine>();
                engine->evaluate(QStringLiteral(
                    "var _h = {}; var velmora = { on: function(e, f) { (_h[e] = _h[e] || []).push(f); },"
                    " _emit: function(e, d) { var l = _h[e] || []; for (var i = 0; i < l.length; i++) l[i](d); } };"
                    "var seen = 0; velmora.on('trackChanged', function(t) { seen++; if (t) seen += t.duration; });"));
                engines_.push_back(std::move(engine));
            }
        });
    }
    ~BarePeer() {
        queue_.sync([&] { engines_.clear(); });
    }

    void deliver(PlayerManager& player) {
        queue_.sync([&] {
            const std::optional<Track> track = player.currentTrack();
            for (const auto& engine : engines_) {
                QJSValue velmora = engine->globalObject().property(QStringLiteral("velmora"));
                QJSValueList arguments{QJSValue(QStringLiteral("trackChanged"))};
                if (track) {
                    arguments.append(bareTrackObject(*engine, *track));
                }
                velmora.property(QStringLiteral("_emit")).callWithInstance(velmora, arguments);
            }
        });
    }

private:
    DispatchQueue queue_{QStringLiteral("bench.bare-engines")};
    std::vector<std::unique_ptr<QJSEngine>> engines_;
};

void benchEventAndLoad(Harness& h, int events) {
    clearFolder(h.folder);
    for (int i = 0; i < 20; ++i) {
        writeScript(h.folder, QStringLiteral("s%1.js").arg(i, 2, 10, QLatin1Char('0')),
                    QStringLiteral(
                        "// @name Script %1\n// @event trackChanged\nvar seen = 0;\n"
                        "velmora.on('trackChanged', function(t) { seen++; if (t) seen += t.duration; });\n")
                        .arg(i));
    }
    std::vector<double> loads;
    for (int run = 0; run < 5; ++run)
        loads.push_back(h.load(20));
    std::printf("loading 20 scripts: median %.1f ms, max %.1f ms (aim <= 1000: %s)\n", percentile(loads, 0.5),
                *std::max_element(loads.begin(), loads.end()),
                verdict(*std::max_element(loads.begin(), loads.end()) <= 1000));

    // Side by side, event by event, so both see the same machine.
    BarePeer bare(20);
    std::vector<double> latencies, bareLatencies;
    const auto ours = [&] {
        const auto start = Clock::now();
        NotificationCenter::defaultCenter().post(Notifications::trackDidChange);
        h.engine->scriptQueue().sync([] {});
        latencies.push_back(msSince(start));
    };
    const auto theirs = [&] {
        const auto start = Clock::now();
        bare.deliver(*h.stack.player);
        bareLatencies.push_back(msSince(start));
    };
    for (int i = 0; i < events; ++i) {
        // Taking turns at going first, so neither always finds the caches warm.
        if (i % 2) {
            ours();
            theirs();
        } else {
            theirs();
            ours();
        }
    }
    const double p50 = percentile(latencies, 0.5), p99 = percentile(latencies, 0.99);
    std::printf("one trackChanged to 20 scripts (%d events, a track as payload): p50 %.3f ms (aim <= 5: %s), "
                "p99 %.3f ms (aim <= 20: %s)\n",
                events, p50, verdict(p50 <= 5), p99, verdict(p99 <= 20));
    const double b50 = percentile(bareLatencies, 0.5), b99 = percentile(bareLatencies, 0.99);
    std::printf("  20 bare QJSEngines, the same call handed over from the main thread: p50 %.3f ms, p99 %.3f ms; "
                "ratio p50 %.2f (aim <= 2: %s), p99 %.2f (aim <= 2: %s)\n",
                b50, b99, p50 / b50, verdict(p50 / b50 <= 2), p99 / b99, verdict(p99 / b99 <= 2));
}

void benchIdleMemory(Harness& h) {
    clearFolder(h.folder);
    h.load(0);
    const double before = residentMiB();
    for (int i = 0; i < 20; ++i)
        writeScript(h.folder, QStringLiteral("idle%1.js").arg(i), QStringLiteral("// idle\n"));
    h.load(20);
    const double after = residentMiB();
    std::printf("one idle context: %.2f MiB resident (20 contexts: %.1f MiB -> %.1f MiB)\n",
                (after - before) / 20, before, after);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int tracks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int events = argc > 2 ? std::max(10, std::atoi(argv[2])) : 1000;
    BenchPlayerStack stack;
    QElapsedTimer made;
    made.start();
    BenchLibrary::importLikeScan(*stack.db, BenchLibrary::generateTracks(tracks));
    stack.startPlayer(44100);
    std::printf("ScriptingBench: %d tracks (made in %lld ms)\n", tracks,
                static_cast<long long>(made.elapsed()));
    if (!playATrack(stack)) {
        std::fprintf(stderr, "ScriptingBench: no track could be played (are flac and sox installed?)\n");
        return 1;
    }
    Harness harness(stack);
    benchIdleMemory(harness);
    benchEventAndLoad(harness, events);
    benchSearchSum(harness);
    harness.engine.reset();
    stack.stopPlayer();
    return 0;
}
