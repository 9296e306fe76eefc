/*
 * Decodes FLAC and Ogg FLAC files into interleaved float frames with libFLAC, loaded at run time.
 * open() picks the container from the first bytes, and initialise() registers the callbacks and
 * reads the metadata that fills info_. After that read() drains pending_, and whenever it is empty
 * decodeBlock() drives libFLAC, which calls back into Callbacks::write to refill it. Seeking goes
 * through the same callback, so pending_, position_ and ended_ must change together: position_ is
 * the frame that the first waiting sample belongs to.
 */
#include "audio/decoders/FlacDecoder.h"

#include "platform/SharedLibrary.h"
#include "shared/FilePathCodec.h"

#include <QFile>

#include <FLAC/stream_decoder.h>

#include <algorithm>

namespace {

// clang-format off
#define VELMORA_FLAC_SYMBOLS(X) \
    X(FLAC__stream_decoder_delete) X(FLAC__stream_decoder_flush) X(FLAC__stream_decoder_get_state) \
    X(FLAC__stream_decoder_init_file) X(FLAC__stream_decoder_init_ogg_file) X(FLAC__stream_decoder_new) \
    X(FLAC__stream_decoder_process_single) X(FLAC__stream_decoder_process_until_end_of_metadata) \
    X(FLAC__stream_decoder_seek_absolute) X(FLAC__StreamDecoderErrorStatusString) \
    X(FLAC__StreamDecoderInitStatusString) X(FLAC__StreamDecoderStateString)
// clang-format on

struct FlacLibrary {
    VELMORA_FLAC_SYMBOLS(VELMORA_LIBRARY_MEMBER)
};

// Opened the first time such a file is, not at every start; later calls give the same table or error.
const Result<FlacLibrary>& flacLibrary() {
    VELMORA_LIBRARY_LOAD(FlacLibrary, VELMORA_FLAC_SYMBOLS, VELMORA_FLAC_SONAME,
                         QStringLiteral("FLAC files"));
}

// Once flacLibrary() has loaded: every decoder was opened after that.
const FlacLibrary& flacApi() {
    // open() returns the load error before it creates a decoder, so the result holds a table
    // whenever this is reached.
    return *flacLibrary();
}

FLAC__StreamDecoder* flac(void* decoder) {
    return static_cast<FLAC__StreamDecoder*>(decoder);
}

// The frame sizes STREAMINFO allows; anything else is a damaged header.
constexpr unsigned kMaxChannels = 8;

} // namespace

// Nested so that these static functions can reach private members. `data` is the FlacDecoder that
// initialise() passed as `this`, which must therefore stay at the same address while libFLAC's
// decoder exists.
struct FlacDecoder::Callbacks {
    static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* data) {
        auto* self = static_cast<FlacDecoder*>(data);
        const unsigned channels = frame->header.channels;
        const unsigned bits = frame->header.bits_per_sample;
        // pending_ is sized by the channel count of STREAMINFO, so a frame with more channels
        // would be written past its end. The limits on bits keep the shift below between 0 and 31.
        // Aborting makes decodeBlock() return false.
        if (!self->haveStreamInfo_ || int(channels) != self->info_.channels || bits == 0 || bits > 32)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        const unsigned blocksize = frame->header.blocksize;
        float* out = self->pending_.prepare(blocksize);
        // Maps full scale to -1.0 up to just under 1.0: at 16 bits the divisor is 32768, so -32768
        // gives -1.0 and 16384 gives 0.5. The shift is done in 64 bits because 1 << 31 does not
        // fit a 32-bit int.
        const float scale = 1.0f / float(std::int64_t(1) << (bits - 1));
        // libFLAC gives one array per channel; the output wants all channels of a frame side by
        // side.
        for (unsigned i = 0; i < blocksize; ++i) {
            for (unsigned c = 0; c < channels; ++c)
                *out++ = float(buffer[c][i]) * scale;
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* data) {
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        auto* self = static_cast<FlacDecoder*>(data);
        const auto& si = block->data.stream_info;
        AudioStreamInfo& info = self->info_;
        info.sampleRate = int(si.sample_rate);
        info.channels = int(si.channels);
        info.bitDepth = int(si.bits_per_sample);
        // A total of 0 in STREAMINFO means the length is unknown. It becomes -1, which read() and
        // seek() recognise by testing for totalFrames >= 0.
        info.totalFrames = si.total_samples > 0 ? std::int64_t(si.total_samples) : -1;
        info.duration =
            si.sample_rate > 0 && si.total_samples > 0 ? double(si.total_samples) / si.sample_rate : 0;
        self->pending_.setChannels(info.channels);
        // Stays false for values outside the range, which makes initialise() fail and write()
        // abort.
        self->haveStreamInfo_ = si.channels > 0 && si.channels <= kMaxChannels && si.sample_rate > 0;
    }

    static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data) {
        // libFLAC resynchronises by itself; remember the reason in case decoding then stops.
        static_cast<FlacDecoder*>(data)->streamError_ =
            QString::fromUtf8((*flacApi().FLAC__StreamDecoderErrorStatusString)[status]);
    }
};

