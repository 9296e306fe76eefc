/*
 * Copies values from a TagLib property map into the fields of an AudioTags that are still empty.
 * Each field goes through a helper that checks first whether it is set, so a value from an earlier
 * call is kept. Text is taken as it stands, while numbers pass through TagValueParser.
 */
#include "audio/tags/TagPropertyReader.h"

#include "audio/tags/TagLibText.h"
#include "audio/tags/TagValueParser.h"

namespace {

std::optional<QString> firstValue(const TagLib::SimplePropertyMap& properties, const char* key) {
    const auto it = properties.find(key);
    // A key can be present with an empty list, on which front() would be undefined, so both cases
    // count as missing.
    if (it == properties.end() || it->second.isEmpty()) {
        return std::nullopt;
    }
    return TagLibText::toQString(it->second.front());
}

void fillText(std::optional<QString>& field, const TagLib::SimplePropertyMap& properties, const char* key) {
    if (!field) {
        field = firstValue(properties, key);
    }
}

template <class T, class Parse>
void fillParsed(std::optional<T>& field, const TagLib::SimplePropertyMap& properties, const char* key,
                Parse parse) {
    if (field) {
        return;
    }
    if (const auto text = firstValue(properties, key)) {
        // A parser that rejects the text leaves the field empty, so a later source can still
        // supply it.
        field = parse(*text);
    }
}

} // namespace

void TagPropertyReader::fill(const TagLib::SimplePropertyMap& properties, AudioTags& tags) {
    fillText(tags.title, properties, "TITLE");
    fillText(tags.artist, properties, "ARTIST");
    fillText(tags.album, properties, "ALBUM");
    fillText(tags.albumArtist, properties, "ALBUMARTIST");
    fillText(tags.genre, properties, "GENRE");
    fillText(tags.composer, properties, "COMPOSER");
    fillText(tags.releaseDate, properties, "DATE");
    fillText(tags.grouping, properties, "GROUPING");
    fillText(tags.comment, properties, "COMMENT");
    fillText(tags.lyrics, properties, "LYRICS");
    fillParsed(tags.trackNumber, properties, "TRACKNUMBER", TagValueParser::leadingNumber);
    fillParsed(tags.discNumber, properties, "DISCNUMBER", TagValueParser::leadingNumber);
    fillParsed(tags.bpm, properties, "BPM", TagValueParser::bpm);
    fillParsed(tags.replayGainTrackGain, properties, "REPLAYGAIN_TRACK_GAIN", TagValueParser::gain);
    fillParsed(tags.replayGainAlbumGain, properties, "REPLAYGAIN_ALBUM_GAIN", TagValueParser::gain);
}
