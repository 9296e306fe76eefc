/*
 * Reads the tags and pictures of an ASF file from TagLib's attributes. fill() lets the general
 * property reader go first, then passes the first value of each attribute to fillAttribute(),
 * which adds what is still unset. Pictures come from their own attribute, and there every value is
 * read.
 */
#include "audio/tags/AsfTagReader.h"

#include "audio/tags/TagLibText.h"
#include "audio/tags/TagPropertyReader.h"
#include "audio/tags/TagValueParser.h"

#include <taglib/asftag.h>

namespace {

// The property map of ASF only knows the WM/ names; ReplayGain attributes are named freely
// ("replaygain_track_gain", "REPLAYGAIN_TRACK_GAIN"), so they are matched without case.
void fillAttribute(const QString& name, const TagLib::ASF::Attribute& attribute, AudioTags& tags) {
    // Tested before the type check below, since the rating is read as a number and the other
    // attributes here as text.
    if (name == QLatin1String("WM/SHAREDUSERRATING") && !tags.rating) {
        tags.rating = TagValueParser::ratingFromWindowsMedia(static_cast<int>(attribute.toUInt()));
        return;
    }
    if (attribute.type() != TagLib::ASF::Attribute::UnicodeType) {
        return;
    }
    const QString text = TagLibText::toQString(attribute.toString());
    // Each branch requires its field to be unset, so a value from the property map, or from an
    // earlier spelling of the same name, is kept.
    if (name == QLatin1String("REPLAYGAIN_TRACK_GAIN") && !tags.replayGainTrackGain) {
        tags.replayGainTrackGain = TagValueParser::gain(text);
    } else if (name == QLatin1String("REPLAYGAIN_ALBUM_GAIN") && !tags.replayGainAlbumGain) {
        tags.replayGainAlbumGain = TagValueParser::gain(text);
    } else if (name == QLatin1String("WM/CONTENTGROUPDESCRIPTION") && !tags.grouping) {
        tags.grouping = text;
    } else if (name == QLatin1String("DATE") && !tags.releaseDate) {
        // FFmpeg writes the date under its own key rather than WM/Year.
        tags.releaseDate = text;
    }
}

} // namespace

void AsfTagReader::fill(const TagLib::ASF::Tag& tag, AudioTags& tags) {
    TagPropertyReader::fill(tag.properties(), tags);
    for (const auto& [key, attributes] : tag.attributeListMap()) {
        if (!attributes.isEmpty()) {
            // Upper-casing the key lets one comparison match every spelling; the names in
            // fillAttribute() must therefore be written in capitals.
            fillAttribute(TagLibText::toQString(key).toUpper(), attributes.front(), tags);
        }
    }
}

void AsfTagReader::appendPictures(const TagLib::ASF::Tag& tag, QList<AttachedPicture>& pictures) {
    const auto& map = tag.attributeListMap();
    // Unlike the names in fill(), this one is looked up exactly as spelled.
    const auto it = map.find("WM/Picture");
    if (it == map.end()) {
        return;
    }
    for (const auto& attribute : it->second) {
        const TagLib::ASF::Picture asf = attribute.toPicture();
        if (!asf.isValid() || asf.picture().isEmpty()) {
            continue;
        }
        AttachedPicture picture;
        // ASF uses the same type codes as AttachedPicture, so the number is carried over
        // unchanged.
        picture.type = static_cast<int>(asf.type());
        picture.description = TagLibText::toQString(asf.description());
        picture.data = TagLibText::toQByteArray(asf.picture());
        picture.mimeType = TagLibText::toQString(asf.mimeType());
        // When the tag states no MIME type, it is worked out from the picture's bytes.
        if (picture.mimeType.isEmpty()) {
            picture.mimeType = TagValueParser::imageMimeType(picture.data);
        }
        pictures.append(picture);
    }
}
