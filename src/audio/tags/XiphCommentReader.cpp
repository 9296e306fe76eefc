/*
 * Reads a Vorbis comment in order of preference: a field that is already set is left alone, so the
 * order of the calls in fill() decides which spelling wins. Pictures are gathered separately,
 * first those TagLib lists and then a base64 cover field.
 */
#include "audio/tags/XiphCommentReader.h"

#include "audio/tags/FlacPictureReader.h"
#include "audio/tags/TagLibText.h"
#include "audio/tags/TagPropertyReader.h"
#include "audio/tags/TagValueParser.h"

#include <taglib/xiphcomment.h>

namespace {

std::optional<QString> field(const TagLib::Ogg::XiphComment& comment, const char* key) {
    const auto& fields = comment.fieldListMap();
    const auto it = fields.find(key);
    if (it == fields.end() || it->second.isEmpty()) {
        return std::nullopt;
    }
    return TagLibText::toQString(it->second.front());
}

template <class T, class Parse>
void fillFrom(std::optional<T>& target, const TagLib::Ogg::XiphComment& comment, const char* key,
              Parse parse) {
    if (target) {
        return;
    }
    if (const auto text = field(comment, key)) {
        target = parse(*text);
    }
}

} // namespace

void XiphCommentReader::fill(const TagLib::Ogg::XiphComment& comment, bool opus, AudioTags& tags) {
    if (opus) {
        // These must come before the general fill, which skips fields already set. A value outside
        // the 16-bit range leaves the field empty, and REPLAYGAIN_* can then supply it.
        fillFrom(tags.replayGainTrackGain, comment, "R128_TRACK_GAIN", TagValueParser::r128Gain);
        fillFrom(tags.replayGainAlbumGain, comment, "R128_ALBUM_GAIN", TagValueParser::r128Gain);
    }
    TagPropertyReader::fill(comment.fieldListMap(), tags);
    // Spellings other taggers use for the same fields.
    const auto same = [](const QString& text) { return std::optional<QString>(text); };
    fillFrom(tags.albumArtist, comment, "ALBUM ARTIST", same);
    fillFrom(tags.lyrics, comment, "UNSYNCEDLYRICS", same);
    fillFrom(tags.comment, comment, "DESCRIPTION", same);
    fillFrom(tags.releaseDate, comment, "YEAR", same);
    fillFrom(tags.bpm, comment, "TEMPO", TagValueParser::bpm);
    // "80" gives 4 stars. Text rejected as a percentage, such as "150", leaves the rating empty
    // for FMPS_RATING to fill.
    fillFrom(tags.rating, comment, "RATING", TagValueParser::ratingFromPercent);
    fillFrom(tags.rating, comment, "FMPS_RATING", TagValueParser::ratingFromFraction);
}

void XiphCommentReader::appendPictures(TagLib::Ogg::XiphComment& comment, QList<AttachedPicture>& pictures) {
    for (const TagLib::FLAC::Picture* picture : comment.pictureList()) {
        pictures.append(FlacPictureReader::toAttachedPicture(*picture));
    }
    const auto legacy = field(comment, "COVERART");
    if (legacy) {
        AttachedPicture picture;
        // fromBase64() skips invalid characters by default instead of failing, so only a result
        // with no bytes is dropped below.
        picture.data = QByteArray::fromBase64(legacy->toLatin1());
        // The declared type wins over the one told by the bytes. The data must be decoded first,
        // as the fallback reads it.
        picture.mimeType =
            field(comment, "COVERARTMIME").value_or(TagValueParser::imageMimeType(picture.data));
        if (!picture.data.isEmpty()) {
            pictures.append(picture);
        }
    }
}
