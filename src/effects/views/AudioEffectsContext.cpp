/*
 * Gathers the program's shared objects for the effects editor: the chain and the built-in effects
 * are fetched at once, while the catalogue, the panels and the engine sit behind functions that
 * look them up only when called.
 */
#include "effects/views/AudioEffectsContext.h"

#include "audio/engine/AudioPlayer.h"
#include "effects/AUPluginManager.h"
#include "effects/EffectChainManager.h"
#include "effects/views/AUPluginWindowManager.h"
#include "playback/PlayerManager.h"

AudioEffectsContext AudioEffectsContext::shared() {
    return AudioEffectsContext{
        EffectChainManager::shared(),
        BuiltInEffects::shared(),
        []() -> AUPluginManager& { return AUPluginManager::shared(); },
        []() -> AUPluginWindowManager& { return AUPluginWindowManager::shared(); },
        []() -> std::shared_ptr<AudioEngine> {
            // One copy of the player: the player queue may replace it at any moment.
            const std::shared_ptr<AudioPlayer> player = PlayerManager::shared().audioPlayer();
            // Without a player the engine is null, so a caller has to test the result.
            return player ? player->sharedEngine() : nullptr;
        },
    };
}
