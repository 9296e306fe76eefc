#include "audio/decoders/MusepackDecoder.h"

#include "audio/decoders/MusepackPacketWalk.h"
#include "platform/SharedLibrary.h"
#include "shared/FilePathCodec.h"

#include <QFile>

#include <mpc/mpcdec.h>

#include <algorithm>
#include <array>

namespace {

// clang-format off
#define VELMORA_MPCDEC_SYMBOLS(X) \
    X(mpc_demux_decode) X(mpc_demux_exit) X(mpc_demux_get_info) X(mpc_demux_init) \
    X(mpc_demux_seek_sample) X(mpc_reader_exit_stdio) X(mpc_reader_init_stdio) \
    X(mpc_streaminfo_get_length_samples)
// clang-format on

struct MusepackLibrary {
    VELMORA_MPCDEC_SYMBOLS(VELMORA_LIBRARY_MEMBER)
};

// Opened the first time such a file is, not at every start; later calls give the same table or error.
const Result<MusepackLibrary>& musepackLibrary() {
    VELMORA_LIBRARY_LOAD(MusepackLibrary, VELMORA_MPCDEC_SYMBOLS, VELMORA_MPCDEC_SONAME,
                         QStringLiteral("Musepack files"));
}

// Once musepackLibrary() has loaded: every decoder was opened after that.
const MusepackLibrary& musepackApi() {
    return *musepackLibrary();
}

} // namespace

struct MusepackDecoder::State {
    mpc_reader reader{};
    bool readerOpen = false;
    mpc_demux* demux = nullptr;
    std::array<MPC_SAMPLE_FORMAT, MPC_DECODER_BUFFER_LENGTH> buffer{};
};

namespace {

// Real audio takes far more than this many bytes for each frame (MPC_FRAME_LENGTH samples). A file
// below it is a header with (nearly) no packets, or packets too small to hold any audio, on which
// libmpcdec's seek searches forever, while decoding from the start is both finite and cheap.
constexpr std::int64_t kMinBytesPerFrame = 16;

// The frame from which on libmpcdec's seek would look for packets the file does not hold (a
// download cut short, a header alone); -1 when it finds every one.
std::int64_t seekLimitOf(const QString& path, const mpc_streaminfo& si, std::int64_t total) {
    if (total <= 0)
        return -1;
    const std::int64_t payload = FilePathCodec::fileSize(path) - std::int64_t(si.header_position);
    if (payload < (total / MPC_FRAME_LENGTH + 1) * kMinBytesPerFrame)
        return 0;
    if (si.stream_version < 8)
        return -1;
    const MusepackPacketWalk::Extent extent = MusepackPacketWalk::measure(path, si.header_position);
    if (!extent.readable)
        return -1;
    // Its seek reaches the packet that holds the target (the stream's silent start counted).
    const std::int64_t reached =
        extent.audioPackets * (std::int64_t(MPC_FRAME_LENGTH) << si.block_pwr) - std::int64_t(si.beg_silence);
    return reached >= total ? -1 : std::max<std::int64_t>(reached, 0);
}

} // namespace

MusepackDecoder::MusepackDecoder() : state_(std::make_unique<State>()) {}

MusepackDecoder::~MusepackDecoder() {
    closeStream();
}

void MusepackDecoder::closeStream() {
    if (state_->demux)
        musepackApi().mpc_demux_exit(state_->demux);
    state_->demux = nullptr;
    if (state_->readerOpen)
        musepackApi().mpc_reader_exit_stdio(&state_->reader);
    state_->readerOpen = false;
}

Status MusepackDecoder::openStream() {
    State& s = *state_;
    if (musepackApi().mpc_reader_init_stdio(&s.reader, FilePathCodec::encode(path_).constData()) !=
        MPC_STATUS_OK)
        return Status::failure(QStringLiteral("The file could not be read."));
    s.readerOpen = true;
    s.demux = musepackApi().mpc_demux_init(&s.reader);
    if (!s.demux)
        return Status::failure(QStringLiteral("Not a valid Musepack stream."));
    pending_.clear();
    position_ = 0;
    ended_ = false;
    return {};
}

