#include "audio/decoders/FfmpegDecoder.h"

#include "audio/decoders/FfmpegLibrary.h"
#include "shared/FilePathCodec.h"

#include <QFile>
#include <QStringList>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// A damaged stream may fail packet after packet; past this many in a row we stop.
constexpr int kMaxConsecutiveErrors = 32;
// Decoded ahead of a seek target so a lossy decoder's overlap state equals continuous decoding.
constexpr std::int64_t kLossyPreroll = 4096;

// Valid once open() found the libraries loaded; nothing below runs before that.
const FfmpegLibrary::Functions& av() {
    return *FfmpegLibrary::functions();
}

QString avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av().av_strerror(code, text, sizeof(text));
    return QString::fromUtf8(text);
}

void quietLogging() {
    static std::once_flag once;
    std::call_once(once, [] { av().av_log_set_level(AV_LOG_FATAL); });
}

QString formatNameFor(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_AAC:
        return QStringLiteral("AAC");
    case AV_CODEC_ID_ALAC:
        return QStringLiteral("ALAC");
    case AV_CODEC_ID_APE:
        return QStringLiteral("APE");
    case AV_CODEC_ID_TTA:
        return QStringLiteral("TTA");
    case AV_CODEC_ID_WMAV1:
    case AV_CODEC_ID_WMAV2:
    case AV_CODEC_ID_WMAPRO:
    case AV_CODEC_ID_WMALOSSLESS:
        return QStringLiteral("WMA");
    case AV_CODEC_ID_DSD_LSBF:
    case AV_CODEC_ID_DSD_MSBF:
    case AV_CODEC_ID_DSD_LSBF_PLANAR:
    case AV_CODEC_ID_DSD_MSBF_PLANAR:
        return QStringLiteral("DSD");
    default: {
        const AVCodecDescriptor* descriptor = av().avcodec_descriptor_get(id);
        return descriptor ? QString::fromUtf8(descriptor->name).toUpper() : QStringLiteral("Unknown");
    }
    }
}

bool isLossless(AVCodecID id) {
    const AVCodecDescriptor* descriptor = av().avcodec_descriptor_get(id);
    return descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS) &&
           !(descriptor->props & AV_CODEC_PROP_LOSSY);
}

// Converts one sample of any FFmpeg sample format to float.
float sampleAt(const AVFrame* frame, AVSampleFormat format, int channel, int index, int channels) {
    const bool planar = av().av_sample_fmt_is_planar(format);
    const int plane = planar ? channel : 0;
    const int at = planar ? index : index * channels + channel;
    const std::uint8_t* data = frame->extended_data[plane];
    switch (av().av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        return (float(data[at]) - 128.0f) / 128.0f;
    case AV_SAMPLE_FMT_S16:
        return float(reinterpret_cast<const std::int16_t*>(data)[at]) / 32768.0f;
    case AV_SAMPLE_FMT_S32:
        return float(double(reinterpret_cast<const std::int32_t*>(data)[at]) / 2147483648.0);
    case AV_SAMPLE_FMT_S64:
        return float(double(reinterpret_cast<const std::int64_t*>(data)[at]) / 9223372036854775808.0);
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float*>(data)[at];
    case AV_SAMPLE_FMT_DBL:
        return float(reinterpret_cast<const double*>(data)[at]);
    default:
        return 0;
    }
}

// At or before `ts`. Some demuxers (DSF) only take the older call.
int seekStream(AVFormatContext* format, int stream, std::int64_t ts) {
    const int code = av().avformat_seek_file(format, stream, INT64_MIN, ts, ts, 0);
    return code >= 0 ? code : av().av_seek_frame(format, stream, ts, AVSEEK_FLAG_BACKWARD);
}

} // namespace

struct FfmpegDecoder::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av().av_packet_alloc();
    AVFrame* frame = av().av_frame_alloc();
    AVStream* stream = nullptr;
    int errors = 0;

    ~State() {
        av().av_frame_free(&frame);
        av().av_packet_free(&packet);
        av().avcodec_free_context(&codec);
        av().avformat_close_input(&format);
    }
    std::int64_t toSamples(std::int64_t ts) const {
        return av().av_rescale_q(ts, stream->time_base, AVRational{1, codec->sample_rate});
    }
    std::int64_t toStreamTime(std::int64_t samples) const {
        return av().av_rescale_q(samples, AVRational{1, codec->sample_rate}, stream->time_base);
    }
};

