/*
 * Supplies the default format checks of a graph node and looks up its connection formats. The node
 * stores no formats itself: it asks the engine it is attached to.
 */
#include "audio/engine/AudioNode.h"

#include "audio/engine/AudioEngine.h"

AudioNode::AudioNode(QString name) : name_(std::move(name)) {}

AudioNode::~AudioNode() = default;

Status AudioNode::acceptInputFormat(int bus, const AudioFormat& format) const {
    if (bus < 0 || bus >= numberOfInputs()) {
        return Status::failure(QStringLiteral("%1 has no input bus %2").arg(name_).arg(bus));
    }
    // Only 32-bit float input passes by default; a node that takes other sample types must
    // override this.
    if (format.commonFormat != AudioFormat::CommonFormat::Float32 || !format.isValid()) {
        return Status::failure(QStringLiteral("%1 cannot process %2").arg(name_, format.description()));
    }
    return Status::success();
}

Status AudioNode::acceptOutputFormat(const AudioFormat& format) const {
    if (numberOfOutputs() < 1) {
        return Status::failure(QStringLiteral("%1 has no output").arg(name_));
    }
    if (!format.isValid()) {
        return Status::failure(QStringLiteral("%1 cannot produce %2").arg(name_, format.description()));
    }
    return Status::success();
}

// A detached node gets a default format with rate 0 and no channels, which isValid() rejects.
AudioFormat AudioNode::inputFormat(int bus) const {
    AudioEngine* owner = engine();
    return owner ? owner->inputFormat(*this, bus) : AudioFormat{};
}

AudioFormat AudioNode::outputFormat(int bus) const {
    AudioEngine* owner = engine();
    return owner ? owner->outputFormat(*this, bus) : AudioFormat{};
}
