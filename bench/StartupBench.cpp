// Start to the first idle main loop: Velmora against a bare Qt widgets window, side by side. Each run
// starts a probe program (bench/startup: Velmora's own entry, or the bare window, both with the
// first-idle marker) on the offscreen platform with a home of its own, and times from the spawn to
// the probe's "idle" line, so the dynamic loader is included. The first start of each probe creates
// its files (for Velmora the library) and is shown apart; the timed starts alternate.
//   StartupBench [starts per program, default 21] [another Velmora probe, to compare two builds]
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
constexpr double kAim = 1.5;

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
    std::printf("%-16s %8.1f %8.1f %8.1f %8.1f %10.1f %8d\n", name, median(figures.timed),
                *std::min_element(figures.timed.begin(), figures.timed.end()),
                *std::max_element(figures.timed.begin(), figures.timed.end()), figures.first.milliseconds,
                median(figures.processor), figures.objects);
}

} // namespace

int main(int argc, char** argv) {
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    char pattern[] = "/tmp/velmora-startup-bench.XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("StartupBench: temporary folder");
        return 1;
    }
    const std::filesystem::path work = pattern;
    Probe probes[] = {{"bare Qt window", BARE_WINDOW_PROBE, work / "bare"},
                      {"Velmora", argc > 2 ? argv[2] : VELMORA_STARTUP_PROBE, work / "velmora"}};
    Figures figures[2];
    bool failed = false;
    for (int i = 0; i < 2 && !failed; ++i) {
        const std::optional<Start> first = startOnce(probes[i]);
        failed = !first;
        if (first)
            figures[i].first = *first;
    }
    for (int run = 0; run < starts && !failed; ++run) {
        for (int i = 0; i < 2 && !failed; ++i) {
            const std::optional<Start> start = startOnce(probes[i]);
            failed = !start;
            if (start) {
                figures[i].timed.push_back(start->milliseconds);
                figures[i].processor.push_back(start->processorMilliseconds);
                figures[i].objects = start->objects;
            }
        }
    }
    if (failed) {
        std::fprintf(stderr, "StartupBench: a probe failed; its files stay in %s\n", work.c_str());
        return 1;
    }
    std::printf("Start to first idle main loop, offscreen platform, %d starts each (ms)\n", starts);
    std::printf("%-16s %8s %8s %8s %8s %10s %8s\n", "", "median", "min", "max", "first", "processor",
                "objects");
    printFigures(probes[0].name, figures[0]);
    printFigures(probes[1].name, figures[1]);
    const double ratio = median(figures[1].timed) / median(figures[0].timed);
    std::printf("ratio Velmora / bare window (medians): %.2f  (aim <= %.1f: %s); processor time %.2f\n",
                ratio, kAim, ratio <= kAim ? "met" : "missed",
                median(figures[1].processor) / median(figures[0].processor));
    std::filesystem::remove_all(work);
    return 0;
}