FfmpegDecoder::FfmpegDecoder() : state_(std::make_unique<State>()) {}
FfmpegDecoder::~FfmpegDecoder() = default;

Result<std::unique_ptr<AudioDecoder>> FfmpegDecoder::open(const QString& path) {
    if (const auto& library = FfmpegLibrary::functions(); !library)
        return library.error();
    quietLogging();
    std::unique_ptr<FfmpegDecoder> decoder(new FfmpegDecoder());
    if (!decoder->state_->packet || !decoder->state_->frame)
        return Error{QStringLiteral("Out of memory.")};
    decoder->path_ = path;
    if (Status status = decoder->openInput(path); !status)
        return status.error();
    if (Status status = decoder->openCodec(); !status)
        return status.error();
    decoder->readProperties();
    // The first frame fixes where frame 0 sits on the stream's clock, which seeking needs.
    auto first = decoder->decodeFrame();
    if (!first)
        return first.error();
    if (!first.value())
        return Error{QStringLiteral("The file holds no decodable audio.")};
    decoder->settleUnmarkedLength();
    return std::unique_ptr<AudioDecoder>(std::move(decoder));
}

Status FfmpegDecoder::openInput(const QString& path) {
    State& s = *state_;
    const int code =
        av().avformat_open_input(&s.format, FilePathCodec::encode(path).constData(), nullptr, nullptr);
    if (code < 0)
        return Status::failure(QStringLiteral("Not a recognised audio file (%1).").arg(avError(code)));
    // FFmpeg takes a guess on almost anything; a guess this weak is noise, not a format.
    if (s.format->probe_score <= AVPROBE_SCORE_RETRY)
        return Status::failure(QStringLiteral("Not a recognised audio file."));
    if (const int info = av().avformat_find_stream_info(s.format, nullptr); info < 0)
        return Status::failure(QStringLiteral("The file is damaged (%1).").arg(avError(info)));
    const int index = av().av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return Status::failure(QStringLiteral("The file has no audio stream."));
    for (unsigned i = 0; i < s.format->nb_streams; ++i) {
        if (int(i) != index)
            s.format->streams[i]->discard = AVDISCARD_ALL; // cover art, video
    }
    s.stream = s.format->streams[index];
    return {};
}

Status FfmpegDecoder::openCodec() {
    State& s = *state_;
    const AVCodec* codec = av().avcodec_find_decoder(s.stream->codecpar->codec_id);
    if (!codec)
        return Status::failure(QStringLiteral("The audio codec is not supported."));
    s.codec = av().avcodec_alloc_context3(codec);
    if (!s.codec)
        return Status::failure(QStringLiteral("Out of memory."));
    if (av().avcodec_parameters_to_context(s.codec, s.stream->codecpar) < 0)
        return Status::failure(QStringLiteral("The audio stream's parameters are damaged."));
    s.codec->pkt_timebase = s.stream->time_base;
    s.codec->thread_count = 1;
    if (const int code = av().avcodec_open2(s.codec, codec, nullptr); code < 0)
        return Status::failure(
            QStringLiteral("The audio codec could not be opened (%1).").arg(avError(code)));
    if (s.codec->sample_rate <= 0 || s.codec->ch_layout.nb_channels <= 0)
        return Status::failure(QStringLiteral("The audio stream declares no sample rate or channels."));
    return {};
}

