#pragma once

#include "shared/Result.h"

#include <memory>

class AudioEngine;
class AudioNode;
class AudioPlayer;
struct AudioFormat;

// Reports of an engine player. They arrive on the engine's event thread (never the output thread)
// and name the player that reports; a delegate hands real work to its own queue.
class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;

    // The player rendered its last frame (at its end position for a CUE sub-track).
    virtual void audioPlayerRenderingComplete(const std::shared_ptr<AudioPlayer>& player) = 0;
    // The output was reconfigured (another device rate). Answers the node the player's output is
    // to feed; null leaves the graph as it is.
    virtual std::shared_ptr<AudioNode>
    audioPlayerReconfigureProcessingGraph(const std::shared_ptr<AudioPlayer>& player, AudioEngine& engine,
                                          const AudioFormat& format) = 0;
    // Decoding failed; the player has stopped. Reported once.
    virtual void audioPlayerEncounteredError(const std::shared_ptr<AudioPlayer>& player,
                                             const Error& error) = 0;
    // The output handed over from `player` to its prepared `successor` without a gap.
    virtual void audioPlayerDidHandOver(const std::shared_ptr<AudioPlayer>& /*player*/,
                                        const std::shared_ptr<AudioPlayer>& /*successor*/) {}
};
