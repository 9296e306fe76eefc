/*
 * Measures when a sound is heard by recording a sink's monitor while a second stream plays silence
 * into the same sink, with a click put in on request. start() opens both PulseAudio streams and
 * gives each to its own thread, which frees it on leaving its loop. The recording grows in
 * samples_ under mutex_, and atomics carry the click's request, completion and delay between the
 * test's thread and the playing one. heard() ties them together: it clicks, finds the click in the
 * recording and counts frames from there.
 */
#include "support/MonitorRecorder.h"

#include <pulse/simple.h>

#include <QThread>

#include <cmath>

namespace {
constexpr int kFragmentFrames = 128;
constexpr int kClickFrames = 64;
// The click stream writes this little at a time, so a click waits at most this long.
constexpr int kClickChunkFrames = 64;

pa_simple* connect(const QString& server, const QString& device, pa_stream_direction_t direction,
                   int sampleRate, const pa_buffer_attr& attributes) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(sampleRate), 2};
    const QByteArray address = server.toUtf8();
    const QByteArray name = device.toUtf8();
    int error = 0;
    return pa_simple_new(server.isEmpty() ? nullptr : address.constData(), "Velmora tests", direction,
                         name.constData(), "test monitor", &spec, nullptr, &attributes, &error);
}
} // namespace

MonitorRecorder::MonitorRecorder(QString server, QString sink, int sampleRate)
    : server_(std::move(server)), sink_(std::move(sink)), sampleRate_(sampleRate) {}

MonitorRecorder::~MonitorRecorder() {
    stop();
}

bool MonitorRecorder::start() {
    pa_buffer_attr recording{};
    recording.maxlength = static_cast<std::uint32_t>(-1);
    // In bytes: 128 frames of 2 floats are 1024, about 2.7 ms at 48 kHz. Small fragments keep the
    // recording close behind the sound.
    recording.fragsize = kFragmentFrames * 2 * sizeof(float);
    pa_simple* in =
        connect(server_, sink_ + QStringLiteral(".monitor"), PA_STREAM_RECORD, sampleRate_, recording);
    pa_buffer_attr clicking{};
    clicking.maxlength = static_cast<std::uint32_t>(-1);
    // As much buffer as the player asks for: the sink then holds as much ahead as it does for the
    // player alone, and the click's own delay is what the server reports.
    clicking.tlength = static_cast<std::uint32_t>(sampleRate_ * 6 / 10) * 2 * sizeof(float);
    clicking.prebuf = static_cast<std::uint32_t>(-1);
    clicking.minreq = static_cast<std::uint32_t>(-1);
    pa_simple* out = connect(server_, sink_, PA_STREAM_PLAYBACK, sampleRate_, clicking);
    if (!in || !out) {
        if (in) {
            pa_simple_free(in);
        }
        if (out) {
            pa_simple_free(out);
        }
        return false;
    }
    stopping_.store(false);
    recordThread_ = std::thread([this, in] { record(in); });
    clickThread_ = std::thread([this, out] { play(out); });
    // Waits up to 5 s (500 times 10 ms) for the first recorded fragment. On a time-out the threads
    // keep running until stop() or the destructor.
    for (int waited = 0; waited < 500 && !receiving_.load(); ++waited) {
        QThread::msleep(10);
    }
    return receiving_.load();
}

void MonitorRecorder::stop() {
    // The threads look at this flag between blocking reads and writes, so each finishes its
    // current chunk before the join returns.
    stopping_.store(true);
    if (recordThread_.joinable()) {
        recordThread_.join();
    }
    if (clickThread_.joinable()) {
        clickThread_.join();
    }
}

void MonitorRecorder::record(void* opaque) {
    auto* stream = static_cast<pa_simple*>(opaque);
    std::vector<float> fragment(kFragmentFrames * 2);
    while (!stopping_.load()) {
        int error = 0;
        if (pa_simple_read(stream, fragment.data(), fragment.size() * sizeof(float), &error) < 0) {
            break;
        }
        receiving_.store(true);
        std::lock_guard lock(mutex_);
        samples_.insert(samples_.end(), fragment.begin(), fragment.end());
    }
    pa_simple_free(stream);
}

