#pragma once

#include "audio/output/AudioOutputBackend.h"
#include "audio/output/OutputClock.h"
#include "shared/Result.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class RenderedEngine;

// The process's one output stream: it sums every running engine (the current player, a pre-opened
// next one, one fading out), resamples each to the device rate when their rates differ, applies
// each engine's gain with a short ramp, and hands over from an ending engine to its prepared
// successor inside the same render call. The backend's thread renders; everything else here runs
// on normal threads.
class AudioOutput : public AudioOutputBackend::Renderer {
public:
    // Receives device trouble on the output's supervisor thread: the stream was lost
    // (recovered = false) or came back (recovered = true).
    using StreamListener = std::function<void(const QString& message, bool recovered)>;

    struct Statistics {
        std::uint64_t callbacks = 0;
        std::uint64_t worstCallbackNanoseconds = 0;
        // Since the device opened, not reset: it ran out of what we had rendered.
        std::uint64_t deviceUnderflows = 0;
    };

    // The program's output: PulseAudio, or the clocked null sink when no server answers.
    static std::shared_ptr<AudioOutput> shared();
    // An output on `backend`, opened at `sampleRate` (0: the backend's preferred rate).
    static Result<std::shared_ptr<AudioOutput>> create(std::unique_ptr<AudioOutputBackend> backend,
                                                       double sampleRate = 0);
    // An output whose backend is opened when something first needs it (an engine joins, the rate
    // is asked for), not now: connecting to the sound server costs start-up time that most starts
    // spend before anything plays. If `backend` cannot open then, `fallback` is opened at
    // `fallbackRate` in its place.
    static std::shared_ptr<AudioOutput> createDeferred(std::unique_ptr<AudioOutputBackend> backend,
                                                       std::unique_ptr<AudioOutputBackend> fallback,
                                                       double fallbackRate);
    ~AudioOutput() override;

    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Both open a deferred backend first.
    double sampleRate() const;
    QString backendName() const;
    int channels() const { return 2; }
    bool isStreamHealthy() const { return healthy_.load(); }
    // False only while a deferred backend has not been needed yet.
    bool isOpened() const { return opened_.load(std::memory_order_acquire); }

    // Reopens the stream at another rate without stopping the engines; the players are told to
    // reconfigure their graphs.
    Status setSampleRate(double sampleRate);
    // Moves the output to another backend (exclusive device access and back). On failure the
    // previous backend stays.
    Status replaceBackend(std::unique_ptr<AudioOutputBackend> backend, double sampleRate = 0);
    void setStreamListener(StreamListener listener);

    // What a control call does to an engine, for the audio the device already holds of it.
    enum class Change {
        Level,   // its gain moved: what is buffered is heard again at the new gain
        Pause,   // it stops: its buffered frames are kept and heard first when it resumes
        Resume,  // it starts: from what is heard now on, not after the buffer
        Restart, // a seek or a stop: its buffered frames are dropped
    };
    // Runs `apply` (which changes `engine` that way) so that it is heard at once rather than after
    // the device's buffer; the other engines go on undisturbed.
    void applyNow(const RenderedEngine& engine, Change change, const std::function<void()>& apply);
    // The most audio the device holds ahead of what is heard.
    double bufferSeconds() const;
    // Any thread, without asking the device: the device frame being heard now (what was rendered
    // less what the device still holds). Engines' heard tracks are indexed by it.
    double heardFrame() const noexcept { return clock_.heardFrame(); }
    // Seconds until device frame `frame` is heard (0 when it already was).
    double secondsUntilHeard(std::int64_t frame) const noexcept;

    // How long the output goes without sound before it corks the stream, so the sound server (and
    // the device behind it) may sleep: soon once no engine runs (stopped, the queue ended), later
    // while one is paused, where a quick resume should not pay the device's wake-up. Any control
    // call uncorks at once.
    struct IdleDelays {
        double stopped = 1.0;
        // Most pauses are a few seconds long (a question, the door): those stay as they were.
        double paused = 10.0;
    };
    void setIdleDelays(IdleDelays delays);
    bool isCorked() const;

