#include "audio/output/AudioOutput.h"

#include "audio/output/HeardPositionTrack.h"
#include "audio/output/NullOutputBackend.h"
#include "audio/output/PulseOutputBackend.h"
#include "audio/output/RenderedEngine.h"
#include "audio/output/SoxrResampler.h"
#include "audio/output/VolumeRamp.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
constexpr double kFallbackRate = 48000;
constexpr auto kSupervisorTick = std::chrono::milliseconds(100);
// A corked stream has nothing to cork and no sound to lose: a slower look keeps an idle program still.
constexpr auto kCorkedSupervisorTick = std::chrono::milliseconds(1000);
constexpr auto kReopenInterval = std::chrono::milliseconds(1000);
// A chain of successors this long inside one render call means files of a few samples each.
constexpr int kMaxHandOversPerChunk = 8;
// How far back the output keeps what it rendered, per engine: more than the device buffers.
constexpr double kHistoryMarginSeconds = 0.5;
// A paused engine may hold what was buffered of it twice over (paused again before it was heard).
constexpr int kPendingBuffers = 2;
// In a slot's gain history: the frame had nothing of the engine (paused, prepared, not running).
constexpr float kNotDelivered = -1.0f;
// How long a control call waits for the device before it applies its change unrewritten.
constexpr auto kApplyWait = std::chrono::milliseconds(50);

std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

struct AudioOutput::Slot {
    RenderedEngine* engine = nullptr;
    double engineRate = 0;
    std::unique_ptr<SoxrResampler> resampler;
    std::vector<float> input = std::vector<float>(static_cast<std::size_t>(kMaxRenderFrames) * 2);
    std::vector<float> output = std::vector<float>(static_cast<std::size_t>(kMaxRenderFrames) * 2);
    VolumeRamp ramp;
    std::uint64_t cycle = 0;
    bool inputEnded = false;
    bool endHandled = false;

    // The engine's last frames as rendered before its gain, and the gain each was heard at
    // (kNotDelivered: none of the engine), indexed by device frame: what a rewrite plays again.
    std::int64_t historyFrames = 0;
    std::vector<float> history;
    std::vector<float> gains;
    // Frames still to come from the history in this render (a rewrite in progress).
    std::int64_t replay = 0;
    // Buffered frames a pause took back from the device; heard first when the engine resumes.
    std::vector<float> pending;
    std::int64_t pendingFrames = 0;
    std::int64_t pendingRead = 0;
    // Set by applyNow for the rewrite that follows it; under backendMutex_.
    std::optional<AudioOutput::Change> change;
    // The device frame after the last one that had some of the engine.
    std::atomic<std::int64_t> deliveredUntil{0};

    std::size_t historyIndex(std::int64_t frame) const {
        return static_cast<std::size_t>(frame % historyFrames);
    }
};

struct AudioOutput::SlotList {
    std::vector<Slot*> entries;
};

std::shared_ptr<AudioOutput> AudioOutput::shared() {
    static const std::shared_ptr<AudioOutput> instance = createDeferred(
        std::make_unique<PulseOutputBackend>(), std::make_unique<NullOutputBackend>(), kFallbackRate);
    return instance;
}

std::shared_ptr<AudioOutput> AudioOutput::createDeferred(std::unique_ptr<AudioOutputBackend> backend,
                                                         std::unique_ptr<AudioOutputBackend> fallback,
                                                         double fallbackRate) {
    std::shared_ptr<AudioOutput> output(new AudioOutput(std::move(backend)));
    output->fallback_ = std::move(fallback);
    output->fallbackRate_ = fallbackRate;
    return output;
}

void AudioOutput::ensureOpen() const {
    if (opened_.load(std::memory_order_acquire)) {
        return;
    }
    std::call_once(openOnce_, [this] { const_cast<AudioOutput*>(this)->openDeferred(); });
}

void AudioOutput::openDeferred() {
    std::lock_guard lock(backendMutex_);
    if (!openBackend(0) && fallback_) {
        backend_->close();
        backend_ = std::move(fallback_);
        (void)openBackend(fallbackRate_);
    }
    fallback_.reset();
    opened_.store(true, std::memory_order_release);
}

