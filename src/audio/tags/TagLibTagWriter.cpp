#include "audio/tags/TagLibTagWriter.h"

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asftag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include <vector>

namespace {

TagLib::String toTagLib(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return TagLib::String(utf8.constData(), TagLib::String::UTF8);
}

void applyText(TagLib::PropertyMap& map, const char* key, const FieldChange<QString>& change) {
    if (change.isSet()) {
        map.replace(key, TagLib::StringList(toTagLib(change.value())));
    } else if (change.isClear()) {
        map.erase(key);
    }
}

// The "/total" part of a number property, or an empty text.
TagLib::String totalOf(const TagLib::PropertyMap& map, const char* key) {
    const auto existing = map.find(key);
    if (existing == map.end() || existing->second.isEmpty()) {
        return {};
    }
    const TagLib::String old = existing->second.front();
    const int slash = old.find("/");
    return slash >= 0 && slash + 1 < static_cast<int>(old.size()) ? old.substr(static_cast<unsigned>(slash))
                                                                  : TagLib::String();
}

// The totals the file holds in any of its tags, for a tag of it that holds none (a new ID3 chunk
// beside a RIFF INFO list).
struct Totals {
    TagLib::String track;
    TagLib::String disc;
};

// "3/12" edited to 4 is "4/12": the total belongs to the album, not to the track.
void applyNumber(TagLib::PropertyMap& map, const char* key, const FieldChange<std::int64_t>& change,
                 const TagLib::String& fileTotal) {
    if (change.isClear()) {
        map.erase(key);
        return;
    }
    if (!change.isSet()) {
        return;
    }
    TagLib::String text = TagLib::String::number(static_cast<int>(change.value()));
    if (change.value() > INT32_MAX || change.value() < INT32_MIN) {
        text = toTagLib(QString::number(change.value()));
    }
    const TagLib::String total = totalOf(map, key);
    text += total.isEmpty() ? fileTotal : total;
    map.replace(key, TagLib::StringList(text));
}

TagLib::PropertyMap edited(TagLib::PropertyMap map, const TagChanges& c, const Totals& totals) {
    applyText(map, "TITLE", c.title);
    applyText(map, "ARTIST", c.artist);
    applyText(map, "ALBUMARTIST", c.albumArtist);
    applyText(map, "ALBUM", c.album);
    applyNumber(map, "TRACKNUMBER", c.trackNumber, totals.track);
    applyNumber(map, "DISCNUMBER", c.discNumber, totals.disc);
    applyText(map, "DATE", c.releaseDate);
    applyText(map, "GENRE", c.genre);
    applyText(map, "COMPOSER", c.composer);
    return map;
}

// The tags beside a file's main one (which TagLib's file-level properties edit): a reader that finds a
// field missing in the main tag falls back on these, so a removed field must go from them too.
std::vector<TagLib::Tag*> secondaryTags(TagLib::File& file) {
    std::vector<TagLib::Tag*> tags;
    auto add = [&](bool present, TagLib::Tag* tag) {
        if (present && tag) {
            tags.push_back(tag);
        }
    };
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(&file)) {
        add(flac->hasID3v2Tag(), flac->ID3v2Tag());
        add(flac->hasID3v1Tag(), flac->ID3v1Tag());
    } else if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&file)) {
        add(mpeg->hasAPETag(), mpeg->APETag());
        add(mpeg->hasID3v1Tag(), mpeg->ID3v1Tag());
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(&file)) {
        add(wav->hasInfoTag(), wav->InfoTag());
    } else if (auto* wavpack = dynamic_cast<TagLib::WavPack::File*>(&file)) {
        add(wavpack->hasID3v1Tag(), wavpack->ID3v1Tag());
    } else if (auto* ape = dynamic_cast<TagLib::APE::File*>(&file)) {
        add(ape->hasID3v1Tag(), ape->ID3v1Tag());
    } else if (auto* mpc = dynamic_cast<TagLib::MPC::File*>(&file)) {
        add(mpc->hasID3v1Tag(), mpc->ID3v1Tag());
    } else if (auto* tta = dynamic_cast<TagLib::TrueAudio::File*>(&file)) {
        add(tta->hasID3v1Tag(), tta->ID3v1Tag());
    }
    return tags;
}

