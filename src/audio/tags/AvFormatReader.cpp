/*
 * Reads properties, tags and pictures of an audio file through libavformat without decoding the
 * audio for playback. read() checks the chunk sizes, makes sure the FFmpeg libraries are loaded,
 * opens the file with the demuxer chosen for its container, and copies what it needs into Contents
 * before the context closes. All FFmpeg calls go through the function table behind av(), so the
 * library check has to come first. One deadline, polled by FFmpeg through a callback, covers both
 * opening and probing.
 */
#include "audio/tags/AvFormatReader.h"

#include "audio/decoders/FfmpegLibrary.h"
#include "audio/tags/ChunkSizeValidator.h"
#include "audio/tags/TagValueParser.h"
#include "shared/FilePathCodec.h"

#include <QFile>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Valid once read() found the libraries loaded; nothing below runs before that.
const FfmpegLibrary::Functions& av() {
    return *FfmpegLibrary::functions();
}

// A damaged file must not keep a scan thread busy: FFmpeg polls this during every blocking step.
constexpr auto kTimeLimit = std::chrono::seconds(10);

// A result of 1 makes FFmpeg abandon the blocking step, which then fails with an error. The
// pointer refers to a local of read(), so it must outlive the context.
int interruptAfterDeadline(void* opaque) {
    return Clock::now() > *static_cast<Clock::time_point*>(opaque) ? 1 : 0;
}

// Null also serves as the "no" of handles(): Unknown and Musepack end there. The names are
// FFmpeg's own demuxer names and must match them exactly.
const char* demuxerName(AudioContainer container) {
    switch (container) {
    case AudioContainer::Adts:
        return "aac";
    case AudioContainer::Dsf:
        return "dsf";
    case AudioContainer::Dff:
        return "iff";
    case AudioContainer::Caf:
        return "caf";
    case AudioContainer::Tak:
        return "tak";
    case AudioContainer::TrackerModule:
        return "libopenmpt";
    // The containers TagLib reads, for the files it refuses that the player still plays (a WAV
    // with an empty chunk, an Ogg file that carries video too).
    case AudioContainer::Flac:
        return "flac";
    case AudioContainer::OggFlac:
    case AudioContainer::OggVorbis:
    case AudioContainer::Opus:
    case AudioContainer::Speex:
        return "ogg";
    case AudioContainer::Mpeg:
        return "mp3";
    case AudioContainer::Mp4:
        return "mov";
    case AudioContainer::Asf:
        return "asf";
    case AudioContainer::Wav:
        return "wav";
    case AudioContainer::Aiff:
        return "aiff";
    case AudioContainer::WavPack:
        return "wv";
    case AudioContainer::TrueAudio:
        return "tta";
    case AudioContainer::MonkeysAudio:
        return "ape";
    default:
        return nullptr;
    }
}

struct ContextCloser {
    // avformat_close_input wants the address of a pointer, which it sets to null; here that is
    // only the parameter. Streams, metadata and picture packets go with the context.
    void operator()(AVFormatContext* context) const { av().avformat_close_input(&context); }
};
using Context = std::unique_ptr<AVFormatContext, ContextCloser>;

