#pragma once

#include "audio/decoders/AudioDecoder.h"
#include "shared/Result.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class FrameRing;

// A player's decode thread: it owns the decoder and keeps the ring filled at the file's rate.
// A seek flushes the ring by starting a new generation: blocks of older generations are dropped
// by the reader, so a seek never plays stale audio. Where the stream ends (or failed) is published
// as a marker (generation, frame) that the reader checks without locks.
class AudioDecodeThread {
public:
    static constexpr std::uint64_t kNoMarker = ~std::uint64_t{0};

    AudioDecodeThread(std::unique_ptr<AudioDecoder> decoder, std::shared_ptr<FrameRing> ring);
    ~AudioDecodeThread();

    AudioDecodeThread(const AudioDecodeThread&) = delete;
    AudioDecodeThread& operator=(const AudioDecodeThread&) = delete;

    void start();
    void stop();

    const AudioStreamInfo& info() const { return info_; }
    // Blocks until the decode thread repositioned the decoder (or failed to).
    Status seek(std::int64_t frame);
    // Waits until `blocks` blocks are decoded or the stream ended, at most `seconds`.
    void waitForPreroll(int blocks, double seconds) const;

    std::uint32_t generation() const noexcept { return generation_.load(std::memory_order_acquire); }
    std::uint64_t endMarker() const noexcept { return endMarker_.load(std::memory_order_acquire); }
    std::uint64_t failureMarker() const noexcept { return failureMarker_.load(std::memory_order_acquire); }
    QString failureMessage() const;

    static std::uint64_t packMarker(std::uint32_t generation, std::int64_t frame) noexcept;
    // The marker's frame when it belongs to `generation`, otherwise nothing.
    static std::optional<std::int64_t> markerFrame(std::uint64_t marker, std::uint32_t generation) noexcept;

private:
    void run();
    bool decodeBlock();
    void serveSeek();

    std::unique_ptr<AudioDecoder> decoder_;
    std::shared_ptr<FrameRing> ring_;
    AudioStreamInfo info_;

    std::atomic<std::uint32_t> generation_{0};
    std::atomic<std::uint64_t> endMarker_{kNoMarker};
    std::atomic<std::uint64_t> failureMarker_{kNoMarker};

    // Decode thread only.
    std::int64_t position_ = 0;
    bool reachedEnd_ = false;

    // Requests from the player; lock order: alone.
    mutable std::mutex mutex_;
    std::condition_variable seekDone_;
    bool stopping_ = false;
    std::optional<std::int64_t> seekRequest_;
    std::uint64_t seekSerial_ = 0;
    std::uint64_t seekServed_ = 0;
    Status seekResult_;
    QString failure_;
    std::thread thread_;
};
