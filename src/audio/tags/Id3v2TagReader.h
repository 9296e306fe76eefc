#pragma once

#include "audio/tags/AttachedPicture.h"
#include "audio/tags/AudioTags.h"

#include <QList>

namespace TagLib::ID3v2 {
class Tag;
}

// ID3v2 tags: MP3, AIFF, WAV, TTA, and the occasional FLAC.
class Id3v2TagReader {
public:
    static void fill(const TagLib::ID3v2::Tag& tag, AudioTags& tags);
    // APIC frames.
    static void appendPictures(const TagLib::ID3v2::Tag& tag, QList<AttachedPicture>& pictures);
};
