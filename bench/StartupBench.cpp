// Start to the first idle main loop: Velmora against a bare Qt widgets window, side by side. Each run
// starts a probe program (bench/startup: Velmora's own entry, or the bare window, both with the
// first-idle marker) on the offscreen platform with a home of its own, and times from the spawn to
// the probe's "idle" line, so the dynamic loader is included. The first start of each probe creates
// its files (for Velmora the library) and is shown apart; the timed starts alternate. Velmora starts
// on libraries of each size (made once by BenchLibrary, with a real folder per artist and album for
// the watches), each size against the bare window in the same run.
//   StartupBench [starts per program, default 21] [another Velmora probe, or "-"] [sizes, default
//   0,20000,100000] ["remote": remote control switched on in Velmora's homes; "scripts": Velmora with
//   20 scripts in its Scripts folder against Velmora with an empty one, on the first size only]
#include "database/DatabaseManager.h"
#include "support/BenchLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kExitLimit = std::chrono::seconds(15);
constexpr double kAim = 2.0;
// From 20,000 to 100,000 tracks the start may grow by this much.
constexpr double kGrowthAimMs = 10.0;

struct Probe {
    const char* name;
    const char* program;
    std::filesystem::path home;
};

struct Start {
    double milliseconds = 0;
    double processorMilliseconds = 0;
    int objects = 0;
};

std::vector<std::string> environmentFor(const std::filesystem::path& home) {
    const std::string prefixes[] = {
        "HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "QT_QPA_PLATFORM="};
    std::vector<std::string> out;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (std::none_of(std::begin(prefixes), std::end(prefixes),
                         [&](const std::string& prefix) { return text.rfind(prefix, 0) == 0; }))
            out.push_back(text);
    }
    out.push_back("HOME=" + home.string());
    out.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    out.push_back("XDG_DATA_HOME=" + (home / "data").string());
    out.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    out.push_back("QT_QPA_PLATFORM=offscreen");
    return out;
}

// Waits for the child to end, ending it after the limit; true when it ended by itself with 0.
bool reap(pid_t child) {
    const auto deadline = Clock::now() + kExitLimit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        ::usleep(2000);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads the child's standard output up to its first line; empty when it ended or took too long.
std::optional<std::string> firstLine(int fd, Clock::time_point deadline) {
    std::string line;
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, int(left.count())) <= 0)
            return std::nullopt;
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got <= 0)
            return std::nullopt;
        line.append(buffer, std::size_t(got));
    }
    return line.substr(0, line.find('\n'));
}

