#include "audio/output/HeardPositionTrack.h"

#include <algorithm>
#include <cmath>

namespace {
// Source positions closer than this are one and the same (rounding of frames to seconds).
constexpr double kSameSeconds = 1e-6;
} // namespace

// Along the stretch's own rate from its start, never outside what it covered.
double HeardPositionTrack::Stretch::at(double frame) const noexcept {
    const double within = std::clamp(frame, static_cast<double>(startFrame), static_cast<double>(endFrame));
    const double seconds = startSeconds + (within - static_cast<double>(startFrame)) * secondsPerFrame;
    return std::clamp(seconds, startSeconds, std::max(startSeconds, endSeconds));
}

void HeardPositionTrack::rendered(std::int64_t deviceFrame, int frames, double before, double after,
                                  double secondsPerFrame) noexcept {
    if (frames <= 0) {
        return;
    }
    Stretch& current = state_.current;
    const bool jumped = !state_.valid || std::abs(before - current.endSeconds) > kSameSeconds;
    const bool goesOn =
        !jumped && deviceFrame == current.endFrame && secondsPerFrame == current.secondsPerFrame;
    if (!goesOn) {
        // A jump (a seek) is heard at once; a resume or a rate change only where it begins, so
        // until then the earlier stretch still tells the position.
        state_.hasPrevious = !jumped;
        state_.previous = current;
        if (!state_.valid) {
            state_.firstFrame = deviceFrame;
        }
        current = Stretch{deviceFrame, deviceFrame, before, before, secondsPerFrame};
        state_.valid = true;
    }
    current.endFrame = deviceFrame + frames;
    current.endSeconds = after;
    published_.store(state_);
}

void HeardPositionTrack::paused(std::int64_t deviceFrame, double resumeAt) noexcept {
    if (!state_.valid) {
        return;
    }
    Stretch& current = state_.current;
    if (deviceFrame < current.startFrame && state_.hasPrevious) {
        // The whole stretch was taken back before it was heard.
        current = state_.previous;
        state_.hasPrevious = false;
    }
    current.endFrame = std::clamp(deviceFrame, current.startFrame, current.endFrame);
    current.endSeconds = std::max(resumeAt, current.startSeconds);
    published_.store(state_);
}

void HeardPositionTrack::restarted(std::int64_t deviceFrame, double seconds) noexcept {
    if (!state_.valid) {
        state_.firstFrame = deviceFrame;
    }
    state_.current = Stretch{deviceFrame, deviceFrame, seconds, seconds, state_.current.secondsPerFrame};
    state_.hasPrevious = false;
    state_.valid = true;
    published_.store(state_);
}

std::optional<double> HeardPositionTrack::positionAt(double heard) const noexcept {
    const State state = published_.load();
    if (!state.valid) {
        return std::nullopt;
    }
    const bool beforeCurrent = heard < static_cast<double>(state.current.startFrame);
    return (beforeCurrent && state.hasPrevious ? state.previous : state.current).at(heard);
}

std::optional<std::int64_t> HeardPositionTrack::firstDeviceFrame() const noexcept {
    const State state = published_.load();
    return state.valid ? std::optional(state.firstFrame) : std::nullopt;
}

std::optional<std::int64_t> HeardPositionTrack::endDeviceFrame() const noexcept {
    const State state = published_.load();
    return state.valid ? std::optional(state.current.endFrame) : std::nullopt;
}