FlacDecoder::FlacDecoder() : decoder_(flacApi().FLAC__stream_decoder_new()) {}

FlacDecoder::~FlacDecoder() {
    if (decoder_)
        flacApi().FLAC__stream_decoder_delete(flac(decoder_));
}

Result<std::unique_ptr<AudioDecoder>> FlacDecoder::open(const QString& path) {
    if (const Result<FlacLibrary>& library = flacLibrary(); !library) {
        return library.error();
    }
    std::unique_ptr<FlacDecoder> decoder(new FlacDecoder());
    // The constructor stores whatever libFLAC returned, and that is null when it could not
    // allocate a decoder.
    if (!decoder->decoder_)
        return Error{QStringLiteral("Out of memory.")};
    QFile file;
    // A file that cannot be opened counts as not Ogg; libFLAC then opens the path itself and its
    // init status carries the failure.
    const bool ogg = FilePathCodec::openForReading(file, path) && file.read(4) == "OggS";
    if (Status status = decoder->initialise(path, ogg); !status)
        return status.error();
    return std::unique_ptr<AudioDecoder>(std::move(decoder));
}

Status FlacDecoder::initialise(const QString& path, bool ogg) {
    const QByteArray name = FilePathCodec::encode(path);
    const auto init =
        ogg ? flacApi().FLAC__stream_decoder_init_ogg_file : flacApi().FLAC__stream_decoder_init_file;
    const FLAC__StreamDecoderInitStatus status =
        init(flac(decoder_), name.constData(), Callbacks::write, Callbacks::metadata, Callbacks::error, this);
    if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return Status::failure(QString::fromUtf8((*flacApi().FLAC__StreamDecoderInitStatusString)[status]));
    // Reaching the end of the metadata is not enough: without a usable STREAMINFO there is no
    // channel count to size buffers by.
    if (!flacApi().FLAC__stream_decoder_process_until_end_of_metadata(flac(decoder_)) || !haveStreamInfo_) {
        return Status::failure(streamError_.isEmpty()
                                   ? QStringLiteral("Not a valid FLAC stream.")
                                   : QStringLiteral("Not a valid FLAC stream: ") + streamError_);
    }
    info_.bitrate = 0;
    info_.formatName = ogg ? QStringLiteral("Ogg FLAC") : QStringLiteral("FLAC");
    // In kbit/s, averaged over the whole file, tags and pictures included: 30,000,000 bytes over
    // 240 s give 1000. An unknown length has duration 0, which must not be divided by, so the
    // bitrate stays 0.
    if (info_.duration > 0)
        info_.bitrate = std::int64_t(FilePathCodec::fileSize(path) * 8 / info_.duration / 1000);
    return {};
}

bool FlacDecoder::decodeBlock() {
    pending_.clear();
    // One process_single() call may handle metadata or a damaged stretch and deliver no samples,
    // hence the loop.
    while (pending_.available() == 0) {
        const FLAC__StreamDecoderState state = flacApi().FLAC__stream_decoder_get_state(flac(decoder_));
        // libFLAC's error states are numbered from OGG_ERROR upwards, after END_OF_STREAM, so one
        // comparison catches them.
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state >= FLAC__STREAM_DECODER_OGG_ERROR)
            return false;
        if (!flacApi().FLAC__stream_decoder_process_single(flac(decoder_)))
            return false;
    }
    return true;
}