// Expects the key in lower case. The first value seen for a field stays, even an empty text, so
// the order of the fillTags() calls sets the priority. A number field is tried again as long as it
// is empty.
void fillTag(const QString& key, const QString& value, AudioTags& tags) {
    const auto set = [&](std::optional<QString>& field) {
        if (!field)
            field = value;
    };
    if (key == QLatin1String("title"))
        set(tags.title);
    else if (key == QLatin1String("artist"))
        set(tags.artist);
    else if (key == QLatin1String("album"))
        set(tags.album);
    else if (key == QLatin1String("album_artist") || key == QLatin1String("albumartist"))
        set(tags.albumArtist);
    else if (key == QLatin1String("genre"))
        set(tags.genre);
    else if (key == QLatin1String("composer"))
        set(tags.composer);
    else if (key == QLatin1String("date") || key == QLatin1String("year"))
        set(tags.releaseDate);
    else if (key == QLatin1String("grouping"))
        set(tags.grouping);
    else if (key == QLatin1String("comment"))
        set(tags.comment);
    else if (key == QLatin1String("lyrics") || key.startsWith(QLatin1String("lyrics-")))
        set(tags.lyrics);
    else if (key == QLatin1String("track") && !tags.trackNumber)
        tags.trackNumber = TagValueParser::leadingNumber(value);
    else if (key == QLatin1String("disc") && !tags.discNumber)
        tags.discNumber = TagValueParser::leadingNumber(value);
    else if ((key == QLatin1String("tbpm") || key == QLatin1String("bpm")) && !tags.bpm)
        tags.bpm = TagValueParser::bpm(value);
    else if (key == QLatin1String("replaygain_track_gain") && !tags.replayGainTrackGain)
        tags.replayGainTrackGain = TagValueParser::gain(value);
    else if (key == QLatin1String("replaygain_album_gain") && !tags.replayGainAlbumGain)
        tags.replayGainAlbumGain = TagValueParser::gain(value);
}

void fillTags(const AVDictionary* dictionary, AudioTags& tags) {
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with the ignore-suffix flag matches every entry, and passing the last entry
    // back moves on to the next. A null dictionary ends the loop at once.
    while ((entry = av().av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        fillTag(QString::fromUtf8(entry->key).toLower(), QString::fromUtf8(entry->value), tags);
    }
}

std::optional<std::int64_t> bitDepth(const AVCodecParameters& codec) {
    // DSD samples are single bits, whatever width the codec parameters give for their packing.
    switch (codec.codec_id) {
    case AV_CODEC_ID_DSD_LSBF:
    case AV_CODEC_ID_DSD_MSBF:
    case AV_CODEC_ID_DSD_LSBF_PLANAR:
    case AV_CODEC_ID_DSD_MSBF_PLANAR:
        return 1;
    default:
        break;
    }
    const AVCodecDescriptor* descriptor = av().avcodec_descriptor_get(codec.codec_id);
    // Lossy codecs have no bit depth of their own, so the field stays empty for them and for ids
    // without a descriptor.
    if (!descriptor || !(descriptor->props & AV_CODEC_PROP_LOSSLESS)) {
        return std::nullopt;
    }
    // The raw size is the real precision, while the coded size may include padding: 24 bits stored
    // in 32 should give 24. Zero means not known.
    if (codec.bits_per_raw_sample > 0)
        return codec.bits_per_raw_sample;
    if (codec.bits_per_coded_sample > 0)
        return codec.bits_per_coded_sample;
    return std::nullopt;
}

AudioProperties streamProperties(const AVFormatContext& context, const AVStream& stream) {
    AudioProperties out;
    const AVCodecParameters& codec = *stream.codecpar;
    // The stream counts in its own time base: 441000 units of 1/44100 give 10 seconds. The
    // fallback is the whole file's duration in microseconds, so 10000000 gives the same.
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0 && stream.time_base.den > 0) {
        out.duration = static_cast<double>(stream.duration) * av_q2d(stream.time_base);
    } else if (context.duration != AV_NOPTS_VALUE && context.duration > 0) {
        out.duration = static_cast<double>(context.duration) / AV_TIME_BASE;
    }
    // The fallback rate covers the whole file, so other streams count in it too. 1411200 bit/s
    // becomes 1411.2.
    const std::int64_t bitsPerSecond = codec.bit_rate > 0 ? codec.bit_rate : context.bit_rate;
    if (bitsPerSecond > 0)
        out.bitrate = static_cast<double>(bitsPerSecond) / 1000.0;
    if (codec.sample_rate > 0)
        out.sampleRate = codec.sample_rate;
    if (codec.ch_layout.nb_channels > 0)
        out.channelCount = static_cast<std::uint32_t>(codec.ch_layout.nb_channels);
    out.bitDepth = bitDepth(codec);
    return out;
}

