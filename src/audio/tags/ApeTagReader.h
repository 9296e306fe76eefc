#pragma once

#include "audio/tags/AttachedPicture.h"
#include "audio/tags/AudioTags.h"

#include <QList>

namespace TagLib::APE {
class Tag;
}

// APEv2 tags: WavPack, Musepack, Monkey's Audio, and the trailing tags FFmpeg writes to TTA.
class ApeTagReader {
public:
    static void fill(const TagLib::APE::Tag& tag, AudioTags& tags);
    // The binary "Cover Art (...)" items: a file name, a zero byte, then the picture.
    static void appendPictures(const TagLib::APE::Tag& tag, QList<AttachedPicture>& pictures);
};
