/*
 * Swaps the front cover of an open file for a given JPEG and saves the file. The class of the file
 * decides which tag takes the picture, and a helper for that kind of tag rebuilds its picture list
 * in memory with the new cover first. Nothing reaches the disk until the save at the end, which
 * goes through TagLibTagWriter so that an MP3 keeps its tag types and ID3v2 version. Pictures
 * taken out and put back stay the same heap objects, so each must be either deleted or handed back
 * to its tag.
 */
#include "audio/tags/TagLibPictureWriter.h"

#include "audio/tags/AttachedPicture.h"
#include "audio/tags/TagLibTagWriter.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <vector>

namespace {

// The length is passed along because JPEG data contains zero bytes, at which a plain C string
// would end.
TagLib::ByteVector bytes(const QByteArray& data) {
    return TagLib::ByteVector(data.constData(), static_cast<unsigned>(data.size()));
}

// The caller gets a raw pointer and must hand it to addPicture(), which takes ownership.
TagLib::FLAC::Picture* flacPicture(const QByteArray& jpeg) {
    auto* picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType("image/jpeg");
    picture->setDescription(TagLibPictureWriter::kDescription);
    picture->setData(bytes(jpeg));
    return picture;
}

// FLAC files and Xiph comments share the picture-block calls; the new cover goes first.
template <class Holder> void replaceBlocks(Holder& holder, const QByteArray& jpeg) {
    // Holds pictures that belong to nobody between their removal and their return below.
    std::vector<TagLib::FLAC::Picture*> kept;
    // pictureList() returns a list by value, so removing pictures from the holder does not disturb
    // the loop.
    for (TagLib::FLAC::Picture* picture : holder.pictureList()) {
        const bool front = picture->type() == TagLib::FLAC::Picture::FrontCover;
        holder.removePicture(picture, front); // a front cover is deleted, the others are put back
        if (!front) {
            kept.push_back(picture);
        }
    }
    // Everything was taken out first because addPicture() appends. A list of back, front, booklet
    // becomes new front, back, booklet.
    holder.addPicture(flacPicture(jpeg));
    for (TagLib::FLAC::Picture* picture : kept) {
        holder.addPicture(picture);
    }
}

void replaceId3(TagLib::ID3v2::Tag& tag, const QByteArray& jpeg) {
    using Frame = TagLib::ID3v2::AttachedPictureFrame;
    std::vector<TagLib::ID3v2::Frame*> kept;
    // A copy of the list, since removeFrame() changes the tag's own one during the loop.
    const TagLib::ID3v2::FrameList frames = tag.frameList("APIC");
    for (TagLib::ID3v2::Frame* frame : frames) {
        // The cast is null for an APIC frame TagLib did not parse as a picture; such a frame
        // counts as not front and is kept.
        auto* picture = dynamic_cast<Frame*>(frame);
        const bool front = picture && picture->type() == Frame::FrontCover;
        // The second argument deletes the frame. It must be false for a kept one, which is added
        // again below.
        tag.removeFrame(frame, front);
        if (!front) {
            kept.push_back(frame);
        }
    }
    auto* cover = new Frame;
    cover->setType(Frame::FrontCover);
    cover->setMimeType("image/jpeg");
    cover->setDescription(TagLibPictureWriter::kDescription);
    cover->setPicture(bytes(jpeg));
    cover->setTextEncoding(TagLib::String::UTF8);
    // The tag owns the frame from here on, as it does the kept ones added after it.
    tag.addFrame(cover);
    for (TagLib::ID3v2::Frame* frame : kept) {
        tag.addFrame(frame);
    }
}

void replaceAsf(TagLib::ASF::Tag& tag, const QByteArray& jpeg) {
    TagLib::ASF::Picture cover;
    cover.setType(TagLib::ASF::Picture::FrontCover);
    cover.setMimeType("image/jpeg");
    cover.setDescription(TagLibPictureWriter::kDescription);
    cover.setPicture(bytes(jpeg));
    // ASF attributes are values, so nothing is removed one by one: a new list is built and
    // replaces the old one whole.
    TagLib::ASF::AttributeList list;
    list.append(TagLib::ASF::Attribute(cover));
    for (const TagLib::ASF::Attribute& attribute : tag.attribute("WM/Picture")) {
        const TagLib::ASF::Picture picture = attribute.toPicture();
        // An attribute that cannot be read as a picture is carried over unchanged, not dropped.
        if (!picture.isValid() || picture.type() != TagLib::ASF::Picture::FrontCover) {
            list.append(attribute);
        }
    }
    tag.setAttribute("WM/Picture", list);
}

// Only the item under this key is replaced; cover items under other keys are not touched.
void replaceApe(TagLib::APE::Tag& tag, const QByteArray& jpeg) {
    // The item's value is a file name, a zero byte and the picture.
    tag.setData("COVER ART (FRONT)", bytes(QByteArray(TagLibPictureWriter::kDescription) + ".jpg" + '\0' + jpeg));
}

void replaceMp4(TagLib::MP4::Tag& tag, const QByteArray& jpeg) {
    TagLib::MP4::CoverArtList list;
    // The list holds this one picture, and setItem() puts it in place of all earlier entries.
    list.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG, bytes(jpeg)));
    tag.setItem("covr", TagLib::MP4::Item(list));
}