Result<std::unique_ptr<AudioDecoder>> MusepackDecoder::open(const QString& path) {
    if (const Result<MusepackLibrary>& library = musepackLibrary(); !library) {
        return library.error();
    }
    std::unique_ptr<MusepackDecoder> decoder(new MusepackDecoder());
    decoder->path_ = path;
    if (Status status = decoder->openStream(); !status)
        return status.error();
    mpc_streaminfo si{};
    musepackApi().mpc_demux_get_info(decoder->state_->demux, &si);
    if (si.channels < 1 || si.channels > 2 || si.sample_freq == 0)
        return Error{QStringLiteral("The Musepack header is damaged.")};
    AudioStreamInfo& info = decoder->info_;
    info.sampleRate = int(si.sample_freq);
    info.channels = int(si.channels);
    info.bitDepth = 0;
    const mpc_int64_t total = musepackApi().mpc_streaminfo_get_length_samples(&si);
    info.totalFrames = total > 0 ? std::int64_t(total) : -1;
    info.duration = total > 0 ? double(total) / si.sample_freq : 0;
    info.bitrate = std::int64_t(si.average_bitrate / 1000);
    info.formatName = QStringLiteral("Musepack");
    decoder->pending_.setChannels(info.channels);
    decoder->seekLimit_ = seekLimitOf(path, si, std::int64_t(total));
    return std::unique_ptr<AudioDecoder>(std::move(decoder));
}

Result<bool> MusepackDecoder::decodeFrame() {
    mpc_frame_info frame{};
    frame.buffer = state_->buffer.data();
    // A frame can decode to nothing (the stream's silent start); keep going, within reason.
    for (int attempt = 0; attempt < 64; ++attempt) {
        if (musepackApi().mpc_demux_decode(state_->demux, &frame) != MPC_STATUS_OK)
            return Error{QStringLiteral("The Musepack stream is damaged.")};
        if (frame.bits == -1)
            return false;
        if (frame.samples == 0)
            continue;
        if (frame.samples > MPC_FRAME_LENGTH)
            return Error{QStringLiteral("The Musepack stream is damaged.")};
        float* out = pending_.prepare(frame.samples);
        const std::size_t count = std::size_t(frame.samples) * std::size_t(info_.channels);
        for (std::size_t i = 0; i < count; ++i) {
#ifdef MPC_FIXED_POINT
            out[i] = float(state_->buffer[i]) / float(MPC_FIXED_POINT_SCALE);
#else
            out[i] = state_->buffer[i];
#endif
        }
        return true;
    }
    return Error{QStringLiteral("The Musepack stream is damaged.")};
}

Result<std::int64_t> MusepackDecoder::read(float* out, std::int64_t frames) {
    std::int64_t done = 0;
    while (done < frames && !ended_) {
        if (pending_.available() == 0) {
            auto more = decodeFrame();
            if (!more) {
                ended_ = true;
                if (done == 0)
                    return more.error();
                break;
            }
            if (!more.value()) {
                ended_ = true;
                break;
            }
        }
        // The last frame is padded: hand out no more than the stream's length.
        if (info_.totalFrames >= 0)
            pending_.truncate(info_.totalFrames - (position_ + done));
        if (pending_.available() == 0 && info_.totalFrames >= 0 && position_ + done >= info_.totalFrames) {
            ended_ = true;
            break;
        }
        done += pending_.take(out + done * info_.channels, frames - done);
    }
    position_ += done;
    if (done == 0 && ended_ && info_.totalFrames >= 0 && position_ < info_.totalFrames)
        return Error{QStringLiteral("The file ends before its declared length: it is truncated or damaged.")};
    return done;
}

Status MusepackDecoder::seek(std::int64_t frame) {
    if (frame < 0 || (info_.totalFrames >= 0 && frame > info_.totalFrames))
        return Status::failure(QStringLiteral("Position outside the track."));
    if (seekLimit_ < 0 || frame < seekLimit_)
        return seekInLibrary(frame);
    // Beyond the packets the file holds, decoding on from the last point the library's seek reaches
    // gives what a straight decode gives there (a header's silence, or the error of a cut file),
    // in bounded time.
    if (seekLimit_ > 0 && (frame < position_ || position_ < seekLimit_ - 1)) {
        if (Status status = seekInLibrary(seekLimit_ - 1); !status)
            return status;
    }
    return decodeUpTo(frame);
}

Status MusepackDecoder::seekInLibrary(std::int64_t frame) {
    if (musepackApi().mpc_demux_seek_sample(state_->demux, mpc_uint64_t(frame)) != MPC_STATUS_OK)
        return Status::failure(QStringLiteral("Could not seek in the Musepack stream."));
    pending_.clear();
    ended_ = false;
    position_ = frame;
    return {};
}

// From the start when going back: a fresh demuxer is in the state the first decode began with.
Status MusepackDecoder::decodeUpTo(std::int64_t target) {
    if (target < position_) {
        closeStream();
        if (Status status = openStream(); !status)
            return status;
    }
    std::array<float, 4096> scratch;
    const std::int64_t block = std::int64_t(scratch.size()) / info_.channels;
    while (position_ < target) {
        auto got = read(scratch.data(), std::min(block, target - position_));
        if (!got)
            return got.error();
        if (got.value() == 0)
            return Status::failure(QStringLiteral("Could not seek in the Musepack stream: it ends early."));
    }
    return {};
}
