#pragma once

#include "audio/engine/AudioFormat.h"
#include "effects/EffectSlotType.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>

class AudioNode;

// One filled position of the effect chain. Each engine the chain is built into gets its own node,
// found again by the engine's key.
class EffectSlot {
public:
    virtual ~EffectSlot() = default;

    const QUuid& id() const { return id_; }
    virtual EffectSlotType slotType() const = 0;
    virtual QString displayName() const = 0;
    virtual QString manufacturerName() const = 0;
    virtual bool isBypassed() const = 0;
    virtual void setBypassed(bool bypassed) = 0;
    // A new node for the engine from the current settings (buffers made for `format`); none for
    // a slot whose nodes arrive asynchronously.
    virtual std::shared_ptr<AudioNode> createNode(std::uint64_t engineKey, const AudioFormat& format) = 0;
    // Forgets the engine's node; taking it out of the graph is the caller's job and comes first.
    virtual void removeNode(std::uint64_t engineKey) = 0;
    virtual std::shared_ptr<AudioNode> node(std::uint64_t engineKey) const = 0;

    // Plug-in slots make their nodes on a worker: the chain holding one is attached
    // asynchronously. The completion gets the node (recorded for the engine) or none, on any thread.
    using NodeCompletion = std::function<void(std::shared_ptr<AudioNode>)>;
    virtual bool makesNodesAsynchronously() const { return false; }
    virtual void instantiateNode(std::uint64_t engineKey, const AudioFormat& format,
                                 NodeCompletion completion);

private:
    const QUuid id_ = QUuid::createUuid();
};
