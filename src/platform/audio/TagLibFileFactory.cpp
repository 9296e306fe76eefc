/*
 * Maps containers to TagLib classes, both to open a file and to read the details that only its own
 * properties class knows. handles is asked first, since open gives null for the containers it
 * refuses; properties then takes the opened file with the same container. It fills in the general
 * values from TagLib's base class, then lets containerDetails refine them. Figures that TagLib
 * reports as zero or less are skipped, leaving what was there before.
 */
#include "platform/audio/TagLibFileFactory.h"

#include <QFile>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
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

constexpr auto kStyle = TagLib::AudioProperties::Average;

// The true asks TagLib to read the audio properties while parsing; without it audioProperties()
// would be null and open would refuse the file.
template <class FileType> std::unique_ptr<TagLib::File> make(const char* path) {
    return std::make_unique<FileType>(path, true, kStyle);
}

// The exact length and the bit depth, for the formats whose properties know them.
template <class Props> void exact(const TagLib::AudioProperties* base, AudioProperties& out) {
    // Gives null, and so leaves out untouched, when base belongs to another format's class.
    const auto* props = dynamic_cast<const Props*>(base);
    if (!props) {
        return;
    }
    // Replaces the duration taken from whole milliseconds: 100,000 frames at 44,100 Hz give
    // 2.26757 s instead of a figure cut to three decimals. The cast comes before the division to
    // keep the fraction.
    if (props->sampleFrames() > 0 && props->sampleRate() > 0) {
        out.duration = static_cast<double>(props->sampleFrames()) / props->sampleRate();
    }
    // Musepack's properties have no bitsPerSample(), so this block is dropped at compile time for
    // them instead of breaking the build.
    if constexpr (requires { props->bitsPerSample(); }) {
        if (props->bitsPerSample() > 0) {
            out.bitDepth = props->bitsPerSample();
        }
    }
}

void containerDetails(const TagLib::AudioProperties* base, AudioContainer container, AudioProperties& out) {
    switch (container) {
    case AudioContainer::Flac:
    // The two open as different file classes but share one properties class.
    case AudioContainer::OggFlac:
        exact<TagLib::FLAC::Properties>(base, out);
        break;
    case AudioContainer::WavPack:
        exact<TagLib::WavPack::Properties>(base, out);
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
        // An MP4 file may hold either codec, so the codec's name replaces the container's name set
        // by properties.
        if (const auto* mp4 = dynamic_cast<const TagLib::MP4::Properties*>(base)) {
            const bool alac = mp4->codec() == TagLib::MP4::Properties::ALAC;
            out.formatName = alac ? QStringLiteral("ALAC") : QStringLiteral("AAC");
            // AAC is lossy: the 16 TagLib reports is not a property of the source.
            if (alac && mp4->bitsPerSample() > 0)
                out.bitDepth = mp4->bitsPerSample();
        }
        break;
    case AudioContainer::Asf:
        if (const auto* asf = dynamic_cast<const TagLib::ASF::Properties*>(base)) {
            // Other WMA codecs keep the default bit depth, whatever number TagLib has for them.
            if (asf->codec() == TagLib::ASF::Properties::WMA9Lossless && asf->bitsPerSample() > 0) {
                out.bitDepth = asf->bitsPerSample();
            }
        }
        break;
    // Vorbis, Opus, Speex and MPEG end here with the general values alone.
    default:
        break;
    }
}

} // namespace

// Keep this in step with the switch in open: a container accepted here without a case there comes
// back null, and AudioFile::open reports it as unreadable. A newly added container counts as
// handled until it is listed here.
bool TagLibFileFactory::handles(AudioContainer container) {
    switch (container) {
    case AudioContainer::Unknown:
    case AudioContainer::Adts:
    case AudioContainer::Dsf:
    case AudioContainer::Dff:
    case AudioContainer::Caf:
        return false;
    default:
        return true;
    }
}

std::unique_ptr<TagLib::File> TagLibFileFactory::open(AudioContainer container, const QString& path) {
    // Must outlive name, which points into its bytes.
    const QByteArray local = QFile::encodeName(path);
    const char* name = local.constData();
    std::unique_ptr<TagLib::File> file;
    switch (container) {
    case AudioContainer::Flac:
        file = make<TagLib::FLAC::File>(name);
        break;
    case AudioContainer::OggFlac:
        file = make<TagLib::Ogg::FLAC::File>(name);
        break;
    case AudioContainer::OggVorbis:
        file = make<TagLib::Ogg::Vorbis::File>(name);
        break;
    case AudioContainer::Opus:
        file = make<TagLib::Ogg::Opus::File>(name);
        break;
    case AudioContainer::Speex:
        file = make<TagLib::Ogg::Speex::File>(name);
        break;
    case AudioContainer::Mpeg:
        file = make<TagLib::MPEG::File>(name);
        break;
    case AudioContainer::Mp4:
        file = make<TagLib::MP4::File>(name);
        break;
    case AudioContainer::Asf:
        file = make<TagLib::ASF::File>(name);
        break;
    case AudioContainer::Wav:
        file = make<TagLib::RIFF::WAV::File>(name);
        break;
    case AudioContainer::Aiff:
        file = make<TagLib::RIFF::AIFF::File>(name);
        break;
    case AudioContainer::WavPack:
        file = make<TagLib::WavPack::File>(name);
        break;
    case AudioContainer::Musepack:
        file = make<TagLib::MPC::File>(name);
        break;
    case AudioContainer::TrueAudio:
        file = make<TagLib::TrueAudio::File>(name);
        break;
    case AudioContainer::MonkeysAudio:
        file = make<TagLib::APE::File>(name);
        break;
    default:
        return nullptr;
    }
    if (!file->isValid() || !file->audioProperties()) {
        return nullptr;
    }
    // TagLib accepts an MPEG file in which it found no frame at all; such a file holds no audio.
    const TagLib::AudioProperties* props = file->audioProperties();
    // Both figures have to be missing: a clip shorter than a millisecond may have a length of 0,
    // yet its sample rate still lets it open.
    if (props->sampleRate() <= 0 && props->lengthInMilliseconds() <= 0) {
        return nullptr;
    }
    return file;
}

AudioProperties TagLibFileFactory::properties(const TagLib::File& file, AudioContainer container) {
    AudioProperties out;
    out.formatName = AudioFileSniffer::name(container);
    const TagLib::AudioProperties* base = file.audioProperties();
    if (!base) {
        return out;
    }
    if (base->lengthInMilliseconds() > 0)
        out.duration = base->lengthInMilliseconds() / 1000.0;
    if (base->bitrate() > 0)
        out.bitrate = base->bitrate();
    if (base->sampleRate() > 0)
        out.sampleRate = base->sampleRate();
    // Tested before the cast, as -1 would become 4294967295 channels.
    if (base->channels() > 0)
        out.channelCount = static_cast<std::uint32_t>(base->channels());
    // Runs last so that the exact duration and the MP4 codec name overwrite the general values.
    containerDetails(base, container, out);
    return out;
}
