#include "audio/engine/AudioDecodeThread.h"

#include "audio/engine/FrameRing.h"
#include "platform/RealtimeScheduling.h"

#include <chrono>

namespace {
constexpr std::uint64_t kFrameMask = (std::uint64_t{1} << 48) - 1;
// While the ring is full the reader wakes the thread once half of it is read, and a seek or stop
// wakes it at once; a sleep looks at the ring this often only as a safety net, far sooner than the
// half ring left (2.5 s) runs out.
constexpr auto kFullRingWait = std::chrono::milliseconds(500);
constexpr auto kSeekTimeout = std::chrono::seconds(10);
// A refill gives way to other threads of its priority this often (about 190 ms of audio, a few ms
// of decoding): at a real-time priority the output thread may share its core.
constexpr int kBlocksPerTurn = 8;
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
    ring_->wakeProducer();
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
    ring_->wakeProducer();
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
    int sinceTurn = 0;
    for (;;) {
        // Taken before the checks below: a request or freed room after them ends the sleep at once.
        const std::uint32_t seen = ring_->wakeCount();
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
            if (++sinceTurn >= kBlocksPerTurn) {
                sinceTurn = 0;
                std::this_thread::yield();
            }
            continue;
        }
        sinceTurn = 0;
        if (reachedEnd_) {
            // Only a seek or a stop brings work now.
            ring_->waitForRequest(seen, kFullRingWait);
        } else {
            ring_->waitForRoom(seen, kFullRingWait);
        }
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