void FfmpegDecoder::readProperties() {
    State& s = *state_;
    const AVCodecParameters* par = s.stream->codecpar;
    info_.sampleRate = s.codec->sample_rate;
    info_.channels = s.codec->ch_layout.nb_channels;
    const bool lossless = isLossless(par->codec_id);
    info_.bitDepth =
        lossless ? (par->bits_per_raw_sample > 0 ? par->bits_per_raw_sample : par->bits_per_coded_sample) : 0;
    info_.formatName = formatNameFor(par->codec_id);
    const std::int64_t bitrate = par->bit_rate > 0 ? par->bit_rate : s.format->bit_rate;
    info_.bitrate = bitrate > 0 ? bitrate / 1000 : 0;
    pending_.setChannels(info_.channels);
    // In an Ogg file that interleaves other streams (Theora video) FFmpeg's search by time lands on
    // other audio than it reports, so such a file is sought by decoding, as a coarse clock is.
    const bool multiplexedOgg = QByteArray(s.format->iformat->name) == "ogg" && s.format->nb_streams > 1;
    const bool fineClock = av_cmp_q(s.stream->time_base, AVRational{1, info_.sampleRate}) <= 0;
    sampleAccurateClock_ = fineClock && !multiplexedOgg;

    std::int64_t total = -1;
    if (s.stream->duration != AV_NOPTS_VALUE && s.stream->duration > 0) {
        total = s.toSamples(s.stream->duration);
    } else if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0) {
        total = av().av_rescale(s.format->duration, info_.sampleRate, AV_TIME_BASE);
    }
    // MP4's length comes from its edit list, lossless headers count samples; other containers
    // (raw ADTS) only estimate, and cutting at an estimate could lose real audio. So could cutting
    // at a length the container's clock cannot name to the sample (ASF counts milliseconds).
    const bool mp4 = QByteArray(s.format->iformat->name).contains("mp4");
    trimEnd_ = total > 0 && (mp4 || lossless) && fineClock &&
               s.format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
    mp4_ = mp4;
    info_.totalFrames = trimEnd_ ? total : -1;
    info_.duration = total > 0 ? double(total) / info_.sampleRate : 0;
    readGaplessInfo();
}

// iTunSMPB: " 00000000 <delay> <padding> <total samples> ...", in hex. Used when the file has no
// edit list (iTunes files often do not); the decoder then keeps the delay, so we drop it.
void FfmpegDecoder::readGaplessInfo() {
    const AVDictionaryEntry* entry = av().av_dict_get(state_->format->metadata, "iTunSMPB", nullptr, 0);
    if (!entry)
        entry = av().av_dict_get(state_->stream->metadata, "iTunSMPB", nullptr, 0);
    if (!entry)
        return;
    const QStringList fields = QString::fromLatin1(entry->value).split(' ', Qt::SkipEmptyParts);
    if (fields.size() < 4)
        return;
    bool delayOk = false;
    bool totalOk = false;
    const qint64 delay = fields[1].toLongLong(&delayOk, 16);
    const qint64 total = fields[3].toLongLong(&totalOk, 16);
    if (!delayOk || !totalOk || delay < 0 || delay > info_.sampleRate || total <= 0)
        return;
    itunesDelay_ = delay;
    info_.totalFrames = total;
    info_.duration = double(total) / info_.sampleRate;
    trimEnd_ = true;
}

// A lossy MP4 with neither an edit list nor iTunSMPB says nothing of its priming or padding. FFmpeg
// then drops the codec's usual priming and decodes every packet whole, so the length that plays runs
// from the first frame to the end of the last packet, not to the track's duration box.
void FfmpegDecoder::settleUnmarkedLength() {
    State& s = *state_;
    const int frameSize = s.stream->codecpar->frame_size;
    const int entries = av().avformat_index_get_entries_count(s.stream);
    // Lossless packets carry their own sample count, which the duration box then sums exactly.
    if (!mp4_ || isLossless(s.stream->codecpar->codec_id) || containerMarksPriming_ || itunesDelay_ > 0 ||
        frameSize <= 0 || entries <= 0)
        return;
    const AVIndexEntry* last = av().avformat_index_get_entry(s.stream, entries - 1);
    if (!last)
        return;
    const std::int64_t total = s.toSamples(last->timestamp) + frameSize - origin_;
    // It differs from the box by the priming and a part of one packet; anything else (a packet that
    // decodes to more than its stated frame size, as HE-AAC's does) leaves the box's length.
    if (total <= 0 || info_.totalFrames <= 0 || std::abs(total - info_.totalFrames) > 2 * frameSize)
        return;
    info_.totalFrames = total;
    info_.duration = double(total) / info_.sampleRate;
    trimEnd_ = true;
}