void collectPictures(const AVFormatContext& context, QList<AttachedPicture>& pictures) {
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream* stream = context.streams[i];
        // FFmpeg presents a cover as a stream of its own, whose single packet holds the still
        // encoded image.
        if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) || stream->attached_pic.size <= 0) {
            continue;
        }
        AttachedPicture picture;
        // This constructor copies the bytes, so the picture outlives the context that owns the
        // packet.
        picture.data =
            QByteArray(reinterpret_cast<const char*>(stream->attached_pic.data), stream->attached_pic.size);
        picture.mimeType = TagValueParser::imageMimeType(picture.data);
        pictures.append(picture);
    }
}

} // namespace

bool AvFormatReader::handles(AudioContainer container) {
    return demuxerName(container) != nullptr;
}

Result<AvFormatReader::Contents> AvFormatReader::read(const QString& path, AudioContainer container) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Result<Contents>::failure(QStringLiteral("Cannot open the file"));
    }
    // Runs before FFmpeg touches the file, so bad chunk sizes end the read here with the
    // validator's message.
    if (const Status sizes = ChunkSizeValidator::check(file, container); !sizes) {
        return Result<Contents>::failure(sizes.errorMessage());
    }
    file.close();
    // Must come before the first av() call, which dereferences the table without a test.
    if (const auto& library = FfmpegLibrary::functions(); !library) {
        return Result<Contents>::failure(library.errorMessage());
    }
    const AVInputFormat* format = av().av_find_input_format(demuxerName(container));
    // The context is allocated here rather than by the open call, so that the interrupt callback
    // is in place for the first read. The format is null when the loaded FFmpeg was built without
    // that demuxer.
    AVFormatContext* raw = format ? av().avformat_alloc_context() : nullptr;
    if (!raw) {
        return Result<Contents>::failure(
            QStringLiteral("No reader for %1 files").arg(AudioFileSniffer::name(container)));
    }
    // The ten seconds are shared by the open and the stream probing, not granted to each. Being
    // declared before the owning Context, the deadline is still alive while that closes.
    Clock::time_point deadline = Clock::now() + kTimeLimit;
    raw->interrupt_callback = {interruptAfterDeadline, &deadline};
    AVDictionary* options = nullptr;
    // Keeps the demuxer from opening anything but local files, even if the content refers to a
    // network address.
    av().av_dict_set(&options, "protocol_whitelist", "file", 0);
    // Without the prefix, a relative name with a colon could be taken for a protocol.
    const QByteArray url = "file:" + FilePathCodec::encode(path);
    const int opened = av().avformat_open_input(&raw, url.constData(), format, &options);
    av().av_dict_free(&options);
    // On failure avformat_open_input has already freed the context, so ownership is taken only
    // after this test.
    if (opened < 0) {
        return Result<Contents>::failure(
            QStringLiteral("Not a readable %1 file").arg(AudioFileSniffer::name(container)));
    }
    Context context(raw);
    // Reads some packets to fill in parameters the header lacks, so it must precede choosing the
    // stream and reading its properties.
    if (av().avformat_find_stream_info(context.get(), nullptr) < 0) {
        return Result<Contents>::failure(QStringLiteral("Could not read the stream of this file"));
    }
    const int index = av().av_find_best_stream(context.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        return Result<Contents>::failure(QStringLiteral("The file holds no audio stream"));
    }
    const AVStream& stream = *context->streams[index];
    Contents contents;
    contents.properties = streamProperties(*context, stream);
    contents.properties.formatName = AudioFileSniffer::name(container);
    // File-level tags go first and win. The stream's own fill the gaps, which matters for Ogg,
    // where FFmpeg attaches the comments to the stream.
    fillTags(context->metadata, contents.tags);
    fillTags(stream.metadata, contents.tags);
    collectPictures(*context, contents.pictures);
    return contents;
}
