#pragma once

#include "audio/tags/AudioTags.h"

#include <taglib/tpropertymap.h>

// The fields every tag type names alike in TagLib's unified property map (TITLE, DATE, TRACKNUMBER,
// REPLAYGAIN_TRACK_GAIN ...). The per-tag readers add what the map leaves out (ratings, pictures,
// frames it only lists as unsupported).
class TagPropertyReader {
public:
    // Fills each field of `tags` that is still missing, so a caller reads its tags in order of trust.
    // Takes the plain map (keys upper-case) so a Vorbis comment's own field map needs no copy.
    static void fill(const TagLib::SimplePropertyMap& properties, AudioTags& tags);
};
