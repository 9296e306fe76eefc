#pragma once

#include "effects/BuiltInEffects.h"

#include <functional>
#include <memory>

class AUPluginManager;
class AUPluginWindowManager;
class AudioEngine;
class EffectChainManager;

// What the effects editor works on: the chain, the four effect managers, the plug-in catalogue
// (made on first use, which starts its scan), the plug-in panels and the current player's engine.
// The program's shared objects, or a test's own.
struct AudioEffectsContext {
    EffectChainManager& chain;
    BuiltInEffects effects;
    std::function<AUPluginManager&()> pluginCatalogue;
    std::function<AUPluginWindowManager&()> pluginWindows;
    // The engine of the current track's player, or none.
    std::function<std::shared_ptr<AudioEngine>()> currentEngine;

    static AudioEffectsContext shared();
};
