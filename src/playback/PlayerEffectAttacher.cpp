/*
 * Splices the effect chain into a player's engine: finds what feeds the main mixer, cuts that link
 * and hands node and format to the effect manager.
 */
#include "playback/PlayerEffectAttacher.h"

#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioMixerNode.h"
#include "audio/engine/AudioPlayer.h"
#include "effects/EffectChainManager.h"

bool PlayerEffectAttacher::passesGate(const AudioFormat& format) {
    return EffectChainWiring::passesFormatGate(format);
}

void PlayerEffectAttacher::attach(AudioPlayer& player, EffectChainManager& effects) {
    AudioEngine& engine = player.engine();
    AudioMixerNode& mixer = engine.mainMixerNode();
    // Looked up while still connected, because the disconnect below removes the link it is found
    // through.
    const std::optional<AudioConnectionPoint> feed = engine.inputConnectionPoint(mixer, 0);
    if (!feed || !feed->node) {
        return;
    }
    const AudioFormat format = engine.inputFormat(mixer, 0);
    if (!passesGate(format)) {
        return;
    }
    // Both early returns come before this cut, so a refused stream keeps its existing link.
    engine.disconnectNodeInput(mixer);
    effects.registerEngine(player.sharedEngine());
    if (effects.hasPluginSlot()) {
        effects.attachEffectsAsync(player.sharedEngine(), feed->node, format);
    } else {
        effects.attachEffects(engine, feed->node, format);
    }
}
