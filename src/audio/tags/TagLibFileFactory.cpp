/*
 * Picks the TagLib reader class for a sniffed container, opens the stream with it and turns what
 * TagLib reports into AudioProperties. The same container value drives both steps: open() chooses
 * the class by it, and properties() later uses it to find the format's own properties class. The
 * general values are filled in first and the format's details then refine or replace them. A null
 * from open() covers a container without a reader, a failed parse and a stream in which no audio
 * was found.
 */
#include "audio/tags/TagLibFileFactory.h"

#include <algorithm>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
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

namespace {

// Every reader is opened with this style, so lengths and bitrates of different formats come from
// the same level of effort.
constexpr auto kStyle = TagLib::AudioProperties::Average;

// The `true` asks TagLib to read the audio properties while opening; without them open() would
// reject the file.
template <class FileType> std::unique_ptr<TagLib::File> make(TagLib::IOStream* stream) {
    return std::make_unique<FileType>(stream, true, kStyle);
}

// The FLAC and MPEG readers take an ID3v2 frame factory with a stream.
template <class FileType> std::unique_ptr<TagLib::File> makeWithId3(TagLib::IOStream* stream) {
    return std::make_unique<FileType>(stream, TagLib::ID3v2::FrameFactory::instance(), true, kStyle);
}

// The exact length and the bit depth, for the formats whose properties know them.
template <class Props> void exact(const TagLib::AudioProperties* base, AudioProperties& out) {
    // The pointer is null when the file's properties are of another class than the container
    // suggests; the general values then stand.
    const auto* props = dynamic_cast<const Props*>(base);
    if (!props) {
        return;
    }
    // Both must be positive: a zero rate would divide by zero, and a zero frame count would
    // replace a usable length with 0. For example, 100,000 frames at 44,100 Hz give about 2.26757
    // s, finer than the whole milliseconds set before. The cast comes before the division, which
    // would otherwise drop the fraction.
    if (props->sampleFrames() > 0 && props->sampleRate() > 0) {
        out.duration = static_cast<double>(props->sampleFrames()) / props->sampleRate();
    }
    // Decided per class at compile time, so a properties class without bitsPerSample(), such as
    // Musepack's, still compiles and leaves the depth unset.
    if constexpr (requires { props->bitsPerSample(); }) {
        if (props->bitsPerSample() > 0) {
            out.bitDepth = props->bitsPerSample();
        }
    }
}

// Expects `out` to hold the general values already, since it overwrites some of them. Containers
// without a case, such as MPEG, Vorbis, Opus and Speex, keep those values and get no bit depth.
void containerDetails(const TagLib::AudioProperties* base, AudioContainer container, AudioProperties& out) {
    switch (container) {
    case AudioContainer::Flac:
    case AudioContainer::OggFlac:
        // Ogg FLAC shares this case because TagLib describes both with the same properties class.
        exact<TagLib::FLAC::Properties>(base, out);
        break;
    case AudioContainer::WavPack:
        exact<TagLib::WavPack::Properties>(base, out);
        // Hybrid (lossy) WavPack keeps a nominal depth that says nothing of the source.
        if (const auto* wavPack = dynamic_cast<const TagLib::WavPack::Properties*>(base);
            wavPack && !wavPack->isLossless()) {
            out.bitDepth.reset();
        }
        break;
    case AudioContainer::Wav:
        exact<TagLib::RIFF::WAV::Properties>(base, out);
        break;
    case AudioContainer::Aiff:
        exact<TagLib::RIFF::AIFF::Properties>(base, out);
        break;
    case AudioContainer::TrueAudio:
        exact<TagLib::TrueAudio::Properties>(base, out);
        break;
    case AudioContainer::Musepack:
        exact<TagLib::MPC::Properties>(base, out);
        break;
    case AudioContainer::MonkeysAudio:
        exact<TagLib::APE::Properties>(base, out);
        break;
    case AudioContainer::Mp4:
        if (const auto* mp4 = dynamic_cast<const TagLib::MP4::Properties*>(base)) {
            const bool alac = mp4->codec() == TagLib::MP4::Properties::ALAC;
            // Replaces the container's name with the codec's; whatever is not ALAC is called AAC.
            out.formatName = alac ? QStringLiteral("ALAC") : QStringLiteral("AAC");
            // AAC is lossy: the 16 TagLib reports is not a property of the source.
            if (alac && mp4->bitsPerSample() > 0)
                out.bitDepth = mp4->bitsPerSample();
        }
        break;
    case AudioContainer::Asf:
        if (const auto* asf = dynamic_cast<const TagLib::ASF::Properties*>(base)) {
            // Only the lossless codec gets a bit depth; other WMA streams leave it unset.
            if (asf->codec() == TagLib::ASF::Properties::WMA9Lossless && asf->bitsPerSample() > 0) {
                out.bitDepth = asf->bitsPerSample();
            }
        }
        break;
    default:
        break;
    }
}

} // namespace

