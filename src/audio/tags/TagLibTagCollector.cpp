/*
 * Finds out which tags an open file carries and passes each to the reader for its type, gathering
 * the results in one AudioTags or one picture list. tagSet() does the finding by the file's class
 * and leaves a null pointer for each tag that is absent; tags() and pictures() then go through the
 * pointers in a fixed order. That order is the order of trust, so moving a call changes which tag
 * is asked first. Both build their own set on each call and keep it until the readers are done, as
 * it may own one of the tags.
 */
#include "audio/tags/TagLibTagCollector.h"

#include "audio/tags/ApeTagReader.h"
#include "audio/tags/AsfTagReader.h"
#include "audio/tags/FlacPictureReader.h"
#include "audio/tags/Id3v2TagReader.h"
#include "audio/tags/Mp4TagReader.h"
#include "audio/tags/TagPropertyReader.h"
#include "audio/tags/XiphCommentReader.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apefooter.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include <memory>

namespace {

// The tags a file may carry, in the order they are trusted. Pointers are owned by the TagLib file,
// except `trailingApe`.
struct TagSet {
    // Null in any of these pointers means there is nothing to read for that type.
    TagLib::Ogg::XiphComment* xiph = nullptr;
    // Passed on to the Xiph reader's fill(), which is told whether the comment comes from an Opus
    // file.
    bool opus = false;
    TagLib::ID3v2::Tag* id3v2 = nullptr;
    TagLib::APE::Tag* ape = nullptr;
    TagLib::MP4::Tag* mp4 = nullptr;
    TagLib::ASF::Tag* asf = nullptr;
    TagLib::Tag* plain = nullptr; // ID3v1, RIFF INFO: only the basic fields
    // When set, `ape` points to this object. Moving the set keeps that pointer valid, because only
    // the ownership moves and the tag stays where it is on the heap.
    std::unique_ptr<TagLib::APE::Tag> trailingApe;
    // Kept for the picture blocks, which belong to the FLAC file and not to one of its tags.
    TagLib::FLAC::File* flac = nullptr;
};

// TagLib's TTA reader knows ID3 tags only, but FFmpeg and others end TTA files with an APEv2 tag.
std::unique_ptr<TagLib::APE::Tag> trailingApeTag(TagLib::File& file) {
    const long length = file.length();
    // The footer is looked for at the very end and then 128 bytes earlier, in front of an ID3v1
    // tag, which has that length. With a 32-byte footer, a 10,000-byte file is probed at 9,968 and
    // then at 9,840.
    for (const long tail : {0L, 128L}) {
        const long footer = length - tail - static_cast<long>(TagLib::APE::Footer::size());
        // A file too short for this position is not probed there: at 100 bytes the second try
        // would start at -60.
        if (footer < 0) {
            continue;
        }
        file.seek(footer);
        // The footer opens with an 8-byte identifier; only a match makes it worth parsing a tag
        // there.
        if (file.readBlock(8) == TagLib::APE::Tag::fileIdentifier()) {
            return std::make_unique<TagLib::APE::Tag>(&file, footer);
        }
    }
    return nullptr;
}

// Takes over the set by value and hands it back, since the owned tag inside makes it movable but
// not copyable.
TagSet riffAndOthers(TagLib::File& file, TagSet set) {
    if (auto* mpc = dynamic_cast<TagLib::MPC::File*>(&file)) {
        set.ape = mpc->APETag();
        set.plain = mpc->ID3v1Tag();
    } else if (auto* tta = dynamic_cast<TagLib::TrueAudio::File*>(&file)) {
        set.id3v2 = tta->ID3v2Tag();
        set.plain = tta->ID3v1Tag();
        set.trailingApe = trailingApeTag(file);
        // Has to follow the line above: the plain pointer is only borrowed from the owner just
        // filled.
        set.ape = set.trailingApe.get();
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(&file)) {
        // TagLib returns a tag object for WAV and AIFF even when the file has none, so the
        // has-check is what tells a real tag from an empty one.
        set.id3v2 = wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr;
        // Taken without a check, as tags() skips an empty plain tag.
        set.plain = wav->InfoTag();
    } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(&file)) {
        set.id3v2 = aiff->hasID3v2Tag() ? aiff->tag() : nullptr;
    } else if (auto* ape = dynamic_cast<TagLib::APE::File*>(&file)) {
        set.ape = ape->APETag();
        set.plain = ape->ID3v1Tag();
    }
    return set;
}