Result<std::shared_ptr<AudioOutput>> AudioOutput::create(std::unique_ptr<AudioOutputBackend> backend,
                                                         double sampleRate) {
    std::shared_ptr<AudioOutput> output(new AudioOutput(std::move(backend)));
    std::lock_guard lock(output->backendMutex_);
    if (Status opened = output->openBackend(sampleRate); !opened) {
        return opened.error();
    }
    output->opened_.store(true, std::memory_order_release);
    return output;
}

AudioOutput::AudioOutput(std::unique_ptr<AudioOutputBackend> backend)
    : backend_(std::move(backend)), ownedList_(std::make_unique<SlotList>()),
      scratch_(static_cast<std::size_t>(kMaxRenderFrames) * 2) {
    list_.store(ownedList_.get());
    supervisor_ = std::thread([this] { supervise(); });
}

AudioOutput::~AudioOutput() {
    {
        std::lock_guard lock(supervisorMutex_);
        stopping_.store(true);
    }
    supervisorWake_.notify_all();
    supervisor_.join();
    std::lock_guard lock(backendMutex_);
    backend_->close();
}

QString AudioOutput::backendName() const {
    ensureOpen();
    std::lock_guard lock(backendMutex_);
    return backend_->name();
}

double AudioOutput::sampleRate() const {
    ensureOpen();
    return rate();
}

double AudioOutput::bufferSeconds() const {
    ensureOpen();
    return bufferSeconds_.load(std::memory_order_relaxed);
}

// Called with backendMutex_ held.
Status AudioOutput::openBackend(double sampleRate) {
    double rate = sampleRate > 0 ? sampleRate : backend_->preferredSampleRate();
    if (rate <= 0) {
        rate = kFallbackRate;
    }
    if (Status opened = backend_->open(rate, channels(), *this); !opened) {
        healthy_.store(false);
        return opened;
    }
    sampleRate_.store(rate, std::memory_order_release);
    bufferSeconds_.store(backend_->bufferSeconds(), std::memory_order_relaxed);
    healthy_.store(true);
    setCorkedState(false); // a new stream runs
    lastSoundNanoseconds_.store(steadyNanoseconds(), std::memory_order_relaxed);
    return Status::success();
}

void AudioOutput::setIdleDelays(IdleDelays delays) {
    std::lock_guard lock(backendMutex_);
    idleDelays_ = delays;
}

// Called with backendMutex_ held.
void AudioOutput::setCorkedState(bool corked) {
    corked_ = corked;
    supervisorMayRest_.store(corked, std::memory_order_relaxed);
}

bool AudioOutput::isCorked() const {
    std::lock_guard lock(backendMutex_);
    return corked_;
}

bool AudioOutput::anyEngineRunning() {
    std::lock_guard lock(slotsMutex_);
    return std::any_of(slots_.begin(), slots_.end(),
                       [](const auto& slot) { return slot->engine->isRunning(); });
}

// Supervisor thread. A paused engine keeps running (only its source stops), a stopped one does not.
void AudioOutput::corkWhenIdle() {
    if (!opened_.load(std::memory_order_acquire) || !healthy_.load()) {
        return;
    }
    const bool paused = anyEngineRunning();
    std::unique_lock lock(backendMutex_, std::try_to_lock);
    if (!lock.owns_lock() || corked_) {
        return;
    }
    const double delay = paused ? idleDelays_.paused : idleDelays_.stopped;
    const double idle =
        static_cast<double>(steadyNanoseconds() - lastSoundNanoseconds_.load(std::memory_order_relaxed)) /
        1e9;
    if (idle >= delay) {
        setCorkedState(backend_->setCorked(true));
    }
}

Status AudioOutput::setSampleRate(double sampleRate) {
    if (!(sampleRate > 0)) {
        return Status::failure(QStringLiteral("Invalid sample rate"));
    }
    ensureOpen();
    {
        std::lock_guard lock(backendMutex_);
        if (sampleRate == rate() && healthy_.load()) {
            return Status::success();
        }
        backend_->close();
        sampleRate_.store(sampleRate, std::memory_order_release);
        {
            std::lock_guard slotsLock(slotsMutex_);
            std::vector<std::unique_ptr<Slot>> fresh;
            for (const auto& slot : slots_) {
                fresh.push_back(makeSlot(slot->engine));
            }
            replaceSlots(std::move(fresh));
        }
        if (Status opened = openBackend(sampleRate); !opened) {
            return opened;
        }
    }
    announceReconfiguration();
    return Status::success();
}

