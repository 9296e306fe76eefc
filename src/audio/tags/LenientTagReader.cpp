/*
 * Takes a second look at MP3 and FLAC metadata by walking the raw bytes, independently of what
 * TagLib made of them. `readsWhole` compares that walk with TagLib's result or with the stream's
 * own structure, and `fillMissing` parses the tag again and adds only fields that are still unset.
 * Both go through RawFile and the same walkers, so they agree on what counts as well formed. When
 * a walker cannot make sense of the bytes, the existing reading is left as it is.
 */
#include "audio/tags/LenientTagReader.h"

#include "audio/tags/Id3v2TagReader.h"
#include "audio/tags/XiphCommentReader.h"

#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// No tag this large is worth a second look; TagLib's own reading stands.
constexpr qint64 kLargestTag = 16 * 1024 * 1024;

// Reads of the file's bytes, refusing sizes no tag reaches.
class RawFile {
public:
    // The stream is borrowed and must outlive this object. It may be null, in which case every
    // read gives nothing.
    explicit RawFile(const PrefetchedFileStream* stream) : stream_(stream) {}

    // Exactly `size` bytes at `offset`, or nothing.
    std::optional<QByteArray> read(qint64 offset, qint64 size) const {
        if (!stream_ || size < 0 || size > kLargestTag) {
            return std::nullopt;
        }
        return stream_->readAt(offset, size);
    }

private:
    const PrefetchedFileStream* stream_;
};

// Four bytes of seven bits each: 00 00 02 01 is 2 * 128 + 1 = 257. The caller provides the four
// bytes.
quint32 synchsafe(const QByteArray& b, int at) {
    return (quint32(quint8(b[at])) << 21) | (quint32(quint8(b[at + 1])) << 14) |
           (quint32(quint8(b[at + 2])) << 7) | quint32(quint8(b[at + 3]));
}

quint32 bigEndian(const QByteArray& b, qsizetype at) {
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) |
           (quint32(quint8(b[at + 2])) << 8) | quint32(quint8(b[at + 3]));
}

quint32 littleEndian(const QByteArray& b, qsizetype at) {
    return (quint32(quint8(b[at + 3])) << 24) | (quint32(quint8(b[at + 2])) << 16) |
           (quint32(quint8(b[at + 1])) << 8) | quint32(quint8(b[at]));
}

bool frameIdChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The ID3v2.3/2.4 tag at the start of a file, frame by frame.
struct Id3Walk {
    bool clean = false; // every frame up to the padding or the tag's end was well formed
    int frames = 0;     // frames with content; TagLib folds a v2.3 TDAT into the date and drops empty ones
    // Filled only when the walk was asked to build it; otherwise it is present but has no frames.
    std::unique_ptr<TagLib::ID3v2::Tag> tag;
};

// Frame headers are read one by one, so that a count does not read the pictures.
std::optional<Id3Walk> walkId3v2(const RawFile& raw, bool buildTag) {
    const auto head = raw.read(0, 10);
    if (!head || !head->startsWith("ID3") || (quint8((*head)[3]) != 3 && quint8((*head)[3]) != 4)) {
        return std::nullopt;
    }
    const int version = quint8((*head)[3]);
    // Unsynchronised or extended tags are rare and TagLib reads them itself; no second look.
    if (quint8((*head)[5]) & 0xC0) {
        return std::nullopt;
    }
    // The stored size leaves out the 10-byte header, so `end` is the offset just past the tag.
    const qint64 end = 10 + qint64(synchsafe(*head, 6));
    const TagLib::ID3v2::Header header(TagLib::ByteVector(head->constData(), 10));
    Id3Walk walk;
    walk.tag = std::make_unique<TagLib::ID3v2::Tag>();
    qint64 at = 10;
    while (at + 10 <= end) {
        const auto frameHead = raw.read(at, 10);
        if (!frameHead) {
            // Leaving here or at the other early returns keeps `clean` false, which tells the
            // callers not to rely on this walk.
            return walk;
        }
        if ((*frameHead)[0] == '\0') {
            break; // padding
        }
        if (!std::all_of(frameHead->begin(), frameHead->begin() + 4, frameIdChar)) {
            return walk;
        }
        // Version 2.4 stores frame sizes in seven-bit bytes, 2.3 in plain ones: 00 00 02 01 is 257
        // in the first and 513 in the second. Taking the wrong one would lose the position of
        // every later frame.
        const quint32 size = version == 4 ? synchsafe(*frameHead, 4) : bigEndian(*frameHead, 4);
        if (at + 10 + qint64(size) > end) {
            return walk;
        }
        if (size > 0 && !(version == 3 && frameHead->startsWith("TDAT"))) {
            ++walk.frames;
        }
        if (size > 0 && buildTag) {
            const auto frame = raw.read(at, 10 + qint64(size));
            if (!frame) {
                return walk;
            }
            const TagLib::ByteVector data(frame->constData(), static_cast<unsigned>(frame->size()));
            if (TagLib::ID3v2::Frame* parsed =
                    TagLib::ID3v2::FrameFactory::instance()->createFrame(data, &header)) {
                // The tag takes ownership of the frame, so it must not be deleted here.
                walk.tag->addFrame(parsed);
            }
        }
        at += 10 + qint64(size);
    }
    // Reached at padding or when fewer than 10 bytes are left before the end of the tag.
    walk.clean = true;
    return walk;
}

