#pragma once

#include "effects/AUPluginManager.h"
#include "effects/EffectChainTestRig.h"
#include "effects/views/AUPluginWindowManager.h"
#include "effects/views/AudioEffectsContext.h"

#include <memory>

// The effects editor over a test's own chain, managers and preferences; the plug-in catalogue is
// made on first use, as the program makes its own, and the "current player's engine" is whatever
// the test sets.
struct AudioEffectsEditorRig {
    EffectChainTestRig rig;
    std::unique_ptr<AUPluginManager> catalogue;
    std::unique_ptr<AUPluginWindowManager> windows;
    std::shared_ptr<AudioEngine> currentEngine;
    int catalogueMade = 0;

    // An emptied chain (a first start holds the four built-ins, bypassed).
    AudioEffectsEditorRig() {
        rig.make();
        for (int i = 0; i < EffectChainManager::kSlotCount; ++i) {
            rig.chain->setSlot(i, nullptr);
        }
        windows = std::make_unique<AUPluginWindowManager>(*rig.chain);
    }
    // A catalogue let go in the middle of its scan leaves the scan running into the program's exit.
    ~AudioEffectsEditorRig() {
        windows.reset();
        if (catalogue) {
            EffectChainTestRig::spinUntil([&] { return !catalogue->availablePlugins().isEmpty(); }, 30000);
        }
    }

    AudioEffectsContext context() {
        return AudioEffectsContext{
            *rig.chain,
            BuiltInEffects{*rig.eq, *rig.reverb, *rig.delay, *rig.pitch},
            [this]() -> AUPluginManager& {
                if (!catalogue) {
                    ++catalogueMade;
                    catalogue = std::make_unique<AUPluginManager>();
                }
                return *catalogue;
            },
            [this]() -> AUPluginWindowManager& { return *windows; },
            [this] { return currentEngine; },
        };
    }
};