Status AudioOutput::replaceBackend(std::unique_ptr<AudioOutputBackend> backend, double sampleRate) {
    if (!backend) {
        return Status::failure(QStringLiteral("No output backend"));
    }
    ensureOpen();
    const double previousRate = rate();
    {
        std::lock_guard lock(backendMutex_);
        backend_->close();
        std::unique_ptr<AudioOutputBackend> previous = std::exchange(backend_, std::move(backend));
        if (Status opened = openBackend(sampleRate > 0 ? sampleRate : previousRate); !opened) {
            backend_ = std::move(previous);
            (void)openBackend(previousRate);
            return opened;
        }
        if (rate() != previousRate) {
            std::lock_guard slotsLock(slotsMutex_);
            std::vector<std::unique_ptr<Slot>> fresh;
            for (const auto& slot : slots_) {
                fresh.push_back(makeSlot(slot->engine));
            }
            replaceSlots(std::move(fresh));
        }
    }
    announceReconfiguration();
    return Status::success();
}

void AudioOutput::setStreamListener(StreamListener listener) {
    std::lock_guard lock(backendMutex_);
    listener_ = std::move(listener);
}

// Under the slots lock, so no engine can leave meanwhile; the engines only post a lock-free event.
void AudioOutput::announceReconfiguration() {
    std::lock_guard lock(slotsMutex_);
    for (const auto& slot : slots_) {
        slot->engine->requestReconfiguration();
    }
}

std::vector<float> AudioOutput::renderOffline(std::int64_t frames) {
    std::lock_guard lock(backendMutex_); // control calls apply between offline renders, not inside
    std::vector<float> out(static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)) * 2);
    for (std::int64_t done = 0; done < frames;) {
        const int chunk = static_cast<int>(std::min<std::int64_t>(kMaxRenderFrames, frames - done));
        renderDevice(out.data() + done * 2, chunk);
        done += chunk;
    }
    deviceHolds(0, false); // what is rendered offline counts as heard
    return out;
}

AudioOutput::Statistics AudioOutput::statistics() const {
    std::lock_guard lock(backendMutex_);
    return Statistics{callbacks_.load(), worstNanoseconds_.load(), backend_->underflowCount()};
}

void AudioOutput::resetStatistics() {
    callbacks_.store(0);
    worstNanoseconds_.store(0);
}

std::unique_ptr<AudioOutput::Slot> AudioOutput::makeSlot(RenderedEngine* engine) const {
    auto slot = std::make_unique<Slot>();
    slot->engine = engine;
    slot->engineRate = engine->sampleRate();
    slot->ramp.jumpTo(engine->outputGain());
    if (const double buffered = bufferSeconds_.load(std::memory_order_relaxed); buffered > 0) {
        slot->historyFrames = std::lround(rate() * (buffered + kHistoryMarginSeconds));
        slot->history.assign(static_cast<std::size_t>(slot->historyFrames) * 2, 0.0f);
        slot->gains.assign(static_cast<std::size_t>(slot->historyFrames), kNotDelivered);
        slot->pending.assign(static_cast<std::size_t>(slot->historyFrames) * 2 * kPendingBuffers, 0.0f);
    }
    // Equal rates pass the samples through untouched; only a mismatch gets a resampler.
    if (slot->engineRate > 0 && slot->engineRate != rate()) {
        Result<std::unique_ptr<SoxrResampler>> resampler = SoxrResampler::create(
            slot->engineRate, rate(), 2, &AudioOutput::resamplerInput, slot.get(), kMaxRenderFrames);
        if (resampler) {
            slot->resampler = std::move(resampler).value();
        } else {
            slot->engineRate = 0; // not renderable rather than played at the wrong speed
        }
    }
    return slot;
}

void AudioOutput::addEngine(RenderedEngine* engine) {
    ensureOpen();
    std::lock_guard lock(slotsMutex_);
    std::vector<std::unique_ptr<Slot>> fresh;
    for (auto& slot : slots_) {
        fresh.push_back(std::move(slot));
    }
    fresh.push_back(makeSlot(engine));
    replaceSlots(std::move(fresh));
}