Status FfmpegDecoder::feedPacket() {
    State& s = *state_;
    for (;;) {
        const int code = av().av_read_frame(s.format, s.packet);
        if (code < 0) {
            // The end, or a read error: either way, decode what the codec still holds.
            draining_ = true;
            av().avcodec_send_packet(s.codec, nullptr);
            return {};
        }
        if (s.packet->stream_index != s.stream->index) {
            av().av_packet_unref(s.packet);
            continue;
        }
        if (!sawFirstPacket_) {
            sawFirstPacket_ = true;
            // With an edit list the container already marks the priming samples; else iTunSMPB says.
            std::size_t size = 0;
            const bool containerSkips =
                av().av_packet_get_side_data(s.packet, AV_PKT_DATA_SKIP_SAMPLES, &size) ||
                (s.packet->pts != AV_NOPTS_VALUE && s.packet->pts < 0);
            containerMarksPriming_ = containerSkips;
            if (!containerSkips)
                startSkip_ = itunesDelay_;
        }
        const int sent = av().avcodec_send_packet(s.codec, s.packet);
        av().av_packet_unref(s.packet);
        if (sent < 0 && sent != AVERROR(EAGAIN) && ++s.errors > kMaxConsecutiveErrors)
            return Status::failure(QStringLiteral("The audio stream is damaged (%1).").arg(avError(sent)));
        return {};
    }
}

Result<bool> FfmpegDecoder::receiveFrame() {
    State& s = *state_;
    for (;;) {
        const int code = av().avcodec_receive_frame(s.codec, s.frame);
        if (code == 0) {
            s.errors = 0;
            return true;
        }
        if (code == AVERROR_EOF)
            return false;
        if (code != AVERROR(EAGAIN)) {
            if (++s.errors > kMaxConsecutiveErrors)
                return Error{QStringLiteral("The audio stream is damaged (%1).").arg(avError(code))};
            continue;
        }
        if (draining_)
            return false;
        if (Status status = feedPacket(); !status)
            return status.error();
    }
}

// Decodes until some frames are pending, dropping what lies before frame 0 or a seek target.
Result<bool> FfmpegDecoder::decodeFrame() {
    State& s = *state_;
    for (;;) {
        auto got = receiveFrame();
        if (!got || !got.value())
            return got;
        if (s.frame->ch_layout.nb_channels != info_.channels)
            return Error{QStringLiteral("The channel count changes within the stream.")};
        const std::int64_t pts = s.frame->best_effort_timestamp;
        if (Status status = convertFrame(); !status)
            return status.error();
        av().av_frame_unref(s.frame);
        if (origin_ < 0) {
            const std::int64_t dropped = std::min(startSkip_, pending_.available());
            pending_.skip(dropped);
            startSkip_ -= dropped;
            if (pending_.available() == 0)
                continue;
            origin_ = (pts != AV_NOPTS_VALUE ? s.toSamples(pts) : 0) + dropped;
        } else if (seekTarget_ >= 0) {
            // Only the first frame after a seek is placed by its packet; decoders that cut one packet
            // into several frames (Monkey's Audio) give the later ones guessed times, so count on.
            if (seekCursor_ < 0) {
                if (pts == AV_NOPTS_VALUE || s.toSamples(pts) > seekTarget_) {
                    seekProblem_ = pts == AV_NOPTS_VALUE ? SeekProblem::NoTimestamps : SeekProblem::Overshoot;
                    return Error{QStringLiteral("Could not seek in the audio stream.")};
                }
                seekCursor_ = s.toSamples(pts);
            }
            const std::int64_t start = seekCursor_;
            seekCursor_ += pending_.available();
            pending_.skip(seekTarget_ - start);
            if (pending_.available() == 0)
                continue;
            seekTarget_ = -1;
        }
        return true;
    }
}

Status FfmpegDecoder::convertFrame() {
    const AVFrame* frame = state_->frame;
    const auto format = AVSampleFormat(frame->format);
    const int channels = info_.channels;
    float* out = pending_.prepare(frame->nb_samples);
    if (av().av_get_packed_sample_fmt(format) == AV_SAMPLE_FMT_FLT && !av().av_sample_fmt_is_planar(format)) {
        std::copy_n(reinterpret_cast<const float*>(frame->extended_data[0]),
                    std::size_t(frame->nb_samples * channels), out);
        return {};
    }
    for (int i = 0; i < frame->nb_samples; ++i) {
        for (int c = 0; c < channels; ++c)
            *out++ = sampleAt(frame, format, c, i, channels);
    }
    return {};
}

