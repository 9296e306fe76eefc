/*
 * Default for slots without asynchronous nodes: completes with none before returning.
 */
#include "effects/EffectSlot.h"

#include "audio/engine/AudioNode.h"

void EffectSlot::instantiateNode(std::uint64_t, const AudioFormat&, NodeCompletion completion) {
    completion(nullptr);
}
