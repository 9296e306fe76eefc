#pragma once

#include <cstdint>

class HeardPositionTrack;

// The largest block the output asks for in one render call; nodes size their scratch with it.
inline constexpr int kMaxRenderFrames = 4096;

// One render call's outcome, for the output's hand-over.
struct EngineRenderResult {
    bool sourceEnded = false;
    int framesBeforeEnd = 0;
};

// What the output asks of an engine it renders: frames at the engine's own rate, that rate, the gain
// to ramp to, and the prepared successor to continue with when the engine's source ends. Engines
// register with the output; the output knows nothing else of them.
class RenderedEngine {
public:
    virtual ~RenderedEngine() = default;

    // Never reused within a process.
    virtual std::uint64_t key() const = 0;
    // 0 while the engine has no format yet (not renderable).
    virtual double sampleRate() const = 0;
    virtual bool isRunning() const = 0;
    virtual float outputGain() const = 0;

    // Output thread: `frames` stereo frames at the engine's rate.
    virtual EngineRenderResult render(float* out, int frames) noexcept = 0;
    // Output thread: whether the source plays now; a paused or prepared one is not pulled.
    virtual bool isSourceDelivering() const noexcept = 0;
    virtual RenderedEngine* successorForRender() const noexcept = 0;
    // Output thread: this engine takes over from `previous` at the next sample, at its level.
    virtual void beginHandOverFrom(const RenderedEngine& previous) noexcept = 0;
    // Normal thread: the device format changed; the engine's owner rebuilds its graph.
    virtual void requestReconfiguration() = 0;

    // Any thread: the source's position in seconds of the file (0 without a source).
    virtual double sourceSeconds() const noexcept = 0;
    // Output thread: source frames per frame the engine gave out in its last render (a speed change
    // of its effects; 1 without one).
    virtual double timeRate() const noexcept = 0;
    // Where the engine was at each device frame; the output writes it as it renders.
    virtual HeardPositionTrack& heardTrack() noexcept = 0;
};
