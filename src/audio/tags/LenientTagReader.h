#pragma once

#include "audio/tags/AudioFileSniffer.h"
#include "audio/tags/AudioTags.h"
#include "audio/tags/PrefetchedFileStream.h"

#include <QString>

namespace TagLib {
class File;
}

// A second, forgiving look at the two tag layouts TagLib gives up on while the rest of the file is
// sound: an ID3v2 tag with an empty or malformed frame (TagLib stops there and keeps no frame at all),
// and a FLAC metadata block whose declared size is shorter than its Vorbis comment. Such a tag is read
// here field by field; what TagLib could not read also marks the file as one whose tags must not be
// rewritten, or the fields it dropped would be lost with the write.
class LenientTagReader {
public:
    // Whether TagLib's reading of the file at `path` holds every frame or field of its tag.
    static bool readsWhole(const QString& path, AudioContainer container, TagLib::File& file);
    // The same of the file TagLib read from `stream`, from the bytes it already holds where it can.
    static bool readsWhole(const PrefetchedFileStream& stream, AudioContainer container, TagLib::File& file);
    // The fields a forgiving reader finds where TagLib found none; `tags` keeps what it holds.
    static void fillMissing(const PrefetchedFileStream& stream, AudioContainer container, AudioTags& tags);

private:
    static bool readsWhole(const PrefetchedFileStream* stream, AudioContainer container, TagLib::File& file);
};
