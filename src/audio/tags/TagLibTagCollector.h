#pragma once

#include "audio/tags/AttachedPicture.h"
#include "audio/tags/AudioFileSniffer.h"
#include "audio/tags/AudioTags.h"

#include <QList>

namespace TagLib {
class File;
}

// Reads the tags and pictures of an open TagLib file through the reader of each tag type it carries,
// the most specific tag first (a FLAC file's Vorbis comment before a stray ID3v2 tag).
class TagLibTagCollector {
public:
    static AudioTags tags(TagLib::File& file);
    static QList<AttachedPicture> pictures(TagLib::File& file);
};
