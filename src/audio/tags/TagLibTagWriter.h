#pragma once

#include "audio/tags/TagChanges.h"

namespace TagLib {
class File;
} // namespace TagLib

// Applies a TagChanges to an open TagLib file, in every tag type it carries, and saves the file.
class TagLibTagWriter {
public:
    // False when TagLib could not save the file.
    static bool write(TagLib::File& file, const TagChanges& changes);
    // Saves the file keeping the tag types and ID3v2 version it had.
    static bool save(TagLib::File& file);
};
