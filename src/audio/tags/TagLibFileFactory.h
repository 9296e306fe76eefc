#pragma once

#include "audio/tags/AudioFileSniffer.h"
#include "audio/tags/AudioProperties.h"
#include "audio/tags/PrefetchedFileStream.h"
#include "shared/Result.h"

#include <memory>

namespace TagLib {
class File;
class IOStream;
} // namespace TagLib

// Opens a file with the TagLib class of its container and reads its audio properties.
class TagLibFileFactory {
public:
    // True when TagLib has a reader for the container; the others go through libavformat.
    static bool handles(AudioContainer container);
    // The first bytes after any leading ID3v2 tag, for the container check; read from the bytes the
    // open fetched unless the tag is longer. Leaves the stream where it was.
    static QByteArray headAfterId3v2(const PrefetchedFileStream& stream);
    // Null when TagLib cannot parse the stream as that container. The stream must outlive the file.
    static std::unique_ptr<TagLib::File> open(AudioContainer container, TagLib::IOStream* stream);
    static AudioProperties properties(const TagLib::File& file, AudioContainer container);
};