// Where a FLAC stream's metadata starts: after an ID3v2 tag some programs put in front.
std::optional<qint64> flacStart(const RawFile& raw) {
    const auto head = raw.read(0, 10);
    if (!head) {
        return std::nullopt;
    }
    // With an ID3v2 tag of size 1000 in front, "fLaC" is expected at 1010 and the first block at
    // 1014.
    const qint64 start = head->startsWith("ID3") ? 10 + synchsafe(*head, 6) : 0;
    const auto magic = raw.read(start, 4);
    return magic && *magic == "fLaC" ? std::optional<qint64>(start + 4) : std::nullopt;
}

// The metadata blocks as declared: whether they end where the audio's first frame starts, and where
// the Vorbis comment block's content begins.
struct FlacWalk {
    bool consistent = false;
    std::optional<qint64> comment;
};

std::optional<FlacWalk> walkFlac(const RawFile& raw) {
    const auto start = flacStart(raw);
    if (!start) {
        return std::nullopt;
    }
    FlacWalk walk;
    qint64 at = *start;
    // The limit stops a walk through data that never sets the last-block flag; such a stream ends
    // up inconsistent.
    for (int blocks = 0; blocks < 1024; ++blocks) {
        const auto header = raw.read(at, 4);
        if (!header) {
            return walk;
        }
        const quint8 type = quint8((*header)[0]) & 0x7F;
        const qint64 size = (qint64(quint8((*header)[1])) << 16) | (qint64(quint8((*header)[2])) << 8) |
                            qint64(quint8((*header)[3]));
        // The first comment block wins. Its position is kept even if its declared size is wrong,
        // because the comment carries its own lengths.
        if (type == 4 && !walk.comment) {
            walk.comment = at + 4;
        }
        at += 4 + size;
        if (quint8((*header)[0]) & 0x80) {
            const auto sync = raw.read(at, 2);
            // A FLAC frame starts with FF F8 or FF F9; the mask lets the lowest bit be either. If
            // the declared sizes are off, `at` lands elsewhere and these bytes do not match.
            walk.consistent = sync && quint8((*sync)[0]) == 0xFF && (quint8((*sync)[1]) & 0xFE) == 0xF8;
            return walk;
        }
    }
    return walk;
}