void AudioOutput::removeEngine(RenderedEngine* engine) {
    std::lock_guard lock(slotsMutex_);
    std::vector<std::unique_ptr<Slot>> fresh;
    for (auto& slot : slots_) {
        if (slot->engine != engine) {
            fresh.push_back(std::move(slot));
        }
    }
    replaceSlots(std::move(fresh));
}

void AudioOutput::engineFormatChanged(RenderedEngine* engine) {
    std::lock_guard lock(slotsMutex_);
    std::vector<std::unique_ptr<Slot>> fresh;
    for (auto& slot : slots_) {
        fresh.push_back(slot->engine == engine ? makeSlot(engine) : std::move(slot));
    }
    replaceSlots(std::move(fresh));
}

// Called with slotsMutex_ held. Entries of slots_ that were moved out are null; the slots they
// had, and the old list, are freed only once the output thread has left the old list.
void AudioOutput::replaceSlots(std::vector<std::unique_ptr<Slot>> fresh) {
    std::vector<std::unique_ptr<Slot>> garbage;
    for (auto& slot : slots_) {
        if (slot) {
            // Its history goes with it: what the device holds of it can no longer be rewritten.
            const std::int64_t until = slot->deliveredUntil.load(std::memory_order_relaxed);
            if (until > noRewriteBefore_.load()) {
                noRewriteBefore_.store(until);
            }
            garbage.push_back(std::move(slot));
        }
    }
    slots_ = std::move(fresh);
    auto list = std::make_unique<SlotList>();
    for (const auto& slot : slots_) {
        list->entries.push_back(slot.get());
    }
    SlotList* old = ownedList_.get();
    list_.store(list.get());
    while (listInUse_.load() == old) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ownedList_ = std::move(list);
}

void AudioOutput::supervise() {
    auto lastAttempt = std::chrono::steady_clock::now();
    while (!stopping_.load()) {
        {
            std::unique_lock lock(supervisorMutex_);
            const bool resting = supervisorMayRest_.load(std::memory_order_relaxed);
            supervisorWake_.wait_for(lock, resting ? kCorkedSupervisorTick : kSupervisorTick,
                                     [this] { return stopping_.load(); });
        }
        if (!healthy_.load() && std::chrono::steady_clock::now() - lastAttempt < kReopenInterval) {
            continue;
        }
        lastAttempt = std::chrono::steady_clock::now();
        checkStream();
        corkWhenIdle();
    }
}

// A lost stream is reported once; then the same backend is reopened until the device is back.
void AudioOutput::checkStream() {
    if (!opened_.load(std::memory_order_acquire)) {
        return; // nothing has needed the stream yet: there is none to lose
    }
    StreamListener listener;
    QString message;
    bool recovered = false;
    {
        std::lock_guard lock(backendMutex_);
        if (healthy_.load()) {
            if (!backend_->hasFailed()) {
                return;
            }
            message = backend_->failureMessage();
            backend_->close();
            healthy_.store(false);
        } else {
            backend_->close();
            if (!openBackend(rate())) {
                return;
            }
            recovered = true;
            message = QStringLiteral("The sound output is back");
        }
        listener = listener_;
    }
    if (listener) {
        listener(message, recovered);
    }
}

AudioOutput::SlotList* AudioOutput::acquireList() noexcept {
    SlotList* list = list_.load();
    for (;;) {
        listInUse_.store(list);
        SlotList* again = list_.load();
        if (again == list) {
            return list;
        }
        list = again;
    }
}

void AudioOutput::applyNow(const RenderedEngine& engine, Change change, const std::function<void()>& apply) {
    // A backend being reopened (a lost server) is not waited for: the change then just happens.
    std::unique_lock lock(backendMutex_, kApplyWait);
    if (!lock.owns_lock()) {
        apply();
        return;
    }
    // Every call counts as use: the stream runs again before the change, and idles from here on.
    lastSoundNanoseconds_.store(steadyNanoseconds(), std::memory_order_relaxed);
    if (corked_ && backend_->setCorked(false)) {
        setCorkedState(false);
    }
    auto mark = [&](std::optional<Change> value) {
        std::lock_guard slotsLock(slotsMutex_);
        for (const auto& slot : slots_) {
            if (slot && (slot->engine == &engine || !value)) {
                slot->change = value;
            }
        }
    };
    backend_->applyNow([&] {
        apply();
        mark(change);
    });
    mark(std::nullopt); // a backend that did not rewrite leaves nothing for a later one
}

