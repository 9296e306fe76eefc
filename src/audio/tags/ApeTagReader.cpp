/*
 * Turns an APEv2 tag into the common AudioTags fields and a list of pictures. The general property
 * reader goes first, and fill() then looks up single items only for fields that are still unset,
 * so its values take precedence. Pictures are read separately from the binary items, with the type
 * taken from the item's key.
 */
#include "audio/tags/ApeTagReader.h"

#include "audio/tags/TagLibText.h"
#include "audio/tags/TagPropertyReader.h"
#include "audio/tags/TagValueParser.h"

#include <taglib/apeitem.h>
#include <taglib/apetag.h>

namespace {

// The first value of a text item; a missing, binary or empty item gives nothing, which leaves the
// caller's field unset.
std::optional<QString> item(const TagLib::APE::Tag& tag, const char* key) {
    const auto& items = tag.itemListMap();
    const auto it = items.find(key);
    if (it == items.end() || it->second.type() != TagLib::APE::Item::Text || it->second.values().isEmpty()) {
        return std::nullopt;
    }
    return TagLibText::toQString(it->second.values().front());
}

// Expects an upper-case key, as appendPictures() makes it: "COVER ART (BACK)" gives BackCover, and
// a key with none of these words gives Other.
int pictureType(const QString& key) {
    if (key.contains(QLatin1String("(FRONT)")))
        return AttachedPicture::FrontCover;
    if (key.contains(QLatin1String("(BACK)")))
        return AttachedPicture::BackCover;
    if (key.contains(QLatin1String("(MEDIA)")))
        return AttachedPicture::Media;
    if (key.contains(QLatin1String("(ARTIST)")))
        return AttachedPicture::Artist;
    return AttachedPicture::Other;
}

} // namespace

void ApeTagReader::fill(const TagLib::APE::Tag& tag, AudioTags& tags) {
    TagPropertyReader::fill(tag.properties(), tags);
    if (!tags.rating) {
        if (const auto text = item(tag, "RATING")) {
            tags.rating = TagValueParser::ratingFromPercent(*text);
        }
    }
    if (!tags.lyrics) {
        tags.lyrics = item(tag, "UNSYNCEDLYRICS");
    }
    // FFmpeg names its APE items after its own metadata keys.
    if (!tags.albumArtist) {
        tags.albumArtist = item(tag, "ALBUM_ARTIST");
    }
}

void ApeTagReader::appendPictures(const TagLib::APE::Tag& tag, QList<AttachedPicture>& pictures) {
    for (const auto& [key, value] : tag.itemListMap()) {
        const QString name = TagLibText::toQString(key).toUpper();
        if (!name.startsWith(QLatin1String("COVER ART")) || value.type() != TagLib::APE::Item::Binary) {
            continue;
        }
        const QByteArray bytes = TagLibText::toQByteArray(value.binaryData());
        // For "a.jpg", a zero byte and the picture, nul is 5: the description is the first 5 bytes
        // and the data starts at 6. With no zero byte, the whole value is taken as the picture.
        const qsizetype nul = bytes.indexOf('\0');
        AttachedPicture picture;
        picture.type = pictureType(name);
        picture.description = nul > 0 ? QString::fromUtf8(bytes.left(nul)) : QString();
        picture.data = nul >= 0 ? bytes.mid(nul + 1) : bytes;
        picture.mimeType = TagValueParser::imageMimeType(picture.data);
        if (!picture.data.isEmpty()) {
            pictures.append(picture);
        }
    }
}
