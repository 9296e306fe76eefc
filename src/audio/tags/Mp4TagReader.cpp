/*
 * Copies ratings, ReplayGain values and cover art from an MP4 tag into the program's own
 * structures. The item map is searched first for what needs its own parsing, then the tag's
 * property map goes to TagPropertyReader, which works on the same AudioTags. Pictures take a
 * separate path and are appended to the caller's list.
 */
#include "audio/tags/Mp4TagReader.h"

#include "audio/tags/TagLibText.h"
#include "audio/tags/TagPropertyReader.h"
#include "audio/tags/TagValueParser.h"

#include <taglib/mp4tag.h>

namespace {

// An item that holds no text gives an empty list, on which front() would be undefined.
std::optional<QString> firstText(const TagLib::MP4::Item& item) {
    const TagLib::StringList values = item.toStringList();
    if (values.isEmpty()) {
        return std::nullopt;
    }
    return TagLibText::toQString(values.front());
}

// Freeform items ("----:com.apple.iTunes:replaygain_track_gain") match by name, whatever the case and
// the reverse-DNS domain.
void fillFreeform(const QString& name, const TagLib::MP4::Item& item, AudioTags& tags) {
    // A field that already has a value is not replaced, so the first item that sets it wins.
    if (!tags.replayGainTrackGain && name == QLatin1String("REPLAYGAIN_TRACK_GAIN")) {
        if (const auto text = firstText(item))
            tags.replayGainTrackGain = TagValueParser::gain(*text);
    } else if (!tags.replayGainAlbumGain && name == QLatin1String("REPLAYGAIN_ALBUM_GAIN")) {
        if (const auto text = firstText(item))
            tags.replayGainAlbumGain = TagValueParser::gain(*text);
    } else if (!tags.rating && name == QLatin1String("RATING")) {
        if (const auto text = firstText(item))
            tags.rating = TagValueParser::ratingFromPercent(*text);
    }
}

} // namespace

void Mp4TagReader::fill(const TagLib::MP4::Tag& tag, AudioTags& tags) {
    // The map is sorted by key and "----:" comes before "rate", so a freeform rating is seen first
    // and "rate" only fills the gap.
    for (const auto& [key, item] : tag.itemMap()) {
        const QString name = TagLibText::toQString(key);
        if (name.startsWith(QLatin1String("----:"))) {
            // Section 2 runs to the end of the key: "----:com.apple.iTunes:replaygain_track_gain"
            // gives "REPLAYGAIN_TRACK_GAIN".
            fillFreeform(name.section(QLatin1Char(':'), 2).toUpper(), item, tags);
        } else if (name == QLatin1String("rate") && !tags.rating) {
            if (const auto text = firstText(item))
                tags.rating = TagValueParser::ratingFromPercent(*text);
        }
    }
    TagPropertyReader::fill(tag.properties(), tags);
}

void Mp4TagReader::appendPictures(const TagLib::MP4::Tag& tag, QList<AttachedPicture>& pictures) {
    const auto& items = tag.itemMap();
    const auto it = items.find("covr");
    if (it == items.end()) {
        return;
    }
    for (const auto& art : it->second.toCoverArtList()) {
        AttachedPicture picture;
        picture.data = TagLibText::toQByteArray(art.data());
        switch (art.format()) {
        case TagLib::MP4::CoverArt::JPEG:
            picture.mimeType = QStringLiteral("image/jpeg");
            break;
        case TagLib::MP4::CoverArt::PNG:
            picture.mimeType = QStringLiteral("image/png");
            break;
        case TagLib::MP4::CoverArt::GIF:
            picture.mimeType = QStringLiteral("image/gif");
            break;
        case TagLib::MP4::CoverArt::BMP:
            picture.mimeType = QStringLiteral("image/bmp");
            break;
        default:
            // With no format known from the item, the type is worked out from the image bytes.
            picture.mimeType = TagValueParser::imageMimeType(picture.data);
            break;
        }
        // An item without image bytes adds no picture.
        if (!picture.data.isEmpty()) {
            pictures.append(picture);
        }
    }
}