// The tag that takes the picture, per file class; false for a format without one.
bool replaceIn(TagLib::File& file, const QByteArray& jpeg) {
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(&file)) {
        // A FLAC file takes the cover in its own picture blocks, not in its Xiph comment as the
        // Ogg formats do.
        replaceBlocks(*flac, jpeg);
    } else if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(&file)) {
        replaceBlocks(*vorbis->tag(), jpeg);
    } else if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(&file)) {
        replaceBlocks(*opus->tag(), jpeg);
    } else if (auto* speex = dynamic_cast<TagLib::Ogg::Speex::File*>(&file)) {
        replaceBlocks(*speex->tag(), jpeg);
    } else if (auto* oggFlac = dynamic_cast<TagLib::Ogg::FLAC::File*>(&file)) {
        replaceBlocks(*oggFlac->tag(), jpeg);
    } else if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&file)) {
        // Passing true creates the tag when the file has none, so the dereference is valid; the
        // other calls with true rely on the same.
        replaceId3(*mpeg->ID3v2Tag(true), jpeg);
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(&file)) {
        // TagLib keeps an ID3v2 tag object for WAV files even when the file has no such chunk, so
        // there is nothing to ask for.
        replaceId3(*wav->ID3v2Tag(), jpeg);
    } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(&file)) {
        replaceId3(*aiff->tag(), jpeg);
    } else if (auto* tta = dynamic_cast<TagLib::TrueAudio::File*>(&file)) {
        replaceId3(*tta->ID3v2Tag(true), jpeg);
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(&file)) {
        replaceMp4(*mp4->tag(), jpeg);
    } else if (auto* asf = dynamic_cast<TagLib::ASF::File*>(&file)) {
        replaceAsf(*asf->tag(), jpeg);
    } else if (auto* ape = dynamic_cast<TagLib::APE::File*>(&file)) {
        replaceApe(*ape->APETag(true), jpeg);
    } else if (auto* wavpack = dynamic_cast<TagLib::WavPack::File*>(&file)) {
        replaceApe(*wavpack->APETag(true), jpeg);
    } else if (auto* mpc = dynamic_cast<TagLib::MPC::File*>(&file)) {
        replaceApe(*mpc->APETag(true), jpeg);
    } else {
        return false;
    }
    return true;
}

} // namespace

bool TagLibPictureWriter::replaceFrontCover(TagLib::File& file, const QByteArray& jpeg) {
    // A format without a picture tag stops before the save and leaves the file untouched. When the
    // save itself fails, the open file object already holds the new cover.
    return replaceIn(file, jpeg) && TagLibTagWriter::save(file);
}