void MonitorRecorder::play(void* opaque) {
    auto* stream = static_cast<pa_simple*>(opaque);
    std::vector<float> silence(kClickChunkFrames * 2, 0.0f);
    std::vector<float> click(kClickFrames * 2, 0.0f);
    for (int f = 0; f < kClickFrames; ++f) {
        // Only the right sample of each frame is set; the left stays silent, which is what
        // clicks() looks for and why heard() can return the left channel without the click.
        click[static_cast<std::size_t>(f) * 2 + 1] = 0.9f;
    }
    while (!stopping_.load()) {
        // The exchange takes the request and clears it in one step, so one call to click() gives
        // one click.
        const bool clicking = clickWanted_.exchange(false);
        const std::vector<float>& chunk = clicking ? click : silence;
        int error = 0;
        if (clicking) {
            // Heard once what the stream holds ahead of it has played.
            const pa_usec_t latency = pa_simple_get_latency(stream, &error);
            clickLatencyMicroseconds_.store(static_cast<std::int64_t>(latency));
        }
        if (pa_simple_write(stream, chunk.data(), chunk.size() * sizeof(float), &error) < 0) {
            break;
        }
        if (clicking) {
            {
                std::lock_guard lock(mutex_);
                clickWrittenAt_ = Clock::now();
            }
            // Set last, after the delay and the time are stored, because click() reads both as
            // soon as it sees this flag.
            clickWritten_.store(true);
        }
    }
    pa_simple_free(stream);
}

// Needs the click stream running, since it waits until play() has written the click.
std::chrono::duration<double> MonitorRecorder::click() {
    const auto asked = Clock::now();
    clickWritten_.store(false);
    clickWanted_.store(true);
    while (!clickWritten_.load()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::lock_guard lock(mutex_);
    // Time until the write plus the delay reported just before it: written after 3 ms with 600 ms
    // queued ahead, the click is heard 603 ms after the call.
    return (clickWrittenAt_ - asked) + std::chrono::microseconds(clickLatencyMicroseconds_.load());
}

std::vector<float> MonitorRecorder::channel(int index) const {
    std::lock_guard lock(mutex_);
    std::vector<float> mono(samples_.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        mono[i] = samples_[i * 2 + static_cast<std::size_t>(index)];
    }
    return mono;
}

std::vector<float> MonitorRecorder::heard(double afterSeconds, double seconds,
                                          const std::function<void(int)>& wait, QString* why) {
    // Clicks already recorded are counted first, so found[before] is the new one even after
    // earlier calls.
    const std::size_t before = clicks().size();
    const double latency = click().count();
    std::vector<std::int64_t> found;
    for (int i = 0; i < 200 && found.size() <= before; ++i) {
        wait(50);
        found = clicks();
    }
    if (found.size() <= before) {
        *why = QStringLiteral("the click was not recorded");
        return {};
    }
    // The click sits `latency` after the call, so going back by that much gives the call's own
    // frame. At 48 kHz, with a latency of 0.6 s and afterSeconds 1.0, the range starts 0.4 s or
    // 19200 frames after the click; a smaller afterSeconds than the latency starts before it.
    const std::int64_t from = found[before] + std::llround((afterSeconds - latency) * sampleRate_);
    const std::int64_t to = from + std::llround(seconds * sampleRate_);
    std::vector<float> left;
    // The recording trails what is played, so up to 200 more waits of 50 ms let it reach the end
    // of the range.
    for (int i = 0; i < 200 && std::ssize(left) < to; ++i) {
        wait(50);
        left = channel(0);
    }
    if (from < 0 || std::ssize(left) < to) {
        *why = QStringLiteral("the recording did not reach the moment");
        return {};
    }
    return {left.begin() + from, left.begin() + to};
}

std::vector<std::int64_t> MonitorRecorder::clicks() const {
    std::lock_guard lock(mutex_);
    std::vector<std::int64_t> found;
    for (std::size_t f = 0; f < samples_.size() / 2; ++f) {
        // Sound that is equal on both channels cancels out in the difference, leaving the click's
        // 0.9 to pass 0.5. A click found at frame 1000 hides frames up to 1064, so its 64 frames
        // count once.
        if (std::abs(samples_[f * 2 + 1] - samples_[f * 2]) > 0.5f &&
            (found.empty() || static_cast<std::int64_t>(f) > found.back() + kClickFrames)) {
            found.push_back(static_cast<std::int64_t>(f));
        }
    }
    return found;
}
