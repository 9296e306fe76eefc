/*
 * open() starts a thread that renders 10 ms of audio at a time into one reused buffer, until
 * close() sets the stop flag and joins it, which may last out the current sleep.
 */
#include "audio/output/NullOutputBackend.h"

#include <chrono>
#include <cmath>

namespace {
constexpr double kPeriodSeconds = 0.010;
} // namespace

NullOutputBackend::~NullOutputBackend() {
    close();
}

Status NullOutputBackend::open(double sampleRate, int channels, Renderer& renderer) {
    close();
    if (sampleRate <= 0 || channels <= 0) {
        return Status::failure(QStringLiteral("Invalid output format"));
    }
    // close() has just left the flag set; without this reset the new thread would end before its
    // first period.
    stopping_.store(false);
    thread_ = std::thread([this, sampleRate, channels, r = &renderer] { run(sampleRate, channels, r); });
    return Status::success();
}

void NullOutputBackend::close() {
    stopping_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
}

void NullOutputBackend::run(double sampleRate, int channels, Renderer* renderer) {
    const int frames = static_cast<int>(std::lround(sampleRate * kPeriodSeconds));
    std::vector<float> buffer(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(frames / sampleRate));
    auto next = std::chrono::steady_clock::now();
    while (!stopping_.load()) {
        renderer->renderDevice(buffer.data(), frames);
        renderer->deviceHolds(0, true); // a period is "heard" as it is taken
        // Stepping from the last deadline, not from the present time, keeps render time and late
        // wake-ups from adding up as drift.
        next += period;
        std::this_thread::sleep_until(next);
    }
}