Result<std::int64_t> FfmpegDecoder::read(float* out, std::int64_t frames) {
    std::int64_t done = 0;
    while (done < frames && !ended_) {
        if (pending_.available() == 0) {
            auto more = decodeFrame();
            if (!more || !more.value()) {
                ended_ = true;
                if (!more && done == 0)
                    return more.error();
                break;
            }
        }
        if (trimEnd_)
            pending_.truncate(info_.totalFrames - (position_ + done));
        if (pending_.available() == 0 && trimEnd_ && position_ + done >= info_.totalFrames) {
            ended_ = true;
            break;
        }
        done += pending_.take(out + done * info_.channels, frames - done);
    }
    position_ += done;
    return done;
}

Status FfmpegDecoder::seek(std::int64_t frame) {
    if (frame < 0 || (info_.totalFrames >= 0 && frame > info_.totalFrames))
        return Status::failure(QStringLiteral("Position outside the track."));
    if (!sampleAccurateClock_)
        return seekByDecoding(frame);
    const std::int64_t preroll = isLossless(state_->stream->codecpar->codec_id) ? 0 : kLossyPreroll;
    // Near the start a fresh decoder reproduces the first decode exactly, and costs little.
    if (frame < preroll) return seekByDecoding(frame);
    // A seek can land after the target (a coarse index); go back further until it does not.
    for (std::int64_t extra = preroll; extra <= preroll + 8 * info_.sampleRate;
         extra = extra * 4 + info_.sampleRate / 4) {
        seekProblem_ = SeekProblem::None;
        Status status = seekFrom(frame, extra);
        if (seekProblem_ == SeekProblem::NoTimestamps)
            break;
        if (seekProblem_ != SeekProblem::Overshoot)
            return status;
    }
    return seekByDecoding(frame);
}

// For streams whose clock cannot name a sample (ASF counts milliseconds): decode from the start
// and drop up to the target. Exact, at the cost of decoding everything before it.
Status FfmpegDecoder::seekByDecoding(std::int64_t target) {
    if (target < position_) {
        // Open afresh rather than seek to the start: some demuxers cannot, and a new decoder is in
        // exactly the state the first decode began with.
        state_ = std::make_unique<State>();
        pending_.clear();
        origin_ = -1;
        startSkip_ = 0;
        seekTarget_ = -1;
        position_ = 0;
        sawFirstPacket_ = draining_ = ended_ = false;
        if (Status status = openInput(path_); !status)
            return status;
        if (Status status = openCodec(); !status)
            return status;
    }
    std::vector<float> scratch(std::size_t(4096 * info_.channels));
    while (position_ < target) {
        auto got = read(scratch.data(), std::min<std::int64_t>(4096, target - position_));
        if (!got)
            return got.error();
        if (got.value() == 0)
            return Status::failure(QStringLiteral("Position outside the track."));
    }
    return {};
}

Status FfmpegDecoder::seekFrom(std::int64_t target, std::int64_t preroll) {
    State& s = *state_;
    const std::int64_t goal = origin_ + target;
    // Not clamped at 0: an MP4 stream's priming packet sits before 0 and its overlap shapes frame 0.
    const std::int64_t ts = s.toStreamTime(goal - preroll);
    if (seekStream(s.format, s.stream->index, ts) < 0) {
        // A demuxer that cannot seek by time (DSF): decode up to the target instead.
        seekProblem_ = SeekProblem::NoTimestamps;
        return Status::failure(QStringLiteral("Could not seek in the audio stream."));
    }
    av().avcodec_flush_buffers(s.codec);
    pending_.clear();
    draining_ = false;
    ended_ = false;
    s.errors = 0;
    seekTarget_ = goal;
    seekCursor_ = -1;
    position_ = target;
    if (info_.totalFrames >= 0 && target >= info_.totalFrames) {
        seekTarget_ = -1;
        ended_ = true;
        return {};
    }
    auto got = decodeFrame();
    if (!got) {
        seekTarget_ = -1;
        return got.error();
    }
    if (!got.value())
        ended_ = true;
    return {};
}
