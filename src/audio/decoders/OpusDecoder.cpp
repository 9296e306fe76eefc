/*
 * Decodes Opus files to interleaved float through opusfile, whose functions are reached through a
 * table that open() loads first. open() turns away files whose channel count varies or that cannot
 * be positioned, then fills the stream info that read() and seek() rely on. Both count in frames
 * at 48 kHz and keep position_ in step with what the caller has been given. A seek to the exact
 * end never reaches the library; it sets atEnd_, which read() checks before decoding.
 */
#include "audio/decoders/OpusDecoder.h"

#include "platform/SharedLibrary.h"
#include "shared/FilePathCodec.h"

#include <QFile>

#include <opus/opusfile.h>

#include <algorithm>
#include <vector>

namespace {

// clang-format off
#define VELMORA_OPUSFILE_SYMBOLS(X) \
    X(op_bitrate) X(op_channel_count) X(op_free) X(op_link_count) X(op_open_file) X(op_pcm_seek) \
    X(op_pcm_total) X(op_read_float) X(op_seekable)
// clang-format on

struct OpusLibrary {
    VELMORA_OPUSFILE_SYMBOLS(VELMORA_LIBRARY_MEMBER)
};

// Opened the first time such a file is, not at every start; later calls give the same table or error.
const Result<OpusLibrary>& opusLibrary() {
    VELMORA_LIBRARY_LOAD(OpusLibrary, VELMORA_OPUSFILE_SYMBOLS, VELMORA_OPUSFILE_SONAME,
                         QStringLiteral("Opus files"));
}

// Once opusLibrary() has loaded: every decoder was opened after that.
const OpusLibrary& opusApi() {
    return *opusLibrary();
}

OggOpusFile* opus(void* file) {
    return static_cast<OggOpusFile*>(file);
}

// Serves the codes from opening, reading and seeking alike; one without a case of its own keeps
// its number in the message.
QString opusError(int code) {
    switch (code) {
    case OP_EREAD:
        return QStringLiteral("The file could not be read.");
    case OP_ENOTFORMAT:
        return QStringLiteral("Not an Opus stream.");
    case OP_EVERSION:
        return QStringLiteral("Unsupported Opus version.");
    case OP_EBADHEADER:
        return QStringLiteral("The Opus headers are damaged.");
    case OP_EBADLINK:
        return QStringLiteral("A link of the Opus stream is damaged.");
    case OP_EBADTIMESTAMP:
        return QStringLiteral("The Opus stream has invalid timestamps.");
    case OP_HOLE:
        return QStringLiteral("The Opus stream has a gap: the file is damaged.");
    default:
        return QStringLiteral("The Opus stream is damaged (error %1).").arg(code);
    }
}

constexpr int kOpusRate = 48000;
// Half a second, 24 000 frames, decoded and thrown away by seek().
constexpr std::int64_t kExtraPreroll = kOpusRate / 2;

} // namespace

OpusDecoder::~OpusDecoder() {
    opusApi().op_free(opus(file_));
}

Result<std::unique_ptr<AudioDecoder>> OpusDecoder::open(const QString& path) {
    if (const Result<OpusLibrary>& library = opusLibrary(); !library) {
        return library.error();
    }
    int code = 0;
    OggOpusFile* file = opusApi().op_open_file(FilePathCodec::encode(path).constData(), &code);
    if (!file)
        return Error{opusError(code)};
    // The decoder owns the handle from here on, so the error returns below free it through the
    // destructor.
    std::unique_ptr<OpusDecoder> decoder(new OpusDecoder(file));
    const int channels = opusApi().op_channel_count(file, -1);
    for (int link = 0; link < opusApi().op_link_count(file); ++link) {
        // opusfile interleaves by the channel count of the link being decoded, so a differing link
        // would change the frame layout in the middle of a read.
        if (opusApi().op_channel_count(file, link) != channels)
            return Error{
                QStringLiteral("The links of this chained Ogg stream have different channel counts.")};
    }
    if (!opusApi().op_seekable(file))
        return Error{QStringLiteral("The file cannot be positioned.")};
    AudioStreamInfo& info = decoder->info_;
    info.sampleRate = kOpusRate;
    info.channels = channels;
    info.bitDepth = 0;
    const ogg_int64_t total = opusApi().op_pcm_total(file, -1);
    info.totalFrames = total >= 0 ? std::int64_t(total) : -1;
    info.duration = total > 0 ? double(total) / kOpusRate : 0;
    const opus_int32 bitrate = opusApi().op_bitrate(file, -1);
    info.bitrate = bitrate > 0 ? bitrate / 1000 : 0;
    info.formatName = QStringLiteral("Opus");
    return std::unique_ptr<AudioDecoder>(std::move(decoder));
}

Result<std::int64_t> OpusDecoder::read(float* out, std::int64_t frames) {
    std::int64_t done = 0;
    const int channels = info_.channels;
    int holes = 0;
    while (done < frames && !atEnd_) {
        // The library takes its room in floats but returns frames: with 1000 stereo frames still
        // wanted, room is 2000, and a result of 960 leaves 40 to go. The cap keeps the value
        // within an int.
        const int room = int(std::min<std::int64_t>((frames - done) * channels, 1 << 20));
        const int got = opusApi().op_read_float(opus(file_), out + done * channels, room, nullptr);
        if (got == 0)
            break;
        // Seven gaps are skipped in one call; the eighth falls through to the error branch. Good
        // data in between does not reset the count.
        if (got == OP_HOLE && ++holes < 8)
            continue; // a lost page: skip it and go on
        if (got < 0) {
            // Frames already written to the buffer are handed over first; an error is returned
            // only by a call that has decoded nothing.
            if (done > 0)
                break;
            return Error{opusError(got)};
        }
        done += got;
    }
    position_ += done;
    return done;
}

Status OpusDecoder::seek(std::int64_t frame) {
    if (frame < 0 || (info_.totalFrames >= 0 && frame > info_.totalFrames))
        return Status::failure(QStringLiteral("Position outside the track."));
    // An unknown length is -1 and cannot match here, as negative targets were refused above. Any
    // other target clears the flag, so reading works again after a seek back from the end.
    atEnd_ = frame == info_.totalFrames;
    position_ = frame;
    if (atEnd_)
        return {}; // opusfile refuses the end itself as a target; nothing is left to decode
    // opusfile pre-rolls 80 ms, as the format asks; a longer run-in brings the decoder state closer
    // to that of continuous decoding.
    const std::int64_t start = std::max<std::int64_t>(0, frame - kExtraPreroll);
    if (const int code = opusApi().op_pcm_seek(opus(file_), start); code != 0)
        return Status::failure(opusError(code));
    // For frame 100 000 decoding starts at 76 000 and 24 000 frames are dropped; for frame 10 000
    // it starts at 0 and drops 10 000.
    std::int64_t skip = frame - start;
    std::vector<float> scratch(std::size_t(4096 * info_.channels));
    int holes = 0;
    while (skip > 0) {
        // Asking for no more than what is left to skip keeps the library from running past the
        // target.
        const int got = opusApi().op_read_float(
            opus(file_), scratch.data(), int(std::min<std::int64_t>(skip, 4096) * info_.channels), nullptr);
        if (got == OP_HOLE && ++holes < 8)
            continue;
        // Zero means the stream ended before the target was reached, which is a failure here
        // although read() takes it as a normal end.
        if (got <= 0)
            return Status::failure(got < 0 ? opusError(got) : QStringLiteral("Position outside the track."));
        skip -= got;
    }
    return {};
}
