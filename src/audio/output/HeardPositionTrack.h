#pragma once

#include "audio/output/SeqLocked.h"

#include <cstdint>
#include <optional>

// Where in its file an engine is at each device frame, so a position can be told for the frame
// being heard rather than for the frame being decoded. The output writes, per rendered stretch,
// the device frames it covered and the source positions before and after; a stretch goes on while
// the source plays on without a jump at one rate, and a seek, a resume or a rate change begins
// another. Written by whoever renders the output; read by any thread without a lock.
class HeardPositionTrack {
public:
    // Rendering side. `before` and `after`: the source position (seconds) of the first frame and of
    // the frame after the last of the `frames` device frames from `deviceFrame` on;
    // `secondsPerFrame`: source seconds per device frame (the rate changes of the effects included).
    void rendered(std::int64_t deviceFrame, int frames, double before, double after,
                  double secondsPerFrame) noexcept;
    // A pause took back the device frames from `deviceFrame` on, to be heard first at the resume;
    // `resumeAt`: the source position heard from then.
    void paused(std::int64_t deviceFrame, double resumeAt) noexcept;
    // A seek or a stop dropped the device frames from `deviceFrame` on: from there the engine is at
    // `seconds`, and that is what is heard until then too.
    void restarted(std::int64_t deviceFrame, double seconds) noexcept;

    // Any thread: the source position heard at device frame `heard`; none before anything was rendered.
    std::optional<double> positionAt(double heard) const noexcept;
    // The first device frame that had any of the engine, and the one after the last; none before.
    std::optional<std::int64_t> firstDeviceFrame() const noexcept;
    std::optional<std::int64_t> endDeviceFrame() const noexcept;

private:
    struct Stretch {
        std::int64_t startFrame = 0;
        std::int64_t endFrame = 0;
        double startSeconds = 0;
        double endSeconds = 0;
        double secondsPerFrame = 0;
        double at(double frame) const noexcept;
    };
    struct State {
        Stretch current;
        Stretch previous;
        std::int64_t firstFrame = 0;
        bool valid = false;
        bool hasPrevious = false;
    };

    // Rendering side only.
    State state_;
    SeqLocked<State> published_;
};
