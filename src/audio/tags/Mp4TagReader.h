#pragma once

#include "audio/tags/AttachedPicture.h"
#include "audio/tags/AudioTags.h"

#include <QList>

namespace TagLib::MP4 {
class Tag;
}

// iTunes-style MP4 metadata: M4A (AAC and ALAC).
class Mp4TagReader {
public:
    static void fill(const TagLib::MP4::Tag& tag, AudioTags& tags);
    // The covr item.
    static void appendPictures(const TagLib::MP4::Tag& tag, QList<AttachedPicture>& pictures);
};
