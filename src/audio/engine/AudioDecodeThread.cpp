#include "audio/engine/AudioDecodeThread.h"

#include "audio/engine/FrameRing.h"
#include "platform/RealtimeScheduling.h"

#include <chrono>

namespace {
constexpr std::uint64_t kFrameMask = (std::uint64_t{1} << 48) - 1;
// While the ring is full the thread sleeps this long between checks (the reader never signals);
// the ring holds far more than this, and a seek or stop wakes it at once.
constexpr auto kFullRingWait = std::chrono::milliseconds(40);
constexpr auto kSeekTimeout = std::chrono::seconds(10);
} // namespace

AudioDecodeThread::AudioDecodeThread(std::unique_ptr<AudioDecoder> decoder, std::shared_ptr<FrameRing> ring)
    : decoder_(std::move(decoder)), ring_(std::move(ring)), info_(decoder_->info()) {
    position_ = decoder_->position();
}

AudioDecodeThread::~AudioDecodeThread() {
    stop();
}

void AudioDecodeThread::start() {
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
}

void AudioDecodeThread::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    seekDone_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::uint64_t AudioDecodeThread::packMarker(std::uint32_t generation, std::int64_t frame) noexcept {
    return (static_cast<std::uint64_t>(generation & 0xFFFF) << 48) |
           (static_cast<std::uint64_t>(frame) & kFrameMask);
}

std::optional<std::int64_t> AudioDecodeThread::markerFrame(std::uint64_t marker,
                                                           std::uint32_t generation) noexcept {
    if (marker == kNoMarker || (marker >> 48) != (generation & 0xFFFF)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(marker & kFrameMask);
}

QString AudioDecodeThread::failureMessage() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

Status AudioDecodeThread::seek(std::int64_t frame) {
    std::unique_lock lock(mutex_);
    if (stopping_ || !thread_.joinable()) {
        return Status::failure(QStringLiteral("The player is stopped"));
    }
    seekRequest_ = frame;
    const std::uint64_t serial = ++seekSerial_;
    wake_.notify_all();
    if (!seekDone_.wait_for(lock, kSeekTimeout, [&] { return seekServed_ >= serial || stopping_; })) {
        return Status::failure(QStringLiteral("The decoder did not answer the seek"));
    }
    if (seekServed_ < serial) {
        return Status::failure(QStringLiteral("The player is stopped"));
    }
    return seekResult_;
}

void AudioDecodeThread::waitForPreroll(int blocks, double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (ring_->filledBlocks() < std::min(blocks, ring_->blockCount()) &&
           std::chrono::steady_clock::now() < deadline) {
        const std::uint32_t g = generation();
        if (markerFrame(endMarker(), g) || markerFrame(failureMarker(), g)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void AudioDecodeThread::run() {
    // The output plays what this thread decoded: a busy machine must not hold it back.
    (void)RealtimeScheduling::raiseCurrentThread();
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (stopping_) {
                return;
            }
            if (seekRequest_) {
                lock.unlock();
                serveSeek();
                continue;
            }
        }
        if (!reachedEnd_ && decodeBlock()) {
            continue;
        }
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, kFullRingWait, [&] { return stopping_ || seekRequest_.has_value(); });
    }
}

void AudioDecodeThread::serveSeek() {
    std::int64_t target = 0;
    {
        std::lock_guard lock(mutex_);
        target = *seekRequest_;
        seekRequest_.reset();
    }
    Status result = decoder_->seek(target);
    if (result) {
        // New generation first: from now on the reader drops every block decoded before the seek.
        position_ = target;
        reachedEnd_ = false;
        generation_.fetch_add(1, std::memory_order_acq_rel);
    }
    std::lock_guard lock(mutex_);
    seekResult_ = result;
    seekServed_ = seekSerial_;
    seekDone_.notify_all();
}

// Fills one block. Returns false when there was no room (or the stream is over).
bool AudioDecodeThread::decodeBlock() {
    FrameRing::Block* block = ring_->beginWrite();
    if (!block) {
        return false;
    }
    const std::uint32_t generation = generation_.load(std::memory_order_relaxed);
    const int channels = ring_->channels();
    int frames = 0;
    while (frames < FrameRing::kBlockFrames) {
        Result<std::int64_t> got =
            decoder_->read(block->samples + static_cast<std::ptrdiff_t>(frames) * channels,
                           FrameRing::kBlockFrames - frames);
        if (!got) {
            std::lock_guard lock(mutex_);
            failure_ = got.errorMessage();
            failureMarker_.store(packMarker(generation, position_ + frames), std::memory_order_release);
            reachedEnd_ = true;
            break;
        }
        if (*got == 0) {
            endMarker_.store(packMarker(generation, position_ + frames), std::memory_order_release);
            reachedEnd_ = true;
            break;
        }
        frames += static_cast<int>(*got);
    }
    if (frames > 0) {
        block->generation = generation;
        block->frames = frames;
        block->startFrame = position_;
        position_ += frames;
        ring_->commitWrite();
    }
    return true;
}
