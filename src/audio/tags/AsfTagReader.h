/*
 * Declares the conversion of ASF attributes to the common tag and picture types, naming TagLib's
 * tag class by forward declaration.
 */
#pragma once

#include "audio/tags/AttachedPicture.h"
#include "audio/tags/AudioTags.h"

#include <QList>

namespace TagLib::ASF {
class Tag;
}

// ASF attributes: WMA.
class AsfTagReader {
public:
    static void fill(const TagLib::ASF::Tag& tag, AudioTags& tags);
    // WM/Picture attributes.
    static void appendPictures(const TagLib::ASF::Tag& tag, QList<AttachedPicture>& pictures);
};
