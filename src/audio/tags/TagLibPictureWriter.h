#pragma once

#include <QByteArray>

namespace TagLib {
class File;
} // namespace TagLib

// Puts a JPEG front cover into an open TagLib file, in the picture tag its format uses, and saves it.
// Only front covers are replaced: back covers, booklet pages and artist pictures stay, behind the new
// cover. MP4 keeps no picture types, so its whole "covr" list is the front cover.
class TagLibPictureWriter {
public:
    static constexpr const char* kDescription = "Front Cover";
    // False when the format keeps no pictures here or TagLib could not save the file.
    static bool replaceFrontCover(TagLib::File& file, const QByteArray& jpeg);
};
