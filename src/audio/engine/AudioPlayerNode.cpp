/*
 * Plays one player's decoded blocks into the render graph. Each render call copies from the ring
 * until the request is met, the ring runs dry or the end is reached, and pads the rest with
 * silence. The reading_ flag hands the ring and readOffset_ to either a render or a rewind, not
 * both at once. Blocks count only while their generation equals the decoder's, so a seek has to
 * move the decoder first and call rewind() afterwards.
 */
#include "audio/engine/AudioPlayerNode.h"

#include "audio/engine/AudioDecodeThread.h"
#include "audio/engine/AudioEventDispatcher.h"
#include "audio/engine/FrameRing.h"
#include "audio/engine/RenderPlan.h"

#include <algorithm>
#include <cstring>
#include <thread>

AudioPlayerNode::AudioPlayerNode(std::uint64_t playerKey, std::shared_ptr<FrameRing> ring,
                                 std::shared_ptr<AudioDecodeThread> decoder, AudioFormat format)
    : AudioNode(QStringLiteral("player")), playerKey_(playerKey), ring_(std::move(ring)),
      decoder_(std::move(decoder)), format_(format) {}

Status AudioPlayerNode::acceptOutputFormat(const AudioFormat& format) const {
    // Samples are copied out unchanged, so another rate or channel count cannot be served here.
    if (format.channels != format_.channels || format.sampleRate != format_.sampleRate) {
        return Status::failure(QStringLiteral("The player produces %1, not %2")
                                   .arg(format_.description(), format.description()));
    }
    return AudioNode::acceptOutputFormat(format);
}

// Only raises the flag: a source that has finished stays silent until a rewind, because render()
// tests finished_ as well.
void AudioPlayerNode::beginFromHandOver() noexcept {
    playing_.store(true, std::memory_order_release);
}

void AudioPlayerNode::rewind(std::int64_t frame) {
    // The acquire pairs with the release at the end of render(), which makes the output thread's
    // last readOffset_ visible here.
    while (reading_.exchange(true, std::memory_order_acquire)) {
        std::this_thread::yield();
    }
    dropStaleBlocks();
    // playing_ is left alone. After an end, which cleared it, the source stays silent until it is
    // set playing again.
    position_.store(frame, std::memory_order_release);
    finished_.store(false, std::memory_order_release);
    reading_.store(false, std::memory_order_release);
}

void AudioPlayerNode::render(AudioRenderContext& context, float* out, int frames) noexcept {
    const int channels = format_.channels;
    int written = 0;
    // A rewind holds the ring for a moment: this one call plays silence rather than wait.
    if (reading_.exchange(true, std::memory_order_acquire)) {
        std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * channels, 0.0f);
        return;
    }
    if (playing_.load(std::memory_order_acquire) && !hasFinished()) {
        while (written < frames) {
            // One call serves at most one block, hence the loop: with 200 frames left in a block,
            // a request for 512 takes 200, then 312 from the next.
            const int n = copyFrames(out + static_cast<std::ptrdiff_t>(written) * channels, frames - written);
            if (n < 0) {
                finish(context, written, failedEnd_.load(std::memory_order_relaxed));
                break;
            }
            if (n == 0) {
                // Counts once per render call, however many frames are missing. playing_ stays
                // set, so the next call tries again.
                underruns_.fetch_add(1, std::memory_order_relaxed);
                break;
            }
            written += n;
        }
    } else {
        dropStaleBlocks();
    }
    reading_.store(false, std::memory_order_release);
    std::fill(out + static_cast<std::ptrdiff_t>(written) * channels,
              out + static_cast<std::ptrdiff_t>(frames) * channels, 0.0f);
}

// A seek while not playing (a prepared next track opened at its CUE start, a paused track) leaves
// blocks of the old position in the ring; the decoder can only refill once they are gone.
void AudioPlayerNode::dropStaleBlocks() noexcept {
    const std::uint32_t generation = decoder_->generation();
    while (FrameRing::Block* block = ring_->peekRead()) {
        if (block->generation == generation) {
            return;
        }
        ring_->commitRead();
        // The offset belonged to the block just freed; the next one is read from its start.
        readOffset_ = 0;
    }
}

int AudioPlayerNode::copyFrames(float* out, int frames) noexcept {
    const std::uint32_t generation = decoder_->generation();
    for (;;) {
        const std::int64_t position = position_.load(std::memory_order_relaxed);
        const std::int64_t endFrame = endFrame_.load(std::memory_order_acquire);
        // Tested before the ring, which may already hold blocks decoded past the end frame.
        if (endFrame >= 0 && position >= endFrame) {
            failedEnd_.store(false, std::memory_order_relaxed);
            return -1;
        }
        FrameRing::Block* block = ring_->peekRead();
        if (!block) {
            // The markers matter only once the ring is empty, so everything decoded before an end
            // or a failure is still played. A position short of the marker means that more blocks
            // are due, which counts as running dry.
            if (const auto end = AudioDecodeThread::markerFrame(decoder_->endMarker(), generation);
                end && position >= *end) {
                failedEnd_.store(false, std::memory_order_relaxed);
                return -1;
            }
            if (const auto failed = AudioDecodeThread::markerFrame(decoder_->failureMarker(), generation);
                failed && position >= *failed) {
                failedEnd_.store(true, std::memory_order_relaxed);
                return -1;
            }
            return 0;
        }
        // A used-up block is freed here, on the call after the one that emptied it.
        if (block->generation != generation || readOffset_ >= block->frames) {
            ring_->commitRead();
            readOffset_ = 0;
            continue;
        }
        const std::int64_t blockPosition = block->startFrame + readOffset_;
        std::int64_t available = block->frames - readOffset_;
        if (endFrame >= 0) {
            // Example: a block starting at 10240 with 100 of its 1024 frames read has 924 left; an
            // end frame of 10500 cuts that to 160.
            available = std::min(available, endFrame - blockPosition);
        }
        const int n = static_cast<int>(std::min<std::int64_t>(available, frames));
        const int channels = format_.channels;
        std::memcpy(out, block->samples + static_cast<std::ptrdiff_t>(readOffset_) * channels,
                    sizeof(float) * static_cast<std::size_t>(n) * static_cast<std::size_t>(channels));
        readOffset_ += n;
        // Taken from the block's own stamp rather than added up, so the position follows what the
        // decoder delivered.
        position_.store(blockPosition + n, std::memory_order_release);
        return n;
    }
}

void AudioPlayerNode::finish(AudioRenderContext& context, int frameOffset, bool failed) noexcept {
    finished_.store(true, std::memory_order_release);
    playing_.store(false, std::memory_order_release);
    // A failed stream is not handed over: the delegate decides what follows an error. A good end
    // is announced by the engine once its nodes have given out what they hold of the track.
    if (failed) {
        AudioEventDispatcher::shared().post(AudioPlayerEvent{AudioPlayerEvent::Kind::Error, playerKey_, 0});
        return;
    }
    context.reportSourceEnd(frameOffset);
}

void AudioPlayerNode::announceEnd() noexcept {
    AudioEventDispatcher::shared().post(AudioPlayerEvent{AudioPlayerEvent::Kind::RenderingComplete, playerKey_, 0});
}
