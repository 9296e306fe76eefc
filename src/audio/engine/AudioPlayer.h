#pragma once

#include "audio/engine/AudioEventQueue.h"
#include "audio/engine/AudioFormat.h"
#include "audio/output/AudioOutput.h"
#include "shared/Result.h"

#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class AudioDecodeThread;
class AudioDecoder;
class AudioEngine;
class AudioNode;
class AudioOutput;
class AudioPlayerDelegate;
class AudioPlayerNode;
class FrameRing;

// The engine player object: one file, decoded on the player's own thread into a lock-free ring,
// played through the player's own AudioEngine (source node -> [effects] -> main mixer) by the
// process-wide output. Control calls come from normal threads; one at a time per player.
class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    static std::shared_ptr<AudioPlayer> create(std::shared_ptr<AudioOutput> output = nullptr);
    ~AudioPlayer();

    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // The delegate must outlive the player or be cleared first.
    void setDelegate(AudioPlayerDelegate* delegate) { delegate_.store(delegate); }

    // Opens a file URL, pre-rolls and starts playing. A player plays one file in its life.
    Status play(const QUrl& url);
    // Opens and pre-rolls silently; the engine runs, the player does not play until resume().
    Status prepare(const QUrl& url);
    // The same with a decoder opened elsewhere.
    Status prepare(std::unique_ptr<AudioDecoder> decoder);

    // Waits (at most `seconds`) until the ring is full or holds the rest of the file; for offline
    // rendering, which runs faster than real time.
    void waitForBufferedAudio(double seconds) const;

    void pause();
    bool resume();
    // Stops for good: the decode thread ends and the engine stops rendering.
    void stop();
    bool isPlaying() const;
    bool hasFinished() const;

    // Seconds into the file; clamped to its length. False when the file cannot seek there.
    bool seek(double seconds);
    // 0...1; anything else (or a player without a file) is refused.
    Status setVolume(float volume);
    float volume() const;
    // The source position in seconds (not output time); -1 when unknown.
    double currentTime() const;
    // The position being heard now: the source position less what the output still holds of it,
    // through any speed change of the effects. Takes no lock and asks no device. Before anything
    // of the file was rendered, the source position.
    double heardTime() const;
    // Seconds until the last frame rendered so far (the end, once the source ended) is heard.
    double secondsUntilRenderedIsHeard() const;
    double duration() const;
    // A CUE sub-track ends exactly here (seconds in the file); none plays to the end.
    void setEndPosition(std::optional<double> seconds);

    // Sample-accurate hand-over: when this player's source ends, `successor` (prepared on the same
    // output) starts in the same render call at this player's volume.
    Status setSuccessor(std::shared_ptr<AudioPlayer> successor);
    // The volume this player takes from its first sample on when a predecessor hands over to it
    // (0...1); without one it goes on at the predecessor's volume.
    void setHandOverVolume(float volume);
    std::shared_ptr<AudioPlayer> successor() const;

    AudioEngine& engine() const { return *engine_; }
    const std::shared_ptr<AudioEngine>& sharedEngine() const { return engine_; }
    // The player's source node, or null before a file was opened.
    std::shared_ptr<AudioNode> sourceNode() const;
    // The file's format as it enters the graph (float at the file's rate and channels).
    AudioFormat format() const;
    std::uint64_t key() const;
    std::uint64_t underrunCount() const;

    // The event thread's entry.
    void deliverEvent(const AudioPlayerEvent& event, const std::shared_ptr<AudioPlayer>& other);

private:
    explicit AudioPlayer(std::shared_ptr<AudioEngine> engine);

    Status open(std::unique_ptr<AudioDecoder> decoder);
    // With mutex_ held.
    int prerollBlocks() const;
    void applyNow(AudioOutput::Change change, const std::function<void()>& apply) const;
    void reconfigure(AudioPlayerDelegate& delegate);

    const std::shared_ptr<AudioEngine> engine_;
    std::atomic<AudioPlayerDelegate*> delegate_{nullptr};

    // Guards the members below; never held while calling the delegate.
    mutable std::mutex mutex_;
    std::shared_ptr<FrameRing> ring_;
    std::shared_ptr<AudioDecodeThread> decoder_;
    std::shared_ptr<AudioPlayerNode> node_;
    std::shared_ptr<AudioPlayer> successor_;
    AudioFormat format_;
    std::int64_t totalFrames_ = -1;
    std::optional<double> endSeconds_;
    bool stopped_ = false;
};