std::optional<Start> startOnce(const Probe& probe) {
    std::filesystem::create_directories(probe.home);
    std::vector<std::string> environment = environmentFor(probe.home);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    const std::string log = (probe.home / "probe.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    char* argv[] = {const_cast<char*>(probe.program), nullptr};
    pid_t child = 0;
    const auto started = Clock::now();
    const int spawned = ::posix_spawn(&child, probe.program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        std::fprintf(stderr, "%s: cannot start %s: %s\n", probe.name, probe.program, std::strerror(spawned));
        return std::nullopt;
    }
    const std::optional<std::string> line = firstLine(pipeFds[0], started + kStartLimit);
    const auto idle = Clock::now();
    ::close(pipeFds[0]);
    if (!line) {
        ::kill(child, SIGKILL);
        reap(child);
        std::fprintf(stderr, "%s: no first idle within %lld s (is Velmora already running?); see %s\n",
                     probe.name, static_cast<long long>(kStartLimit.count()), log.c_str());
        return std::nullopt;
    }
    if (!reap(child))
        std::fprintf(stderr, "%s: did not quit cleanly after its first idle; see %s\n", probe.name,
                     log.c_str());
    Start start;
    start.milliseconds = std::chrono::duration<double, std::milli>(idle - started).count();
    std::sscanf(line->c_str(), "idle %d %lf", &start.objects, &start.processorMilliseconds);
    return start;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures {
    Start first;
    std::vector<double> timed;
    std::vector<double> processor;
    int objects = 0;
};

void printFigures(const char* name, const Figures& figures) {
    std::printf("%-24s %8.1f %8.1f %8.1f %8.1f %10.1f %8d\n", name, median(figures.timed),
                *std::min_element(figures.timed.begin(), figures.timed.end()),
                *std::max_element(figures.timed.begin(), figures.timed.end()), figures.first.milliseconds,
                median(figures.processor), figures.objects);
}

// A home whose library holds `tracks` generated tracks below <home>/Music, one folder per artist and
// album, each folder there; false when it could not be made.
bool makeLibraryHome(const std::filesystem::path& home, int tracks) {
    if (tracks == 0) {
        return true;
    }
    const QString music = QString::fromStdString((home / "Music").string());
    QList<AudioMetadata> library = BenchLibrary::generateTracks(tracks);
    for (AudioMetadata& track : library) {
        track.filePath = music + track.filePath.mid(QStringLiteral("/music").size());
        if (!QDir().mkpath(QFileInfo(track.filePath).path()))
            return false;
    }
    const QString data = QString::fromStdString((home / "data" / "Velmora").string());
    QDir().mkpath(data);
    DatabaseManager db(data + QStringLiteral("/Velmora.sqlite"));
    BenchLibrary::importLikeScan(db, library);
    return db.execute(QStringLiteral("INSERT INTO library_paths (path, date_added) VALUES (?, 1)"),
                      {music}) &&
           !db.damage();
}

int folderCount(const std::filesystem::path& root) {
    std::error_code error;
    int count = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        count += it->is_directory() ? 1 : 0;
    return count;
}

std::vector<int> librarySizes(const char* text) {
    std::vector<int> sizes;
    for (const char* at = text; *at;) {
        char* end = nullptr;
        sizes.push_back(std::max(0, int(std::strtol(at, &end, 10))));
        at = *end == ',' ? end + 1 : end;
        if (end == at && *at)
            break;
    }
    return sizes;
}

// Times `starts` alternate starts of the bare window and of Velmora; false when a probe failed.
bool compare(Probe (&probes)[2], int starts, Figures (&figures)[2]) {
    for (int i = 0; i < 2; ++i) {
        const std::optional<Start> first = startOnce(probes[i]);
        if (!first)
            return false;
        figures[i].first = *first;
    }
    for (int run = 0; run < starts; ++run) {
        for (int i = 0; i < 2; ++i) {
            const std::optional<Start> start = startOnce(probes[i]);
            if (!start)
                return false;
            figures[i].timed.push_back(start->milliseconds);
            figures[i].processor.push_back(start->processorMilliseconds);
            figures[i].objects = start->objects;
        }
    }
    return true;
}

// Remote control on, on a port of its own, as the settings sheet leaves it.
bool switchOnRemoteControl(const std::filesystem::path& home) {
    const QString folder = QString::fromStdString((home / "config" / "Velmora").string());
    QDir().mkpath(folder);
    QFile preferences(folder + QStringLiteral("/preferences.json"));
    return preferences.open(QIODevice::WriteOnly) &&
           preferences.write("{\"remoteControlEnabled\": true, \"remoteControlPort\": 38741}\n") > 0;
}

// Twenty small scripts of the usual kind: a header, a handler or two, a line logged at load.
bool writeScripts(const std::filesystem::path& home, int count) {
    const QString folder = QString::fromStdString((home / "data" / "Velmora" / "Scripts").string());
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/script-%1.js").arg(i, 2, 10, QLatin1Char('0')));
        const QByteArray text = QStringLiteral("// @name Script %1\n// @description Follows the player\n"
                                               "// @event trackChanged\n"
                                               "velmora.on('trackChanged', function(t) { if (t) console.log(t.title); });\n"
                                               "velmora.on('playbackPaused', function() { console.log('paused'); });\n"
                                               "console.log('loaded', %1);\n")
                                    .arg(i)
                                    .toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return false;
    }
    return true;
}

// Velmora with 20 scripts against Velmora with an empty Scripts folder, alternating.
int compareScripts(const std::filesystem::path& work, const char* velmora, int starts, int tracks) {
    const std::filesystem::path empty = work / "velmora-no-scripts";
    const std::filesystem::path full = work / "velmora-20-scripts";
    if (!makeLibraryHome(empty, tracks) || !makeLibraryHome(full, tracks) || !writeScripts(empty, 0) ||
        !writeScripts(full, 20)) {
        std::fprintf(stderr, "StartupBench: the homes with scripts could not be made in %s\n", work.c_str());
        return 1;
    }
    Probe probes[] = {{"empty Scripts folder", velmora, empty}, {"20 scripts", velmora, full}};
    Figures figures[2];
    if (!compare(probes, starts, figures)) {
        std::fprintf(stderr, "StartupBench: a probe failed; its files stay in %s\n", work.c_str());
        return 1;
    }
    printFigures(probes[0].name, figures[0]);
    printFigures(probes[1].name, figures[1]);
    const double delta = median(figures[1].timed) - median(figures[0].timed);
    constexpr double aimMs = 2.0;
    std::printf("  %d tracks; 20 scripts - empty folder (medians): %+.2f ms  (aim <= %.0f: %s)\n", tracks, delta,
                aimMs, delta <= aimMs ? "met" : "missed");
    std::filesystem::remove_all(work);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // the database queue that makes the libraries is a Qt thread
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const char* velmora = argc > 2 && std::strcmp(argv[2], "-") != 0 ? argv[2] : VELMORA_STARTUP_PROBE;
    const std::vector<int> sizes = librarySizes(argc > 3 ? argv[3] : "0,20000,100000");
    const bool remote = argc > 4 && std::strcmp(argv[4], "remote") == 0;
    const bool scripts = argc > 4 && std::strcmp(argv[4], "scripts") == 0;
    char pattern[] = "/tmp/velmora-startup-bench.XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("StartupBench: temporary folder");
        return 1;
    }
    const std::filesystem::path work = pattern;
    std::printf("Start to first idle main loop, offscreen platform, %d starts each (ms)%s\n", starts,
                remote ? ", remote control on" : "");
    std::printf("%-24s %8s %8s %8s %8s %10s %8s\n", "", "median", "min", "max", "first", "processor",
                "objects");
    if (scripts) {
        return compareScripts(work, velmora, starts, sizes.empty() ? 0 : sizes.front());
    }
    std::vector<std::pair<int, double>> medians;
    for (const int tracks : sizes) {
        const std::filesystem::path home = work / ("velmora-" + std::to_string(tracks));
        if (!makeLibraryHome(home, tracks) || (remote && !switchOnRemoteControl(home))) {
            std::fprintf(stderr, "StartupBench: the library of %d tracks could not be made in %s\n", tracks,
                         home.c_str());
            return 1;
        }
        Probe probes[] = {{"bare Qt window", BARE_WINDOW_PROBE, work / "bare"}, {"Velmora", velmora, home}};
        Figures figures[2];
        if (!compare(probes, starts, figures)) {
            std::fprintf(stderr, "StartupBench: a probe failed; its files stay in %s\n", work.c_str());
            return 1;
        }
        const std::string label = "Velmora, " + std::to_string(tracks) + " tracks";
        printFigures(probes[0].name, figures[0]);
        printFigures(label.c_str(), figures[1]);
        const double ratio = median(figures[1].timed) / median(figures[0].timed);
        std::printf("  %d folders; ratio Velmora / bare window (medians): %.2f  (aim <= %.1f: %s); processor "
                    "time %.2f\n",
                    tracks ? folderCount(home / "Music") : 0, ratio, kAim, ratio <= kAim ? "met" : "missed",
                    median(figures[1].processor) / median(figures[0].processor));
        medians.emplace_back(tracks, median(figures[1].timed));
    }
    const auto at = [&](int tracks) {
        const auto found =
            std::find_if(medians.begin(), medians.end(), [&](auto& m) { return m.first == tracks; });
        return found == medians.end() ? std::optional<double>() : std::optional<double>(found->second);
    };
    if (at(20000) && at(100000)) {
        const double growth = *at(100000) - *at(20000);
        std::printf("from 20,000 to 100,000 tracks: %+.1f ms  (aim <= %.0f: %s)\n", growth, kGrowthAimMs,
                    growth <= kGrowthAimMs ? "met" : "missed");
    }
    std::filesystem::remove_all(work);
    return 0;
}
