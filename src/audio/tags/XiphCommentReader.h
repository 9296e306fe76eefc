#pragma once

#include "audio/tags/AttachedPicture.h"
#include "audio/tags/AudioTags.h"

#include <QList>

namespace TagLib::Ogg {
class XiphComment;
}

// Vorbis comments: Ogg Vorbis, Opus, Speex, Ogg FLAC and native FLAC.
class XiphCommentReader {
public:
    // Opus files carry their gains as R128_TRACK_GAIN/R128_ALBUM_GAIN; those win over REPLAYGAIN_*.
    static void fill(const TagLib::Ogg::XiphComment& comment, bool opus, AudioTags& tags);
    // METADATA_BLOCK_PICTURE fields, then the older base64 COVERART field.
    static void appendPictures(TagLib::Ogg::XiphComment& comment, QList<AttachedPicture>& pictures);
};