// Must agree with the switch in open(): a new container counts as handled here until it is listed,
// while open() returns null for it until it gets a case.
bool TagLibFileFactory::handles(AudioContainer container) {
    switch (container) {
    case AudioContainer::Unknown:
    case AudioContainer::Adts:
    case AudioContainer::Dsf:
    case AudioContainer::Dff:
    case AudioContainer::Caf:
    case AudioContainer::Tak:
    case AudioContainer::TrackerModule:
        return false;
    default:
        return true;
    }
}

QByteArray TagLibFileFactory::headAfterId3v2(const PrefetchedFileStream& stream) {
    const QByteArray& first = stream.head();
    const qint64 skip = AudioFileSniffer::id3v2TagLength(first);
    // Without a tag, or with a tag length that reaches or passes the end of the file, there is
    // nothing behind it to look at, so the start of the file is returned instead.
    if (skip <= 0 || skip >= stream.size()) {
        return first.left(AudioFileSniffer::kHeadSize);
    }
    // The slice is taken from memory only when the whole of it was fetched; a part of it would
    // give the check fewer bytes than the file has.
    if (skip + AudioFileSniffer::kHeadSize <= first.size()) {
        return first.mid(skip, AudioFileSniffer::kHeadSize);
    }
    // The length is capped at what the file has left: behind a 1,000-byte tag in a 1,010-byte
    // file, at most 10 bytes are asked for. A failed read gives an empty array.
    return stream.readAt(skip, std::min<qint64>(AudioFileSniffer::kHeadSize, stream.size() - skip))
        .value_or(QByteArray());
}

std::unique_ptr<TagLib::File> TagLibFileFactory::open(AudioContainer container, TagLib::IOStream* stream) {
    std::unique_ptr<TagLib::File> file;
    switch (container) {
    case AudioContainer::Flac:
        file = makeWithId3<TagLib::FLAC::File>(stream);
        break;
    case AudioContainer::OggFlac:
        file = make<TagLib::Ogg::FLAC::File>(stream);
        break;
    case AudioContainer::OggVorbis:
        file = make<TagLib::Ogg::Vorbis::File>(stream);
        break;
    case AudioContainer::Opus:
        file = make<TagLib::Ogg::Opus::File>(stream);
        break;
    case AudioContainer::Speex:
        file = make<TagLib::Ogg::Speex::File>(stream);
        break;
    case AudioContainer::Mpeg:
        file = makeWithId3<TagLib::MPEG::File>(stream);
        break;
    case AudioContainer::Mp4:
        file = make<TagLib::MP4::File>(stream);
        break;
    case AudioContainer::Asf:
        file = make<TagLib::ASF::File>(stream);
        break;
    case AudioContainer::Wav:
        file = make<TagLib::RIFF::WAV::File>(stream);
        break;
    case AudioContainer::Aiff:
        file = make<TagLib::RIFF::AIFF::File>(stream);
        break;
    case AudioContainer::WavPack:
        file = make<TagLib::WavPack::File>(stream);
        break;
    case AudioContainer::Musepack:
        file = make<TagLib::MPC::File>(stream);
        break;
    case AudioContainer::TrueAudio:
        file = make<TagLib::TrueAudio::File>(stream);
        break;
    case AudioContainer::MonkeysAudio:
        file = make<TagLib::APE::File>(stream);
        break;
    default:
        // Returning here keeps `file` non-null for the checks below.
        return nullptr;
    }
    if (!file->isValid() || !file->audioProperties()) {
        return nullptr;
    }
    // TagLib accepts an MPEG file in which it found no frame at all; such a file holds no audio.
    const TagLib::AudioProperties* props = file->audioProperties();
    // Either a sample rate or a length is enough to pass; only a file with neither is turned down.
    if (props->sampleRate() <= 0 && props->lengthInMilliseconds() <= 0) {
        return nullptr;
    }
    return file;
}

// A value TagLib reports as zero or less is taken as unknown and leaves its field at the default,
// so a caller can tell it from a real one.
AudioProperties TagLibFileFactory::properties(const TagLib::File& file, AudioContainer container) {
    AudioProperties out;
    out.formatName = AudioFileSniffer::name(container);
    const TagLib::AudioProperties* base = file.audioProperties();
    if (!base) {
        return out;
    }
    // Dividing by 1000.0 keeps the fraction: 215,500 ms become 215.5 s.
    if (base->lengthInMilliseconds() > 0)
        out.duration = base->lengthInMilliseconds() / 1000.0;
    if (base->bitrate() > 0)
        out.bitrate = base->bitrate();
    if (base->sampleRate() > 0)
        out.sampleRate = base->sampleRate();
    if (base->channels() > 0)
        out.channelCount = static_cast<std::uint32_t>(base->channels());
    // Has to come last, because it replaces the duration and the format name set above.
    containerDetails(base, container, out);
    return out;
}
