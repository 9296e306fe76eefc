#pragma once

#include "audio/engine/AudioEngineSource.h"
#include "audio/engine/AudioNode.h"

#include <atomic>
#include <cstdint>
#include <memory>

class AudioDecodeThread;
class FrameRing;

// The player's source node: plays the decoded ring on the output thread. It drops blocks of an
// older seek generation, stops exactly at the stream's end or at an end frame (a CUE sub-track),
// reports the end and failures as events, and renders silence (counted) when the ring runs dry.
class AudioPlayerNode : public AudioNode, public AudioEngineSource {
public:
    AudioPlayerNode(std::uint64_t playerKey, std::shared_ptr<FrameRing> ring,
                    std::shared_ptr<AudioDecodeThread> decoder, AudioFormat format);

    int numberOfInputs() const override { return 0; }
    Status acceptOutputFormat(const AudioFormat& format) const override;
    void render(AudioRenderContext& context, float* out, int frames) noexcept override;
    void beginFromHandOver() noexcept override;
    bool isDelivering() const noexcept override { return isPlaying(); }
    void announceEnd() noexcept override;
    std::int64_t sourceFrame() const noexcept override { return position(); }

    const AudioFormat& streamFormat() const { return format_; }

    void setPlaying(bool playing) { playing_.store(playing, std::memory_order_release); }
    bool isPlaying() const { return playing_.load(std::memory_order_acquire) && !hasFinished(); }
    bool hasFinished() const { return finished_.load(std::memory_order_acquire); }
    // After a seek (the decoder already at `frame`, under a new generation): the source may play
    // again even when it had reached its end, and the stale blocks leave the ring at once, so the
    // decoder can refill it before the next render. Waits for a render under way to finish.
    void rewind(std::int64_t frame);

    // -1: play to the end of the stream.
    void setEndFrame(std::int64_t frame) { endFrame_.store(frame, std::memory_order_release); }
    std::int64_t position() const { return position_.load(std::memory_order_acquire); }
    std::uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

private:
    // Output thread: copies up to `frames` frames; returns how many, or -1 at the end.
    int copyFrames(float* out, int frames) noexcept;
    void finish(AudioRenderContext& context, int frameOffset, bool failed) noexcept;
    void dropStaleBlocks() noexcept;

    const std::uint64_t playerKey_;
    const std::shared_ptr<FrameRing> ring_;
    const std::shared_ptr<AudioDecodeThread> decoder_;
    const AudioFormat format_;

    std::atomic<bool> playing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<std::int64_t> endFrame_{-1};
    std::atomic<std::int64_t> position_{0};
    std::atomic<std::uint64_t> underruns_{0};
    std::atomic<bool> failedEnd_{false};

    // Whoever reads the ring holds this: the output thread (tries, never waits) or a rewind.
    std::atomic<bool> reading_{false};
    // Held by the reader only.
    int readOffset_ = 0;
};