// At most one branch matches, as no file class here derives from another. A file of none of these
// classes ends with an empty set, and so with empty tags and pictures.
TagSet tagSet(TagLib::File& file) {
    TagSet set;
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(&file)) {
        set.flac = flac;
        set.xiph = flac->hasXiphComment() ? flac->xiphComment() : nullptr;
        // A FLAC file may carry an ID3v2 tag as well; both are collected, and tags() reads the
        // Xiph comment first.
        set.id3v2 = flac->hasID3v2Tag() ? flac->ID3v2Tag() : nullptr;
    } else if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(&file)) {
        set.xiph = opus->tag();
        set.opus = true;
    } else if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(&file)) {
        set.xiph = vorbis->tag();
    } else if (auto* oggFlac = dynamic_cast<TagLib::Ogg::FLAC::File*>(&file)) {
        set.xiph = oggFlac->tag();
    } else if (auto* speex = dynamic_cast<TagLib::Ogg::Speex::File*>(&file)) {
        set.xiph = speex->tag();
    } else if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&file)) {
        // An MP3 can hold all three tags at once, which is where the reading order matters most.
        set.id3v2 = mpeg->hasID3v2Tag() ? mpeg->ID3v2Tag() : nullptr;
        set.ape = mpeg->hasAPETag() ? mpeg->APETag() : nullptr;
        set.plain = mpeg->hasID3v1Tag() ? mpeg->ID3v1Tag() : nullptr;
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(&file)) {
        set.mp4 = mp4->hasMP4Tag() ? mp4->tag() : nullptr;
    } else if (auto* asf = dynamic_cast<TagLib::ASF::File*>(&file)) {
        set.asf = asf->tag();
    } else if (auto* wavpack = dynamic_cast<TagLib::WavPack::File*>(&file)) {
        set.ape = wavpack->hasAPETag() ? wavpack->APETag() : nullptr;
        set.plain = wavpack->hasID3v1Tag() ? wavpack->ID3v1Tag() : nullptr;
    } else {
        return riffAndOthers(file, std::move(set));
    }
    return set;
}

} // namespace

AudioTags TagLibTagCollector::tags(TagLib::File& file) {
    // Must stay alive until the last reader has run, because it may own the APE tag of a TTA file.
    const TagSet set = tagSet(file);
    AudioTags tags;
    if (set.xiph)
        XiphCommentReader::fill(*set.xiph, set.opus, tags);
    if (set.mp4)
        Mp4TagReader::fill(*set.mp4, tags);
    if (set.asf)
        AsfTagReader::fill(*set.asf, tags);
    if (set.id3v2)
        Id3v2TagReader::fill(*set.id3v2, tags);
    if (set.ape)
        ApeTagReader::fill(*set.ape, tags);
    // Comes last, so that the basic fields of ID3v1 or RIFF INFO are offered only after the richer
    // tags.
    if (set.plain && !set.plain->isEmpty())
        TagPropertyReader::fill(set.plain->properties(), tags);
    return tags;
}

QList<AttachedPicture> TagLibTagCollector::pictures(TagLib::File& file) {
    const TagSet set = tagSet(file);
    QList<AttachedPicture> pictures;
    // A FLAC file's own blocks come first in the list, ahead of pictures embedded in its Xiph
    // comment or ID3v2 tag.
    if (set.flac) {
        for (const TagLib::FLAC::Picture* picture : set.flac->pictureList()) {
            pictures.append(FlacPictureReader::toAttachedPicture(*picture));
        }
    }
    if (set.xiph)
        XiphCommentReader::appendPictures(*set.xiph, pictures);
    if (set.mp4)
        Mp4TagReader::appendPictures(*set.mp4, pictures);
    if (set.asf)
        AsfTagReader::appendPictures(*set.asf, pictures);
    if (set.id3v2)
        Id3v2TagReader::appendPictures(*set.id3v2, pictures);
    // The plain tags are not asked, since ID3v1 and RIFF INFO are read for text fields only.
    if (set.ape)
        ApeTagReader::appendPictures(*set.ape, pictures);
    return pictures;
}