    // Offline backends only: renders `frames` device frames on the calling thread.
    std::vector<float> renderOffline(std::int64_t frames);

    Statistics statistics() const;
    void resetStatistics();

    // Engines register themselves (AudioEngine::create / ~AudioEngine).
    void addEngine(RenderedEngine* engine);
    void removeEngine(RenderedEngine* engine);
    void engineFormatChanged(RenderedEngine* engine);

    void renderDevice(float* out, int frames) noexcept override;
    std::int64_t rewindDevice(std::int64_t frames) noexcept override;
    void deviceHolds(std::int64_t frames, bool running) noexcept override;

private:
    struct Slot;
    struct SlotList;

    explicit AudioOutput(std::unique_ptr<AudioOutputBackend> backend);

    Status openBackend(double sampleRate);
    void ensureOpen() const;
    void openDeferred();
    double rate() const { return sampleRate_.load(std::memory_order_acquire); }
    std::unique_ptr<Slot> makeSlot(RenderedEngine* engine) const;
    void replaceSlots(std::vector<std::unique_ptr<Slot>> slots);
    void announceReconfiguration();
    void supervise();
    void checkStream();
    void corkWhenIdle();
    void setCorkedState(bool corked);
    bool anyEngineRunning();

    SlotList* acquireList() noexcept;
    void renderChunk(const SlotList& list, float* out, int frames) noexcept;
    void renderSlot(const SlotList& list, Slot& slot, float* out, int from, int frames, int depth) noexcept;
    int replaySlot(Slot& slot, float* out, int frames) noexcept;
    int pullSlot(Slot& slot, float* dest, int frames, bool& ended) noexcept;
    void record(Slot& slot, int from, int frames, const float* samples, float gain) noexcept;
    static void keepForResume(Slot& slot, std::int64_t from, std::int64_t frames) noexcept;
    // Source seconds per device frame for the slot's engine now.
    double secondsPerFrame(const Slot& slot) const noexcept;
    // The source position of the next frame the slot gives out: what a resume replays comes first.
    double nextHeardSeconds(const Slot& slot) const noexcept;
    static std::size_t resamplerInput(void* context, const float** data, std::size_t requested);

    // Lock order: backendMutex_, the backend's own lock, slotsMutex_.
    mutable std::timed_mutex backendMutex_;
    std::unique_ptr<AudioOutputBackend> backend_;
    StreamListener listener_;
    std::mutex slotsMutex_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::unique_ptr<SlotList> ownedList_;

    std::atomic<SlotList*> list_{nullptr};
    std::atomic<SlotList*> listInUse_{nullptr};
    std::atomic<double> sampleRate_{0};
    std::atomic<double> bufferSeconds_{0};
    // A rewrite never goes back before this device frame (engines that left had frames up to it).
    std::atomic<std::int64_t> noRewriteBefore_{0};
    std::atomic<bool> healthy_{false};
    std::atomic<bool> opened_{false};
    mutable std::once_flag openOnce_;
    // Under backendMutex_.
    bool corked_ = false;
    // corked_ as the supervisor may read it without the lock.
    std::atomic<bool> supervisorMayRest_{false};
    IdleDelays idleDelays_;
    // When something was last heard, or a control call came (steady clock).
    std::atomic<std::int64_t> lastSoundNanoseconds_{0};
    std::unique_ptr<AudioOutputBackend> fallback_;
    double fallbackRate_ = 0;
    std::atomic<std::uint64_t> callbacks_{0};
    std::atomic<std::uint64_t> worstNanoseconds_{0};

    // Output thread only (or whoever renders while the backend keeps its thread out).
    std::vector<float> scratch_;
    std::uint64_t cycle_ = 0;
    std::int64_t deviceFrame_ = 0; // frames written to the device so far
    OutputClock clock_;

    std::atomic<bool> stopping_{false};
    std::mutex supervisorMutex_; // lets the supervisor's wait end at once when the output goes
    std::condition_variable supervisorWake_;
    std::thread supervisor_;
};