// A Vorbis comment read by its own lengths, whatever its block declared.
std::unique_ptr<TagLib::Ogg::XiphComment> readComment(const RawFile& raw, qint64 at) {
    auto comment = std::make_unique<TagLib::Ogg::XiphComment>();
    const auto vendorLength = raw.read(at, 4);
    if (!vendorLength) {
        return comment;
    }
    at += 4 + littleEndian(*vendorLength, 0);
    const auto count = raw.read(at, 4);
    if (!count) {
        return comment;
    }
    at += 4;
    // The count comes from the file and may be far too high, so the loop also stops after 10000
    // fields or at the first one that cannot be read.
    for (quint32 i = 0, n = littleEndian(*count, 0); i < n && i < 10000; ++i) {
        const auto length = raw.read(at, 4);
        const auto field = length ? raw.read(at + 4, littleEndian(*length, 0)) : std::nullopt;
        const qsizetype equals = field ? field->indexOf('=') : -1;
        // A field without "=" or with an empty name suggests that the position is lost. Reading
        // stops, and the fields already added are kept.
        if (equals <= 0) {
            break;
        }
        // The final `false` adds instead of replacing, so repeated fields, such as several
        // artists, all survive.
        comment->addField(TagLib::String(field->left(equals).constData(), TagLib::String::UTF8),
                          TagLib::String(field->mid(equals + 1).toStdString(), TagLib::String::UTF8), false);
        at += 4 + field->size();
    }
    return comment;
}

// Copies each listed member only if it is unset in `to`: a title already there stays, while a
// missing composer is taken from `from`.
template <class... Members> void fillEach(AudioTags& to, const AudioTags& from, Members... members) {
    ((to.*members ? void() : void(to.*members = from.*members)), ...);
}

// Null if the file is not an MPEG file or has no ID3v2 tag on disk.
const TagLib::ID3v2::Tag* mpegId3v2(TagLib::File& file) {
    auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(&file);
    return mpeg && mpeg->hasID3v2Tag() ? mpeg->ID3v2Tag() : nullptr;
}

} // namespace

// If the file cannot be opened, the null stream makes the walks give nothing and the answer is
// true, so no second look follows.
bool LenientTagReader::readsWhole(const QString& path, AudioContainer container, TagLib::File& file) {
    const auto stream = PrefetchedFileStream::open(path);
    return readsWhole(stream ? stream.value().get() : nullptr, container, file);
}

bool LenientTagReader::readsWhole(const PrefetchedFileStream& stream, AudioContainer container,
                                  TagLib::File& file) {
    return readsWhole(&stream, container, file);
}

bool LenientTagReader::readsWhole(const PrefetchedFileStream* stream, AudioContainer container,
                                  TagLib::File& file) {
    const RawFile raw(stream);
    if (container == AudioContainer::Mpeg) {
        const TagLib::ID3v2::Tag* tag = mpegId3v2(file);
        const auto walk = tag ? walkId3v2(raw, false) : std::nullopt;
        // False only if a clean walk counts more frames than TagLib lists, say 12 against 9. A
        // null `tag` is not dereferenced, since `walk` is then empty and the test stops there.
        return !walk || !walk->clean || int(tag->frameList().size()) >= walk->frames;
    }
    if (container == AudioContainer::Flac) {
        const auto walk = walkFlac(raw);
        // TagLib's result is not consulted here; the verdict rests on whether the blocks lead to
        // an audio frame.
        return !walk || walk->consistent;
    }
    return true;
}

void LenientTagReader::fillMissing(const PrefetchedFileStream& stream, AudioContainer container,
                                   AudioTags& tags) {
    const RawFile raw(&stream);
    // Collected apart from `tags`, so that the readers' own precedence rules cannot touch values
    // the caller already has.
    AudioTags found;
    if (container == AudioContainer::Mpeg) {
        const auto walk = walkId3v2(raw, true);
        if (!walk || !walk->clean) {
            return;
        }
        Id3v2TagReader::fill(*walk->tag, found);
    } else if (container == AudioContainer::Flac) {
        const auto walk = walkFlac(raw);
        // Blocks that add up give no reason for a second reading, and without a comment block
        // there is nothing to read.
        if (!walk || walk->consistent || !walk->comment) {
            return;
        }
        XiphCommentReader::fill(*readComment(raw, *walk->comment), false, found);
    } else {
        return;
    }
    fillEach(tags, found, &AudioTags::title, &AudioTags::artist, &AudioTags::album, &AudioTags::albumArtist,
             &AudioTags::genre, &AudioTags::composer, &AudioTags::releaseDate, &AudioTags::grouping,
             &AudioTags::comment, &AudioTags::lyrics, &AudioTags::trackNumber, &AudioTags::discNumber,
             &AudioTags::rating, &AudioTags::bpm, &AudioTags::replayGainTrackGain,
             &AudioTags::replayGainAlbumGain);
}
