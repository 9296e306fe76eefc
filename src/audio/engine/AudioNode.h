#pragma once

#include "audio/engine/AudioFormat.h"
#include "shared/Result.h"

#include <QString>

#include <atomic>

class AudioEngine;
class AudioRenderContext;

// One processing node of an engine's graph. Subclasses (the player's source, the mixer, the effect
// nodes) implement render(), which runs on the output thread: it must not lock, allocate, free,
// log or throw. It pulls its input through the context, as many frames as it needs.
class AudioNode {
public:
    explicit AudioNode(QString name);
    virtual ~AudioNode();

    AudioNode(const AudioNode&) = delete;
    AudioNode& operator=(const AudioNode&) = delete;

    virtual int numberOfInputs() const { return 1; }
    virtual int numberOfOutputs() const { return 1; }

    // Asked on a normal thread before a connection is made: a node that cannot process the format
    // on that bus says why, and the connection is refused. Must not touch render state.
    virtual Status acceptInputFormat(int bus, const AudioFormat& format) const;
    virtual Status acceptOutputFormat(const AudioFormat& format) const;

    // Output thread. Writes `frames` interleaved frames (1 <= frames <= kMaxRenderFrames) in the
    // node's output format into `out`.
    virtual void render(AudioRenderContext& context, float* out, int frames) noexcept = 0;
    // Output thread: input frames the node takes per frame it gives (a speed change), in its
    // last render.
    virtual double timeRate() const noexcept { return 1; }

    const QString& name() const { return name_; }
    // The engine the node is attached to, or null.
    AudioEngine* engine() const { return engine_.load(std::memory_order_acquire); }

    // The formats of the node's connections, as the engine records them; invalid when unknown.
    AudioFormat inputFormat(int bus) const;
    AudioFormat outputFormat(int bus) const;

private:
    friend class AudioEngine;
    QString name_;
    std::atomic<AudioEngine*> engine_{nullptr};
};