void AudioOutput::renderDevice(float* out, int frames) noexcept {
    const auto started = std::chrono::steady_clock::now();
    const SlotList* list = acquireList();
    std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * 2, 0.0f);
    const std::int64_t firstFrame = deviceFrame_;
    for (int done = 0; done < frames;) {
        const int chunk = std::min(kMaxRenderFrames, frames - done);
        ++cycle_;
        renderChunk(*list, out + static_cast<std::ptrdiff_t>(done) * 2, chunk);
        deviceFrame_ += chunk;
        done += chunk;
    }
    if (std::any_of(list->entries.begin(), list->entries.end(), [firstFrame](const Slot* slot) {
            return slot->deliveredUntil.load(std::memory_order_relaxed) > firstFrame;
        })) {
        lastSoundNanoseconds_.store(steadyNanoseconds(), std::memory_order_relaxed);
    }
    listInUse_.store(nullptr);
    const auto elapsed = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started)
            .count());
    callbacks_.fetch_add(1, std::memory_order_relaxed);
    std::uint64_t worst = worstNanoseconds_.load(std::memory_order_relaxed);
    while (elapsed > worst && !worstNanoseconds_.compare_exchange_weak(worst, elapsed)) {
    }
}

void AudioOutput::renderChunk(const SlotList& list, float* out, int frames) noexcept {
    // Nothing of an engine in this chunk unless rendered below (a successor starts part-way).
    for (Slot* slot : list.entries) {
        const auto replayed = static_cast<int>(std::min<std::int64_t>(slot->replay, frames));
        record(*slot, replayed, frames - replayed, nullptr, kNotDelivered);
    }
    for (Slot* slot : list.entries) {
        if (slot->cycle == cycle_) {
            continue;
        }
        const int replayed = slot->replay > 0 ? replaySlot(*slot, out, frames) : 0;
        slot->cycle = cycle_;
        // A prepared engine that never played has nothing to render yet (the next track).
        const bool neverPlayed =
            slot->deliveredUntil.load(std::memory_order_relaxed) == 0 && !slot->engine->isSourceDelivering();
        if (replayed < frames && slot->engineRate > 0 && slot->engine->isRunning() && !neverPlayed) {
            renderSlot(list, *slot, out, replayed, frames - replayed, 0);
        }
    }
}

// Plays the slot's own copy of frames the device had but has not played, at the gain it has now.
int AudioOutput::replaySlot(Slot& slot, float* out, int frames) noexcept {
    const auto n = static_cast<int>(std::min<std::int64_t>(slot.replay, frames));
    const float gain = slot.ramp.current();
    for (int i = 0; i < n; ++i) {
        const std::size_t at = slot.historyIndex(deviceFrame_ + i);
        slot.output[static_cast<std::size_t>(i) * 2] = slot.history[at * 2];
        slot.output[static_cast<std::size_t>(i) * 2 + 1] = slot.history[at * 2 + 1];
        if (slot.gains[at] != kNotDelivered) {
            slot.gains[at] = gain;
        }
    }
    slot.ramp.apply(slot.output.data(), n, 2, slot.engine->outputGain(), rate());
    for (int i = 0; i < n * 2; ++i) {
        out[i] += slot.output[static_cast<std::size_t>(i)];
    }
    slot.replay -= n;
    return n;
}

void AudioOutput::record(Slot& slot, int from, int frames, const float* samples, float gain) noexcept {
    if (frames <= 0) {
        return;
    }
    if (gain != kNotDelivered) {
        slot.deliveredUntil.store(deviceFrame_ + from + frames, std::memory_order_relaxed);
    }
    if (slot.historyFrames == 0) {
        return;
    }
    // In at most two spans: the history wraps round once.
    for (int done = 0; done < frames;) {
        const std::size_t at = slot.historyIndex(deviceFrame_ + from + done);
        const int span = static_cast<int>(
            std::min<std::int64_t>(frames - done, slot.historyFrames - static_cast<std::int64_t>(at)));
        float* history = slot.history.data() + at * 2;
        if (samples) {
            std::memcpy(history, samples + static_cast<std::ptrdiff_t>(done) * 2,
                        sizeof(float) * static_cast<std::size_t>(span) * 2);
        } else {
            std::fill(history, history + static_cast<std::ptrdiff_t>(span) * 2, 0.0f);
        }
        std::fill(slot.gains.begin() + static_cast<std::ptrdiff_t>(at),
                  slot.gains.begin() + static_cast<std::ptrdiff_t>(at) + span, gain);
        done += span;
    }
}

