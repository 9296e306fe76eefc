#pragma once

#include "audio/tags/AttachedPicture.h"

namespace TagLib::FLAC {
class Picture;
}

// A FLAC picture block, as FLAC files and Vorbis comments (METADATA_BLOCK_PICTURE) keep them.
class FlacPictureReader {
public:
    static AttachedPicture toAttachedPicture(const TagLib::FLAC::Picture& picture);
};
