#pragma once

#include "audio/engine/AudioFormat.h"

#include <QString>

#include <memory>

class AudioNode;

// One filled place of the effect chain. Each engine the chain is built into gets its own node.
class EffectSlot {
public:
    virtual ~EffectSlot() = default;
    virtual QString name() const = 0;
    // A fresh node for one engine; none when the effect cannot process the format.
    virtual std::shared_ptr<AudioNode> makeNode(const AudioFormat& format) = 0;
};

// A slot that hosts an effect plug-in; plug-ins are instantiated asynchronously, so a chain that
// holds one is built with EffectChainManager::attachEffectsAsync.
class AUPluginSlot : public EffectSlot {};
