#pragma once

#include "audio/engine/AudioFormat.h"
#include "audio/engine/RenderPlan.h"
#include "audio/output/HeardPositionTrack.h"
#include "audio/output/RenderedEngine.h"
#include "shared/Result.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AudioEngineSource;
class AudioMixerNode;
class AudioNode;
class AudioOutput;

struct AudioConnectionPoint {
    std::shared_ptr<AudioNode> node;
    int bus = 0;
};

// One player's processing graph: nodes with buses, a main mixer with its own volume, connections
// that are one-to-one (a new connection breaks whatever was on those buses). Graph operations run
// on normal threads and are serialised by the engine; every change compiles an immutable render
// plan that the output thread picks up atomically. Invalid operations change nothing.
class AudioEngine : public RenderedEngine {
public:
    // `output` renders the engine while it runs; none for engines rendered offline only.
    static std::shared_ptr<AudioEngine> create(std::shared_ptr<AudioOutput> output = nullptr);
    ~AudioEngine() override;

    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Never reused within a process.
    std::uint64_t key() const override { return key_; }
    AudioMixerNode& mainMixerNode() const { return *mixer_; }
    std::shared_ptr<AudioMixerNode> mainMixer() const { return mixer_; }
    const std::shared_ptr<AudioOutput>& output() const { return output_; }

    Status attach(const std::shared_ptr<AudioNode>& node);
    Status detach(const AudioNode& node);
    bool isAttached(const AudioNode& node) const;
    std::vector<std::shared_ptr<AudioNode>> attachedNodes() const;

    // Output bus 0 of `source` to input bus 0 of `destination`; on the main mixer to its lowest
    // free input bus.
    Status connect(const AudioNode& source, const AudioNode& destination, const AudioFormat& format);
    Status connect(const AudioNode& source, int sourceBus, const AudioNode& destination, int destinationBus,
                   const AudioFormat& format);
    // Removes every input connection of the node (or only the one on `bus`).
    Status disconnectNodeInput(const AudioNode& node);
    Status disconnectNodeInput(const AudioNode& node, int bus);
    // Removes every output connection of the node.
    Status disconnectNodeOutput(const AudioNode& node);
    std::optional<AudioConnectionPoint> inputConnectionPoint(const AudioNode& node, int bus) const;
    std::optional<AudioConnectionPoint> outputConnectionPoint(const AudioNode& node, int bus) const;

    // The format last connected on that bus (kept after a disconnect); invalid when never set.
    AudioFormat inputFormat(const AudioNode& node, int bus) const;
    AudioFormat outputFormat(const AudioNode& node, int bus) const;

    // The engine's rate: that of its mixer inputs. 0 until the mixer got a connection.
    double sampleRate() const override { return sampleRate_.load(std::memory_order_acquire); }

    // "Running" means the output renders the engine; whether its player plays is separate.
    Status start();
    void pause();
    bool isRunning() const override { return running_.load(std::memory_order_acquire); }

    // The gain the output applies to this engine (the player's volume), ramped there.
    void setOutputGain(float gain);
    float outputGain() const override { return gain_.load(std::memory_order_relaxed); }

    // The gain this engine takes when it is handed over to; below 0: the ending engine's gain.
    void setHandOverGain(float gain) { handOverGain_.store(gain, std::memory_order_relaxed); }
    // Hand-over: when this engine's source ends, the output continues with `successor` in the same
    // render call. The successor's source is started through `source`.
    void setSuccessor(std::shared_ptr<AudioEngine> successor);
    std::shared_ptr<AudioEngine> successor() const;
    AudioEngine* successorForRender() const noexcept override {
        return successorRaw_.load(std::memory_order_acquire);
    }
    void setSource(AudioEngineSource* source) { source_.store(source, std::memory_order_release); }
    AudioEngineSource* source() const noexcept { return source_.load(std::memory_order_acquire); }

    // Output thread (or the offline caller): `frames` stereo frames at the engine's rate.
    EngineRenderResult render(float* out, int frames) noexcept override;
    bool isSourceDelivering() const noexcept override;
    void beginHandOverFrom(const RenderedEngine& previous) noexcept override;
    void requestReconfiguration() override;
    double sourceSeconds() const noexcept override;
    double timeRate() const noexcept override { return timeRate_.load(std::memory_order_relaxed); }
    HeardPositionTrack& heardTrack() noexcept override { return heardTrack_; }
    const HeardPositionTrack& heardTrack() const noexcept { return heardTrack_; }
    // Renders `frames` frames on the calling thread, for tests and offline work. The engine must
    // not be rendered by an output at the same time.
    std::vector<float> renderOffline(std::int64_t frames);

private:
    struct Connection {
        const AudioNode* source;
        int sourceBus;
        const AudioNode* destination;
        int destinationBus;
        AudioFormat format;
    };
    struct BusFormat {
        const AudioNode* node;
        int bus;
        bool input;
        AudioFormat format;
    };

    explicit AudioEngine(std::shared_ptr<AudioOutput> output);

    Status checkConnect(const AudioNode& source, int sourceBus, const AudioNode& destination,
                        int destinationBus, const AudioFormat& format,
                        const std::vector<Connection>& remaining) const;
    int freeMixerBus(const std::vector<Connection>& connections) const;
    bool reaches(const AudioNode* from, const AudioNode* to,
                 const std::vector<Connection>& connections) const;
    std::shared_ptr<AudioNode> ownerOf(const AudioNode* node) const;
    AudioFormat recordedFormat(const AudioNode* node, int bus, bool input) const;
    void recordFormat(const AudioNode* node, int bus, bool input, const AudioFormat& format);
    void eraseConnections(const AudioNode& node, bool inputs, bool outputs, int onlyBus);
    void publishPlan();
    std::unique_ptr<RenderPlan> compilePlan() const;
    void reclaimPlans();
    RenderPlan* acquirePlan() noexcept;

    const std::uint64_t key_;
    const std::shared_ptr<AudioOutput> output_;
    std::shared_ptr<AudioMixerNode> mixer_;

    // Guards the graph description and the plan ownership; never taken by the output thread.
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<AudioNode>> nodes_;
    std::vector<Connection> connections_;
    std::vector<BusFormat> formats_;
    std::unique_ptr<RenderPlan> ownedPlan_;
    std::vector<std::unique_ptr<RenderPlan>> retiredPlans_;
    std::shared_ptr<AudioEngine> successor_;

    std::atomic<RenderPlan*> plan_{nullptr};
    std::atomic<RenderPlan*> planInUse_{nullptr};
    std::atomic<double> sampleRate_{0};
    std::atomic<bool> running_{false};
    std::atomic<float> gain_{1.0f};
    std::atomic<AudioEngine*> successorRaw_{nullptr};
    std::atomic<AudioEngineSource*> source_{nullptr};
    // Output thread writes: a node still gives out a track whose source has ended.
    std::atomic<bool> tailHeld_{false};
    std::atomic<double> timeRate_{1.0};
    std::atomic<float> handOverGain_{-1.0f};
    HeardPositionTrack heardTrack_;
};