// Renders `frames` live frames of the slot from chunk offset `from` on, and mixes them into `out`.
void AudioOutput::renderSlot(const SlotList& list, Slot& slot, float* out, int from, int frames,
                             int depth) noexcept {
    slot.cycle = cycle_;
    float* dest = slot.output.data() + static_cast<std::ptrdiff_t>(from) * 2;
    const bool delivering = slot.engine->isSourceDelivering();
    if (delivering && slot.deliveredUntil.load(std::memory_order_relaxed) == 0) {
        slot.ramp.jumpTo(slot.engine->outputGain()); // its very first sample is heard at its level
    }
    const double sourceBefore = slot.engine->sourceSeconds();
    const std::int64_t pendingBefore = slot.pendingFrames - slot.pendingRead;
    int resumed = 0;
    if (delivering && slot.pendingRead < slot.pendingFrames) {
        resumed = static_cast<int>(std::min<std::int64_t>(slot.pendingFrames - slot.pendingRead, frames));
        std::memcpy(dest, slot.pending.data() + slot.pendingRead * 2,
                    sizeof(float) * static_cast<std::size_t>(resumed) * 2);
        slot.pendingRead += resumed;
    }
    bool ended = false;
    const int produced =
        resumed + (resumed < frames ? pullSlot(slot, dest + resumed * 2, frames - resumed, ended) : 0);
    record(slot, from, frames, dest, delivering ? slot.ramp.current() : kNotDelivered);
    if (delivering) {
        const double perFrame = secondsPerFrame(slot);
        slot.engine->heardTrack().rendered(deviceFrame_ + from, produced,
                                           sourceBefore - perFrame * static_cast<double>(pendingBefore),
                                           nextHeardSeconds(slot), perFrame);
    }
    slot.ramp.apply(dest, frames, 2, slot.engine->outputGain(), rate());
    float* mixed = out + static_cast<std::ptrdiff_t>(from) * 2;
    for (int i = 0; i < frames * 2; ++i) {
        mixed[i] += dest[i];
    }
    RenderedEngine* next =
        ended && depth < kMaxHandOversPerChunk ? slot.engine->successorForRender() : nullptr;
    const auto found = std::find_if(list.entries.begin(), list.entries.end(),
                                    [&](Slot* s) { return next && s->engine == next; });
    if (found == list.entries.end()) {
        return;
    }
    // The successor goes on at the very next sample, at its own level (or the ending one's).
    Slot& successor = **found;
    next->beginHandOverFrom(*slot.engine);
    successor.ramp.jumpTo(next->outputGain());
    if (produced < frames && successor.engineRate > 0) {
        renderSlot(list, successor, out, from + produced, frames - produced, depth + 1);
    } else {
        successor.cycle = cycle_;
    }
}

// Renders the slot's engine into `dest` at the device rate. Returns the frames that came before
// its source's end (all of them while the source goes on).
int AudioOutput::pullSlot(Slot& slot, float* dest, int frames, bool& ended) noexcept {
    if (!slot.resampler) {
        const EngineRenderResult result = slot.engine->render(dest, frames);
        ended = result.sourceEnded;
        return ended ? result.framesBeforeEnd : frames;
    }
    // A paused or prepared source is not pulled through the filter, so a successor starts clean.
    if (slot.endHandled || (!slot.inputEnded && !slot.engine->isSourceDelivering())) {
        std::fill(dest, dest + static_cast<std::ptrdiff_t>(frames) * 2, 0.0f);
        return frames;
    }
    const int got = static_cast<int>(slot.resampler->output(dest, static_cast<std::size_t>(frames)));
    std::fill(dest + static_cast<std::ptrdiff_t>(got) * 2, dest + static_cast<std::ptrdiff_t>(frames) * 2,
              0.0f);
    if (slot.inputEnded && got < frames) {
        slot.endHandled = true;
        ended = true;
        return got;
    }
    return frames;
}

