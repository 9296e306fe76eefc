#pragma once

#include "shared/Result.h"

#include <QString>

#include <cstdint>
#include <functional>

// Where the output renders to: a sound-server stream, an ALSA device, a clocked null sink, or
// nothing at all (offline). A backend calls its renderer on its own thread, the output thread.
class AudioOutputBackend {
public:
    class Renderer {
    public:
        virtual ~Renderer() = default;
        // Output thread: fill `frames` interleaved float frames at the opened rate and channels.
        virtual void renderDevice(float* out, int frames) noexcept = 0;
        // While no render runs: the next `frames` rendered frames replace the last `frames` ones
        // written, which the device has not played yet. Returns how many the renderer can redo.
        virtual std::int64_t rewindDevice(std::int64_t frames) noexcept {
            (void)frames;
            return 0;
        }
        // On the rendering thread (or with it held off), after a write: of all frames rendered so
        // far the device holds `frames` not yet heard; `running`: it is playing them out.
        virtual void deviceHolds(std::int64_t frames, bool running) noexcept {
            (void)frames;
            (void)running;
        }
    };

    virtual ~AudioOutputBackend() = default;

    virtual QString name() const = 0;
    // The rate the device would like when the output has no preference (0: none).
    virtual double preferredSampleRate() const { return 0; }
    virtual Status open(double sampleRate, int channels, Renderer& renderer) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // True once the open stream was lost (the server went away); the output then reopens.
    virtual bool hasFailed() const { return false; }
    virtual QString failureMessage() const { return {}; }
    // Offline backends have no thread: the output is rendered by explicit calls.
    virtual bool isOffline() const { return false; }
    // How much audio the device holds ahead of what is heard, at most.
    virtual double bufferSeconds() const { return 0; }
    // Runs `change` while no render runs; a backend that buffers a lot then rewrites what is not
    // yet heard, so the change is heard at once. Without such a buffer the change just runs.
    virtual void applyNow(const std::function<void()>& change) { change(); }
    // Holds the open stream (corked: the device asks for nothing and the sound server may sleep) or
    // lets it run again. False when the backend cannot, or the stream did not answer.
    virtual bool setCorked(bool corked) {
        (void)corked;
        return false;
    }
    // Times the device ran out of what we had given it since it opened (the output thread was held
    // off longer than the device's buffer lasts); 0 where the backend cannot tell.
    virtual std::uint64_t underflowCount() const { return 0; }
};
