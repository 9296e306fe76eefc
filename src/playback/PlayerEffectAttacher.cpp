#include "playback/PlayerEffectAttacher.h"

#include "effects/EffectChainManager.h"
#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioMixerNode.h"
#include "audio/engine/AudioPlayer.h"

bool PlayerEffectAttacher::passesGate(const AudioFormat& format) {
    const bool floating = format.commonFormat == AudioFormat::CommonFormat::Float32 ||
                          format.commonFormat == AudioFormat::CommonFormat::Float64;
    return floating && (format.sampleRate == 44100.0 || format.sampleRate == 48000.0);
}

void PlayerEffectAttacher::attach(AudioPlayer& player, EffectChainManager& effects) {
    AudioEngine& engine = player.engine();
    AudioMixerNode& mixer = engine.mainMixerNode();
    const std::optional<AudioConnectionPoint> feed = engine.inputConnectionPoint(mixer, 0);
    if (!feed || !feed->node) {
        return;
    }
    const AudioFormat format = engine.inputFormat(mixer, 0);
    if (!passesGate(format)) {
        return;
    }
    engine.disconnectNodeInput(mixer);
    effects.registerEngine(player.sharedEngine());
    if (effects.hasPluginSlot()) {
        effects.attachEffectsAsync(player.sharedEngine(), feed->node, format);
    } else {
        effects.attachEffects(engine, feed->node, format);
    }
}
