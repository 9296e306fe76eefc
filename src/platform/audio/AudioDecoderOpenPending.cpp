// Placeholder until the decoder implementations land; removed when they do.
#include "platform/audio/AudioDecoder.h"

Result<std::unique_ptr<AudioDecoder>> AudioDecoder::open(const QString& path) {
    return Error{QStringLiteral("No decoder is available for %1").arg(path)};
}