std::int64_t AudioOutput::rewindDevice(std::int64_t frames) noexcept {
    SlotList* list = acquireList();
    std::int64_t horizon = frames;
    for (const Slot* slot : list->entries) {
        horizon = std::min(horizon, slot->historyFrames - kMaxRenderFrames);
    }
    horizon = std::max<std::int64_t>(std::min(horizon, deviceFrame_ - noRewriteBefore_.load()), 0);
    const std::int64_t from = deviceFrame_ - horizon;
    // A seek is heard from where the rewrite begins, and read as the position at once.
    for (Slot* slot : list->entries) {
        if (slot->change == Change::Restart) {
            slot->engine->heardTrack().restarted(from, slot->engine->sourceSeconds());
        }
    }
    if (horizon > 0) {
        for (Slot* slot : list->entries) {
            const Change change = slot->change.value_or(Change::Level);
            slot->replay = change == Change::Level ? horizon : 0;
            if (change == Change::Level && slot->gains[slot->historyIndex(from)] != kNotDelivered) {
                slot->ramp.jumpTo(slot->gains[slot->historyIndex(from)]);
            }
            if (change == Change::Pause) {
                keepForResume(*slot, from, horizon);
                slot->engine->heardTrack().paused(from, nextHeardSeconds(*slot));
            }
            if (change == Change::Restart) {
                slot->pendingFrames = slot->pendingRead = 0;
            }
        }
        deviceFrame_ = from;
    }
    listInUse_.store(nullptr);
    return horizon;
}

void AudioOutput::deviceHolds(std::int64_t frames, bool running) noexcept {
    clock_.publish(deviceFrame_, frames, rate(), running);
}

double AudioOutput::secondsUntilHeard(std::int64_t frame) const noexcept {
    const double deviceRate = rate();
    return deviceRate > 0 ? std::max(0.0, (static_cast<double>(frame) - heardFrame()) / deviceRate) : 0.0;
}

double AudioOutput::secondsPerFrame(const Slot& slot) const noexcept {
    const double deviceRate = rate();
    return deviceRate > 0 ? slot.engine->timeRate() / deviceRate : 0.0;
}

double AudioOutput::nextHeardSeconds(const Slot& slot) const noexcept {
    const std::int64_t pending = slot.pendingFrames - slot.pendingRead;
    return slot.engine->sourceSeconds() - secondsPerFrame(slot) * static_cast<double>(pending);
}

// The frames of the slot's engine in [from, from + frames) go back into its pending frames, ahead
// of any still pending from an earlier pause.
void AudioOutput::keepForResume(Slot& slot, std::int64_t from, std::int64_t frames) noexcept {
    const std::int64_t capacity = static_cast<std::int64_t>(slot.pending.size()) / 2;
    std::int64_t kept = 0;
    for (std::int64_t f = from; f < from + frames; ++f) {
        kept += slot.gains[slot.historyIndex(f)] != kNotDelivered ? 1 : 0;
    }
    kept = std::min(kept, capacity);
    const std::int64_t rest = std::min(slot.pendingFrames - slot.pendingRead, capacity - kept);
    std::memmove(slot.pending.data() + kept * 2, slot.pending.data() + slot.pendingRead * 2,
                 sizeof(float) * static_cast<std::size_t>(rest) * 2);
    std::int64_t at = 0;
    for (std::int64_t f = from; f < from + frames && at < kept; ++f) {
        const std::size_t index = slot.historyIndex(f);
        if (slot.gains[index] != kNotDelivered) {
            slot.pending[static_cast<std::size_t>(at) * 2] = slot.history[index * 2];
            slot.pending[static_cast<std::size_t>(at) * 2 + 1] = slot.history[index * 2 + 1];
            ++at;
        }
    }
    slot.pendingRead = 0;
    slot.pendingFrames = kept + rest;
}

std::size_t AudioOutput::resamplerInput(void* context, const float** data, std::size_t requested) {
    auto* slot = static_cast<Slot*>(context);
    *data = slot->input.data();
    if (slot->inputEnded) {
        return 0;
    }
    const int frames = static_cast<int>(std::min<std::size_t>(requested, kMaxRenderFrames));
    const EngineRenderResult result = slot->engine->render(slot->input.data(), frames);
    if (result.sourceEnded) {
        slot->inputEnded = true;
        return static_cast<std::size_t>(result.framesBeforeEnd);
    }
    return static_cast<std::size_t>(frames);
}
