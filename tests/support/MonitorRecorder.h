#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Records a sink's monitor as float stereo on a thread of its own, and can put a click on the
// sink's right channel through a stream of its own whose delay the server reports: the click marks
// in the recording the moment a test acted, so how long an effect took to be heard is a distance
// in frames.
class MonitorRecorder {
public:
    using Clock = std::chrono::steady_clock;

    // `server` empty: the default server.
    MonitorRecorder(QString server, QString sink, int sampleRate);
    ~MonitorRecorder();

    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Once audio arrives and the click stream plays.
    bool start();
    void stop();

    // Clicks now; returns how long after this call the click is heard (the click stream's buffer).
    std::chrono::duration<double> click();

    std::vector<float> channel(int index) const;
    // The left channel for `seconds` from `afterSeconds` after this call on, found in the recording by
    // a click (the recording reaches the test late and in bursts). `wait` lets the caller's event loop
    // run for the milliseconds it is given; empty, with `why` set, when it never arrives.
    std::vector<float> heard(double afterSeconds, double seconds, const std::function<void(int)>& wait,
                             QString* why);
    // Frames of the recording where a click begins (the right channel leaves the left one).
    std::vector<std::int64_t> clicks() const;

private:
    void record(void* stream);
    void play(void* stream);

    QString server_;
    QString sink_;
    int sampleRate_;
    std::thread recordThread_;
    std::thread clickThread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> receiving_{false};
    std::atomic<bool> clickWanted_{false};
    std::atomic<bool> clickWritten_{false};
    std::atomic<std::int64_t> clickLatencyMicroseconds_{0};
    Clock::time_point clickWrittenAt_;
    mutable std::mutex mutex_;
    std::vector<float> samples_;
};
