#pragma once

#include "platform/audio/AudioFileSniffer.h"
#include "platform/audio/AudioProperties.h"

#include <memory>

namespace TagLib {
class File;
}

// Opens a file with the TagLib class of its container and reads its audio properties.
class TagLibFileFactory {
public:
    // True when TagLib has a reader for the container; the others go through libavformat.
    static bool handles(AudioContainer container);
    // Null when TagLib cannot parse the file as that container.
    static std::unique_ptr<TagLib::File> open(AudioContainer container, const QString& path);
    static AudioProperties properties(const TagLib::File& file, AudioContainer container);
};
