/*
 * Fills AudioTags and a picture list from a parsed ID3v2 tag. Values come from two sources:
 * TagLib's property map, and the raw frames for what the map lacks or keeps in another form. The
 * frame helpers write a field only while it is unset, so the order of the calls in `fill` decides
 * which source wins. Pictures are gathered separately and appended to the caller's list.
 */
#include "audio/tags/Id3v2TagReader.h"

#include "audio/tags/TagLibText.h"
#include "audio/tags/TagPropertyReader.h"
#include "audio/tags/TagValueParser.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/popularimeterframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

namespace {

// A non-null result is never empty, so callers may use `front()` without a check. The list still
// belongs to the tag.
const TagLib::ID3v2::FrameList* frames(const TagLib::ID3v2::Tag& tag, const char* id) {
    const auto& map = tag.frameListMap();
    const auto it = map.find(id);
    return it == map.end() || it->second.isEmpty() ? nullptr : &it->second;
}

// foobar2000 and others write "replaygain_track_gain" in lower case; the property map keeps the case.
void fillGains(const TagLib::ID3v2::Tag& tag, AudioTags& tags) {
    const auto* list = frames(tag, "TXXX");
    if (!list) {
        return;
    }
    for (const auto* frame : *list) {
        const auto* text = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        // TagLib keeps the description as the first field and the value as the second, so a frame
        // with fewer than two has no value to read.
        if (!text || text->fieldList().size() < 2) {
            continue;
        }
        const QString description = TagLibText::toQString(text->description()).toUpper();
        const QString value = TagLibText::toQString(text->fieldList()[1]);
        // A later frame with the same description is used only while the field still tests as
        // unset.
        if (!tags.replayGainTrackGain && description == QLatin1String("REPLAYGAIN_TRACK_GAIN")) {
            tags.replayGainTrackGain = TagValueParser::gain(value);
        } else if (!tags.replayGainAlbumGain && description == QLatin1String("REPLAYGAIN_ALBUM_GAIN")) {
            tags.replayGainAlbumGain = TagValueParser::gain(value);
        }
    }
}

// The first comment that is not one of iTunes' private notes (iTunNORM, iTunSMPB ...).
void fillComment(const TagLib::ID3v2::Tag& tag, AudioTags& tags) {
    const auto* list = frames(tag, "COMM");
    if (tags.comment || !list) {
        return;
    }
    for (const auto* frame : *list) {
        const auto* comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame*>(frame);
        if (comment && !comment->description().startsWith("iTun")) {
            tags.comment = TagLibText::toQString(comment->text());
            return;
        }
    }
}

void fillFromFrames(const TagLib::ID3v2::Tag& tag, AudioTags& tags) {
    // Only the first lyrics frame is used; those in other languages are ignored.
    if (const auto* list = frames(tag, "USLT"); list && !tags.lyrics) {
        tags.lyrics = TagLibText::toQString(list->front()->toString());
    }
    // iTunes moved grouping from TIT1 to GRP1; the property map only knows GRP1 as GROUPING.
    if (const auto* list = frames(tag, "TIT1"); list && !tags.grouping) {
        tags.grouping = TagLibText::toQString(list->front()->toString());
    }
    // The first POPM frame alone decides the rating, whichever program's user it names.
    if (const auto* list = frames(tag, "POPM"); list && !tags.rating) {
        if (const auto* popm = dynamic_cast<const TagLib::ID3v2::PopularimeterFrame*>(list->front())) {
            tags.rating = TagValueParser::ratingFromPopularimeter(popm->rating());
        }
    }
    fillComment(tag, tags);
}

} // namespace

void Id3v2TagReader::fill(const TagLib::ID3v2::Tag& tag, AudioTags& tags) {
    fillGains(tag, tags);
    TagPropertyReader::fill(tag.properties(), tags);
    // Runs last because it only fills gaps: a TIT1 grouping, for example, is used only if the
    // property map gave none.
    fillFromFrames(tag, tags);
}

void Id3v2TagReader::appendPictures(const TagLib::ID3v2::Tag& tag, QList<AttachedPicture>& pictures) {
    const auto* list = frames(tag, "APIC");
    if (!list) {
        return;
    }
    for (const auto* frame : *list) {
        const auto* apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
        // A frame of another class or one without image bytes is skipped, so appended pictures
        // have data.
        if (!apic || apic->picture().isEmpty()) {
            continue;
        }
        AttachedPicture picture;
        picture.type = static_cast<int>(apic->type());
        picture.description = TagLibText::toQString(apic->description());
        picture.data = TagLibText::toQByteArray(apic->picture());
        picture.mimeType = TagLibText::toQString(apic->mimeType());
        // ID3v2.2 PIC frames and sloppy taggers give "JPG", "PNG" or nothing.
        if (!picture.mimeType.contains(QLatin1Char('/'))) {
            // Relies on `data` being set above. "image/png" is kept, while "PNG" has no slash and
            // is replaced by the type found from the bytes.
            picture.mimeType = TagValueParser::imageMimeType(picture.data);
        }
        pictures.append(picture);
    }
}