// Returns fewer frames than asked only when the stream stops. If decoding fails after some frames
// were copied, those are returned first, and the next call, which copies nothing, reports the
// error.
Result<std::int64_t> FlacDecoder::read(float* out, std::int64_t frames) {
    std::int64_t done = 0;
    while (done < frames && !ended_) {
        if (pending_.available() == 0 && !decodeBlock()) {
            ended_ = true;
            break;
        }
        // `done` counts frames while `out` points at samples, hence the factor: 1000 stereo frames
        // move it by 2000 floats.
        done += pending_.take(out + done * info_.channels, frames - done);
    }
    position_ += done;
    // At the declared length the stream has given all it holds, whatever libFLAC's state (a seek to
    // the end leaves it searching for a frame that is not there).
    const bool complete = info_.totalFrames >= 0 && position_ >= info_.totalFrames;
    if (done == 0 && ended_ && !complete) {
        const FLAC__StreamDecoderState state = flacApi().FLAC__stream_decoder_get_state(flac(decoder_));
        if (state != FLAC__STREAM_DECODER_END_OF_STREAM)
            return Error{QStringLiteral("The FLAC stream is damaged: ") +
                         QString::fromUtf8((*flacApi().FLAC__StreamDecoderStateString)[state])};
        // libFLAC ended normally but short of the declared length. With an unknown length the same
        // state is a plain end, and 0 is returned.
        if (info_.totalFrames >= 0)
            return Error{
                QStringLiteral("The file ends before its declared length: it is truncated or damaged.")};
    }
    return done;
}

Status FlacDecoder::seek(std::int64_t frame) {
    if (frame < 0 || (info_.totalFrames >= 0 && frame > info_.totalFrames))
        return Status::failure(QStringLiteral("Position outside the track."));
    // Waiting frames belong to the old position, and a track that had ended must be readable again
    // after seeking back.
    pending_.clear();
    ended_ = false;
    // An unknown length is -1 and cannot match here, since negative targets were refused above.
    if (frame == info_.totalFrames) {
        // libFLAC cannot seek to one past the last sample; the end needs no decoding.
        position_ = frame;
        ended_ = true;
        return {};
    }
    if (seekTo(frame))
        return {};
    // libFLAC's search in an Ogg stream can miss near its end; from an earlier point it finds its
    // way, and decoding up to the target gives the same samples.
    for (const std::int64_t back :
         {std::int64_t(info_.sampleRate), std::int64_t(info_.sampleRate) * 10, frame}) {
        // Tries one second back, then ten, then the start. At 44,100 Hz and target 1,000,000 that
        // is 955,900, then 559,000, then 0; near the beginning the result is held at 0.
        const std::int64_t start = std::max<std::int64_t>(0, frame - back);
        if (seekTo(start))
            return skipTo(frame);
    }
    return Status::failure(QStringLiteral("Could not seek in the FLAC stream."));
}

// pending_ is cleared before the seek and not after a successful one, because libFLAC delivers the
// samples from the target onwards through write() during the call. position_ changes only on
// success.
bool FlacDecoder::seekTo(std::int64_t frame) {
    pending_.clear();
    ended_ = false;
    if (!flacApi().FLAC__stream_decoder_seek_absolute(flac(decoder_), FLAC__uint64(frame))) {
        // A failed seek leaves the decoder in SEEK_ERROR until it is flushed.
        flacApi().FLAC__stream_decoder_flush(flac(decoder_));
        // The failed search may have delivered blocks from elsewhere in the stream, which must not
        // be played as if they were at position_.
        pending_.clear();
        return false;
    }
    position_ = frame;
    return true;
}

// Expects position_ at or before the target. To drop 44,100 frames from blocks of 4096 it discards
// ten whole blocks and 3140 frames of the eleventh; the other 956 stay waiting for read().
Status FlacDecoder::skipTo(std::int64_t frame) {
    while (position_ < frame) {
        if (pending_.available() == 0 && !decodeBlock())
            return Status::failure(QStringLiteral("Could not seek in the FLAC stream."));
        const std::int64_t skipped = std::min(pending_.available(), frame - position_);
        pending_.skip(skipped);
        position_ += skipped;
    }
    return {};
}