// FFmpeg stores ASF tags under plain attribute names ("title", "Author", "date") beside the standard
// ones, and readers take those over the standard ones: a changed field loses its plain copies.
void dropAsfAliases(TagLib::File& file, const TagChanges& c) {
    auto* asf = dynamic_cast<TagLib::ASF::File*>(&file);
    if (!asf || !asf->tag()) {
        return;
    }
    const std::pair<bool, std::vector<const char*>> aliases[] = {
        {!c.title.isUnchanged(), {"title"}},
        {!c.artist.isUnchanged(), {"author", "artist"}},
        {!c.albumArtist.isUnchanged(), {"album_artist", "albumartist"}},
        {!c.album.isUnchanged(), {"album"}},
        {!c.trackNumber.isUnchanged(), {"track", "tracknumber"}},
        {!c.discNumber.isUnchanged(), {"disc", "discnumber"}},
        {!c.releaseDate.isUnchanged(), {"date", "year"}},
        {!c.genre.isUnchanged(), {"genre"}},
        {!c.composer.isUnchanged(), {"composer"}}};
    TagLib::ASF::Tag* tag = asf->tag();
    std::vector<TagLib::String> doomed;
    for (const auto& [name, attributes] : tag->attributeListMap()) {
        const TagLib::String lower = TagLib::String(name).upper();
        for (const auto& [changed, names] : aliases) {
            for (const char* alias : names) {
                if (changed && lower == TagLib::String(alias).upper())
                    doomed.push_back(name);
            }
        }
    }
    for (const TagLib::String& name : doomed) {
        tag->removeItem(name);
    }
}

} // namespace

// RIFF INFO keeps the track as text ("3/12") but TagLib reads and writes it as a bare number.
void keepInfoTrackTotal(TagLib::File& file, const TagChanges& c, Totals& totals, bool afterEdit) {
    auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(&file);
    if (!wav || !wav->hasInfoTag()) {
        return;
    }
    TagLib::RIFF::Info::Tag* info = wav->InfoTag();
    if (!afterEdit) {
        TagLib::PropertyMap map;
        map.insert("TRACKNUMBER", TagLib::StringList(info->fieldText("IPRT")));
        if (totals.track.isEmpty())
            totals.track = totalOf(map, "TRACKNUMBER");
    } else if (c.trackNumber.isSet() && !totals.track.isEmpty()) {
        info->setFieldText("IPRT",
                           TagLib::String::number(static_cast<int>(c.trackNumber.value())) + totals.track);
    }
}

bool TagLibTagWriter::save(TagLib::File& file) {
    auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&file);
    if (!mpeg) {
        return file.save();
    }
    // TagLib's defaults would add an ID3v1 tag that was not there and lift an ID3v2.3 tag to 2.4, which
    // some players cannot read; the file keeps the tag types and version it had.
    const bool v3 = mpeg->ID3v2Tag() && mpeg->ID3v2Tag()->header()->majorVersion() == 3;
    int types = TagLib::MPEG::File::ID3v2;
    if (mpeg->hasID3v1Tag())
        types |= TagLib::MPEG::File::ID3v1;
    if (mpeg->hasAPETag())
        types |= TagLib::MPEG::File::APE;
    return mpeg->save(types, TagLib::File::StripNone, v3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4,
                      TagLib::File::DoNotDuplicate);
}


bool TagLibTagWriter::write(TagLib::File& file, const TagChanges& changes) {
    const std::vector<TagLib::Tag*> others = secondaryTags(file);
    Totals totals;
    std::vector<TagLib::PropertyMap> maps{file.properties()};
    for (TagLib::Tag* tag : others)
        maps.push_back(tag->properties());
    for (const TagLib::PropertyMap& map : maps) {
        if (totals.track.isEmpty())
            totals.track = totalOf(map, "TRACKNUMBER");
        if (totals.disc.isEmpty())
            totals.disc = totalOf(map, "DISCNUMBER");
    }
    keepInfoTrackTotal(file, changes, totals, false);
    // The file's own properties reach its main tag and also overwrite some secondary ones with the
    // main tag's fields (an MP3's ID3v1 tag, a WAV file's INFO list): each secondary tag takes its
    // own fields back, with the edit.
    file.setProperties(edited(maps[0], changes, totals));
    for (std::size_t i = 0; i < others.size(); ++i) {
        others[i]->setProperties(edited(maps[i + 1], changes, totals));
    }
    keepInfoTrackTotal(file, changes, totals, true);
    dropAsfAliases(file, changes);
    return save(file);
}
