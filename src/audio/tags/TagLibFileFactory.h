#pragma once

#include "audio/tags/AudioFileSniffer.h"
#include "audio/tags/AudioProperties.h"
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
    // The regular file at `path` opened read-only, once, for both the container check and TagLib.
    static Result<std::unique_ptr<TagLib::IOStream>> openStream(const QString& path);
    // The first bytes after any leading ID3v2 tag; leaves the stream at its start.
    static QByteArray readHead(TagLib::IOStream& stream);
    // Null when TagLib cannot parse the stream as that container. The stream must outlive the file.
    static std::unique_ptr<TagLib::File> open(AudioContainer container, TagLib::IOStream* stream);
    static AudioProperties properties(const TagLib::File& file, AudioContainer container);
};
