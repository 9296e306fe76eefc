// Plays the files given on the command line as one gapless album through the sound server (the
// default one, or PULSE_SERVER) the way the player does, and prints its own CPU time and the
// decoder underruns. bench/playback-load.sh runs it side by side with mpv.
#include "audio/engine/AudioPlayer.h"
#include "audio/output/AudioOutput.h"
#include "audio/output/PulseOutputBackend.h"

#include <QCoreApplication>
#include <QUrl>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: PlaybackLoadBench file...\n");
        return 2;
    }
    auto created = AudioOutput::create(std::make_unique<PulseOutputBackend>());
    if (!created) {
        std::fprintf(stderr, "%s\n", qPrintable(created.errorMessage()));
        return 1;
    }
    const std::shared_ptr<AudioOutput> output = std::move(created).value();
    std::vector<std::shared_ptr<AudioPlayer>> players;
    for (int i = 1; i < argc; ++i) {
        auto player = AudioPlayer::create(output);
        if (Status prepared = player->prepare(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
            !prepared) {
            std::fprintf(stderr, "%s\n", qPrintable(prepared.errorMessage()));
            return 1;
        }
        if (!players.empty()) {
            (void)player->setVolume(0); // the hand-over gives it the level of the one before
            (void)players.back()->setSuccessor(player);
        }
        players.push_back(player);
    }
    const double cpuBefore = cpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    players.front()->resume();
    while (!players.back()->hasFinished()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(700)); // what the server still holds
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::uint64_t underruns = 0;
    for (const auto& player : players) {
        underruns += player->underrunCount();
    }
    std::printf("velmora-bench cpu_seconds=%.3f wall_seconds=%.3f underruns=%llu\n", cpuSeconds() - cpuBefore,
                wall, static_cast<unsigned long long>(underruns));
    return 0;
}
