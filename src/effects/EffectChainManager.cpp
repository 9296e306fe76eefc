#include "effects/EffectChainManager.h"

#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioMixerNode.h"
#include "audio/engine/AudioNode.h"
#include "shared/DispatchQueue.h"

#include <algorithm>

EffectChainManager& EffectChainManager::shared() {
    static EffectChainManager* manager = new EffectChainManager();
    return *manager;
}

EffectChainManager::Slots EffectChainManager::effectSlots() const {
    std::lock_guard guard(lock_);
    return slots_;
}

void EffectChainManager::setSlot(int index, std::shared_ptr<EffectSlot> slot) {
    if (index < 0 || index >= kSlotCount) {
        return;
    }
    std::lock_guard guard(lock_);
    slots_[static_cast<std::size_t>(index)] = std::move(slot);
}

bool EffectChainManager::hasPluginSlot() const {
    const Slots current = effectSlots();
    return std::any_of(current.begin(), current.end(),
                       [](const auto& slot) { return dynamic_cast<AUPluginSlot*>(slot.get()) != nullptr; });
}

void EffectChainManager::registerEngine(const std::shared_ptr<AudioEngine>& engine) {
    if (!engine) {
        return;
    }
    std::lock_guard guard(lock_);
    std::erase_if(activeEngines_, [](const auto& weak) { return weak.expired(); });
    const bool known = std::any_of(activeEngines_.begin(), activeEngines_.end(),
                                   [&](const auto& weak) { return weak.lock().get() == engine.get(); });
    if (!known) {
        activeEngines_.push_back(engine);
    }
}

void EffectChainManager::removeEngine(const AudioEngine& engine) {
    std::lock_guard guard(lock_);
    std::erase_if(activeEngines_, [&](const auto& weak) {
        const auto strong = weak.lock();
        return !strong || strong.get() == &engine;
    });
}

std::vector<std::shared_ptr<AudioEngine>> EffectChainManager::activeEngines() const {
    std::lock_guard guard(lock_);
    std::vector<std::shared_ptr<AudioEngine>> out;
    for (const auto& weak : activeEngines_) {
        if (auto strong = weak.lock()) {
            out.push_back(std::move(strong));
        }
    }
    return out;
}

void EffectChainManager::attachEffects(AudioEngine& engine, const std::shared_ptr<AudioNode>& source,
                                       const AudioFormat& format) {
    const Slots current = effectSlots();
    std::vector<std::pair<int, std::shared_ptr<AudioNode>>> made;
    for (int i = 0; i < kSlotCount; ++i) {
        if (const auto& slot = current[static_cast<std::size_t>(i)]) {
            if (auto node = slot->makeNode(format); node && engine.attach(node)) {
                made.emplace_back(i, std::move(node));
            }
        }
    }
    const AudioNode* previous = source.get();
    bool chained = true;
    for (const auto& [index, node] : made) {
        chained = chained && engine.connect(*previous, *node, format).ok();
        previous = node.get();
    }
    chained = chained && engine.connect(*previous, engine.mainMixerNode(), format).ok();
    if (!chained) {
        // A node that refuses the format must not leave the player silent: play without effects.
        for (const auto& entry : made) {
            engine.disconnectNodeInput(*entry.second);
            engine.disconnectNodeOutput(*entry.second);
            engine.detach(*entry.second);
        }
        engine.disconnectNodeOutput(*source);
        engine.connect(*source, engine.mainMixerNode(), format);
        return;
    }
    std::lock_guard guard(lock_);
    for (auto& [index, node] : made) {
        nodes_[{index, engine.key()}] = std::move(node);
    }
}

void EffectChainManager::attachEffectsAsync(const std::shared_ptr<AudioEngine>& engine,
                                            const std::shared_ptr<AudioNode>& source,
                                            const AudioFormat& format) {
    // Plug-in hosting arrives with the plug-in slots; until then the chain is built on the main
    // queue, where a plug-in's readiness will be reported.
    DispatchQueue::main().async([this, weakEngine = std::weak_ptr<AudioEngine>(engine), source, format] {
        if (auto strong = weakEngine.lock()) {
            attachEffects(*strong, source, format);
        }
    });
}

void EffectChainManager::detachEffects(AudioEngine& engine) {
    std::vector<std::shared_ptr<AudioNode>> taken;
    {
        std::lock_guard guard(lock_);
        for (auto it = nodes_.begin(); it != nodes_.end();) {
            if (it->first.second == engine.key()) {
                taken.push_back(std::move(it->second));
                it = nodes_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& node : taken) {
        engine.disconnectNodeInput(*node);
        engine.disconnectNodeOutput(*node);
        engine.detach(*node);
    }
}
