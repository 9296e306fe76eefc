// The LV2 catalogue over every installed bundle: the time from the first request to the
// publication (the world's first load included), the longest stall of the main loop meanwhile,
// and the heap the published lists hold.
#include "audio/lv2/Lv2World.h"
#include "effects/AUPluginManager.h"
#include "support/BenchLibrary.h"
#include "support/MainLoopStallMeter.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <malloc.h>

#include <memory>

namespace {

struct Publication {
    double seconds = 0;
    double stallMs = 0;
    qsizetype plugins = 0;
};

Publication publish(std::unique_ptr<AUPluginManager>& manager) {
    QEventLoop loop;
    QElapsedTimer clock;
    MainLoopStallMeter stall;
    clock.start();
    manager = std::make_unique<AUPluginManager>();
    QObject::connect(manager.get(), &AUPluginManager::pluginsByManufacturerChanged, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    return {clock.nsecsElapsed() / 1e9, stall.longestMs(), manager->availablePlugins().size()};
}

double heapInUse() {
    return double(mallinfo2().uordblks);
}

// The first request of the process: lilv loads every bundle, then the catalogue is built.
void BM_FirstCatalogue(benchmark::State& state) {
    Publication first;
    for (auto _ : state) {
        std::unique_ptr<AUPluginManager> manager;
        first = publish(manager);
    }
    state.counters["published_s"] = first.seconds;
    state.counters["main_stall_ms"] = first.stallMs;
    state.counters["plugins"] = double(first.plugins);
}
BENCHMARK(BM_FirstCatalogue)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Later catalogues (the world is loaded): the build alone, and what the lists keep on the heap.
void BM_LaterCatalogue(benchmark::State& state) {
    Publication worst;
    double heap = 0;
    for (auto _ : state) {
        std::unique_ptr<AUPluginManager> manager;
        const double before = heapInUse();
        const Publication p = publish(manager);
        heap = std::max(heap, heapInUse() - before);
        worst.seconds = std::max(worst.seconds, p.seconds);
        worst.stallMs = std::max(worst.stallMs, p.stallMs);
        worst.plugins = p.plugins;
    }
    state.counters["published_s"] = worst.seconds;
    state.counters["main_stall_ms"] = worst.stallMs;
    state.counters["catalogue_MiB"] = heap / (1024.0 * 1024.0);
    state.counters["plugins"] = double(worst.plugins);
}
BENCHMARK(BM_LaterCatalogue)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return BenchLibrary::runBenchmarks(argc, argv);
}
