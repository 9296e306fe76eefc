#pragma once

#include "audio/engine/AudioNode.h"

// Effect nodes make their buffers for one stream up front: a connection must be at that rate
// and carry no more channels (exactly as many where the processing is made for a count).
inline Status acceptEffectFormat(const AudioNode& node, int bus, const AudioFormat& offered,
                                 const AudioFormat& made, bool exactChannels) {
    const bool channelsFit =
        exactChannels ? offered.channels == made.channels : offered.channels <= made.channels;
    if (offered.sampleRate != made.sampleRate || !channelsFit) {
        return Status::failure(QStringLiteral("%1 was made for %2").arg(node.name(), made.description()));
    }
    return node.AudioNode::acceptInputFormat(bus, offered);
}
