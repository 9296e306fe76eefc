#pragma once

#include <cstdint>

// What the output needs of the source that feeds an engine (the player's node) when it hands
// over to that engine in the middle of a render call.
class AudioEngineSource {
public:
    virtual ~AudioEngineSource() = default;
    // Output thread: start delivering frames from now on, as if resumed.
    virtual void beginFromHandOver() noexcept = 0;
    // Output thread: whether the source plays now (not paused, not prepared only, not ended).
    virtual bool isDelivering() const noexcept = 0;
    // Output thread: the engine has given out the source's last frame (after any tail its nodes
    // held), so the end may be announced.
    virtual void announceEnd() noexcept = 0;
    // Any thread: the next frame the source gives out, in frames of its own rate.
    virtual std::int64_t sourceFrame() const noexcept = 0;
};
