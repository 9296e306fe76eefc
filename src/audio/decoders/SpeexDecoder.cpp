/*
 * Decodes Ogg Speex packet by packet into a buffer of pending frames, from which read() serves
 * requests of whatever size. open() reads the headers, which set up the codec and the number of
 * delay frames to drop, and takes the length from the last granule position. decodePacket() then
 * refills pending_, drops the delay at the start, and read() cuts the padding at the end. seek()
 * is built on read(): it goes forward by decoding and discarding, and backward by restart()
 * followed by the same.
 */
#include "audio/decoders/SpeexDecoder.h"

#include "platform/SharedLibrary.h"
#include "shared/FilePathCodec.h"

#include <QFile>

#include <speex/speex.h>
#include <speex/speex_callbacks.h>
#include <speex/speex_header.h>
#include <speex/speex_stereo.h>

#include <vector>

namespace {

// clang-format off
#define VELMORA_SPEEX_SYMBOLS(X) \
    X(speex_bits_destroy) X(speex_bits_init) X(speex_bits_read_from) X(speex_bits_remaining) \
    X(speex_decode) X(speex_decode_stereo) X(speex_decoder_ctl) X(speex_decoder_destroy) \
    X(speex_decoder_init) X(speex_encoder_ctl) X(speex_encoder_destroy) X(speex_encoder_init) \
    X(speex_header_free) X(speex_lib_get_mode) X(speex_packet_to_header) \
    X(speex_std_stereo_request_handler) X(speex_stereo_state_destroy) X(speex_stereo_state_init)
// clang-format on

struct SpeexLibrary {
    VELMORA_SPEEX_SYMBOLS(VELMORA_LIBRARY_MEMBER)
};

// Opened the first time such a file is, not at every start; later calls give the same table or error.
const Result<SpeexLibrary>& speexLibrary() {
    VELMORA_LIBRARY_LOAD(SpeexLibrary, VELMORA_SPEEX_SYMBOLS, VELMORA_SPEEX_SONAME,
                         QStringLiteral("Speex files"));
}

// Once speexLibrary() has loaded: every decoder was opened after that.
const SpeexLibrary& speexApi() {
    return *speexLibrary();
}

// Together with the 2048 limit on the frame size in readHeaders(), this bounds what one packet can
// ask of pending_: at most 10 * 2048 = 20480 frames.
constexpr int kMaxFramesPerPacket = 10;
// libspeex gives floats in the range of 16-bit samples, so 16384 becomes 0.5.
constexpr float kScale = 1.0f / 32768.0f;

} // namespace

// Everything that belongs to one run of the decoder. restart() replaces the whole object, so state
// that must not survive a backward seek belongs here.
struct SpeexDecoder::Codec {
    void* state = nullptr;
    SpeexStereoState* stereo = nullptr;
    SpeexBits bits{};
    int frameSize = 0;
    int framesPerPacket = 1;
    int extraHeaders = 0;
    int delay = 0;
    // Holds one decoded frame with room for two channels, because the stereo step widens the mono
    // result in place.
    std::vector<float> frame;

    Codec() { speexApi().speex_bits_init(&bits); }
    ~Codec() {
        // Either pointer is still null when readHeaders() stopped early or the stream is mono; the
        // bits are set up in the constructor and so need no test.
        if (state)
            speexApi().speex_decoder_destroy(state);
        if (stereo)
            speexApi().speex_stereo_state_destroy(stereo);
        speexApi().speex_bits_destroy(&bits);
    }
};

SpeexDecoder::SpeexDecoder() : codec_(std::make_unique<Codec>()) {}
SpeexDecoder::~SpeexDecoder() = default;

Result<std::unique_ptr<AudioDecoder>> SpeexDecoder::open(const QString& path) {
    if (const Result<SpeexLibrary>& library = speexLibrary(); !library) {
        return library.error();
    }
    std::unique_ptr<SpeexDecoder> decoder(new SpeexDecoder());
    if (Status status = decoder->ogg_.open(path); !status)
        return status.error();
    if (Status status = decoder->readHeaders(); !status)
        return status.error();
    AudioStreamInfo& info = decoder->info_;
    const std::int64_t total = decoder->ogg_.lastGranule();
    // A negative granule means an unknown length, kept as -1; read() and seek() then skip their
    // checks against the end.
    info.totalFrames = total >= 0 ? total : -1;
    info.duration = total > 0 ? double(total) / info.sampleRate : 0;
    // An average over the whole file, container pages included: 1000000 bytes lasting 400 seconds
    // give 8000000 / 400 / 1000 = 20 kbit/s. The test also keeps a zero duration out of the
    // division.
    if (info.duration > 0)
        info.bitrate = std::int64_t(FilePathCodec::fileSize(path) * 8 / info.duration / 1000);
    info.formatName = QStringLiteral("Speex");
    return std::unique_ptr<AudioDecoder>(std::move(decoder));
}

// The identification header, the comments, then `extra_headers` more before the audio.
Status SpeexDecoder::readHeaders() {
    OggPacketReader::Packet packet;
    auto got = ogg_.next(packet);
    if (!got || !got.value() || packet.bytes < 80)
        return Status::failure(QStringLiteral("Not a Speex stream."));
    {
        // libspeex allocates the header, so its own function must free it. The inner block ends
        // the header's life before further packets are read; what is needed later is copied into
        // the codec and info_.
        std::unique_ptr<SpeexHeader, void (*)(void*)> header(
            speexApi().speex_packet_to_header(
                reinterpret_cast<char*>(const_cast<unsigned char*>(packet.data)), int(packet.bytes)),
            speexApi().speex_header_free);
        // These checks come before any use of the values: the mode selects a table in libspeex,
        // and the channel and frame counts size the buffers.
        if (!header || header->mode < 0 || header->mode >= SPEEX_NB_MODES || header->nb_channels < 1 ||
            header->nb_channels > 2 || header->rate < 1000 || header->rate > 192000 ||
            header->frames_per_packet < 1 || header->frames_per_packet > kMaxFramesPerPacket ||
            header->extra_headers < 0 || header->extra_headers > 16)
            return Status::failure(QStringLiteral("The Speex header is damaged."));
        Codec& c = *codec_;
        // The parentheses around speex_lib_get_mode keep a macro of that name in the Speex headers
        // from expanding, so the call goes through the loaded table.
        c.state = speexApi().speex_decoder_init((speexApi().speex_lib_get_mode)(header->mode));
        if (!c.state)
            return Status::failure(QStringLiteral("The Speex mode is not supported."));
        spx_int32_t rate = header->rate;
        speexApi().speex_decoder_ctl(c.state, SPEEX_SET_SAMPLING_RATE, &rate);
        int enhance = 1;
        speexApi().speex_decoder_ctl(c.state, SPEEX_SET_ENH, &enhance);
        speexApi().speex_decoder_ctl(c.state, SPEEX_GET_FRAME_SIZE, &c.frameSize);
        // The encoder's look-ahead plus the decoder's own delay come before the first real sample.
        speexApi().speex_decoder_ctl(c.state, SPEEX_GET_LOOKAHEAD, &c.delay);
        // An encoder is created just to ask for its look-ahead and is destroyed at once. If it
        // cannot be created, the delay counts the decoder's part alone.
        if (void* encoder = speexApi().speex_encoder_init((speexApi().speex_lib_get_mode)(header->mode))) {
            int encoderDelay = 0;
            speexApi().speex_encoder_ctl(encoder, SPEEX_GET_LOOKAHEAD, &encoderDelay);
            speexApi().speex_encoder_destroy(encoder);
            c.delay += encoderDelay;
        }
        if (c.frameSize <= 0 || c.frameSize > 2048)
            return Status::failure(QStringLiteral("The Speex header is damaged."));
        c.framesPerPacket = header->frames_per_packet;
        c.extraHeaders = header->extra_headers;
        // Speex sends stereo as side information within a mono stream. The handler stores it in
        // c.stereo while a frame is decoded, and decodePacket() applies it to that frame
        // afterwards.
        if (header->nb_channels == 2) {
            c.stereo = speexApi().speex_stereo_state_init();
            SpeexCallback callback{};
            callback.callback_id = SPEEX_INBAND_STEREO;
            callback.func = speexApi().speex_std_stereo_request_handler;
            callback.data = c.stereo;
            speexApi().speex_decoder_ctl(c.state, SPEEX_SET_HANDLER, &callback);
        }
        c.frame.resize(std::size_t(c.frameSize) * 2);
        info_.sampleRate = header->rate;
        info_.channels = header->nb_channels;
        pending_.setChannels(info_.channels);
    }
    // One comment packet always follows the header, so with no extra headers the loop still runs
    // once. Reading too few would hand a header to the decoder as audio.
    for (int i = 0; i < 1 + codec_->extraHeaders; ++i) {
        got = ogg_.next(packet);
        if (!got || !got.value())
            return Status::failure(QStringLiteral("The Speex stream has no audio."));
    }
    // Set on every pass through the headers, so a restart drops the same delay again and frame
    // numbers keep their meaning.
    skip_ = codec_->delay;
    return {};
}

// True means that a packet was consumed, not that frames are waiting: the delay may have swallowed
// them all. False is the regular end of the stream.
Result<bool> SpeexDecoder::decodePacket() {
    OggPacketReader::Packet packet;
    auto got = ogg_.next(packet);
    if (!got)
        return got.error();
    if (!got.value())
        return false;
    Codec& c = *codec_;
    const int channels = info_.channels;
    speexApi().speex_bits_read_from(&c.bits, reinterpret_cast<char*>(const_cast<unsigned char*>(packet.data)),
                                    int(packet.bytes));
    // Room is made for the full packet, and setFrames() below records how many frames were really
    // decoded.
    float* out = pending_.prepare(std::int64_t(c.frameSize) * c.framesPerPacket);
    int frames = 0;
    for (; frames < c.framesPerPacket; ++frames) {
        const int result = speexApi().speex_decode(c.state, &c.bits, c.frame.data());
        if (result == -1)
            break; // the packet ends early: fewer frames in it
        // A negative count of remaining bits means that the frame read beyond the end of its
        // packet.
        if (result != 0 || speexApi().speex_bits_remaining(&c.bits) < 0)
            return Error{QStringLiteral("The Speex stream is damaged.")};
        if (c.stereo)
            speexApi().speex_decode_stereo(c.frame.data(), c.frameSize, c.stereo);
        for (int i = 0; i < c.frameSize * channels; ++i)
            *out++ = c.frame[std::size_t(i)] * kScale;
    }
    pending_.setFrames(std::int64_t(frames) * c.frameSize);
    // The delay may span packets. With 200 frames to skip and 160 available, all 160 go and 40 are
    // left for the next packet.
    const std::int64_t dropped = std::min(skip_, pending_.available());
    pending_.skip(dropped);
    skip_ -= dropped;
    return true;
}

Result<std::int64_t> SpeexDecoder::read(float* out, std::int64_t frames) {
    std::int64_t done = 0;
    while (done < frames && !ended_) {
        if (pending_.available() == 0) {
            auto more = decodePacket();
            if (!more || !more.value()) {
                // An error is returned only when this call has delivered nothing. Otherwise the
                // caller gets the frames decoded so far, and later reads give zero.
                ended_ = true;
                if (!more && done == 0)
                    return more.error();
                break;
            }
        }
        // The last packet is padded to whole frames: the final granule position says where it ends.
        if (info_.totalFrames >= 0)
            pending_.truncate(info_.totalFrames - (position_ + done));
        // An empty buffer alone is not the end, since a packet can be lost entirely to the delay;
        // the loop then fetches the next one. The stream ends here only once the known total is
        // reached.
        if (pending_.available() == 0 && info_.totalFrames >= 0 && position_ + done >= info_.totalFrames) {
            ended_ = true;
            break;
        }
        done += pending_.take(out + done * info_.channels, frames - done);
    }
    position_ += done;
    return done;
}

// The new codec must be in place before readHeaders(), which fills it and sets skip_ again. The
// length in info_ is left untouched, as open() has already found it.
Status SpeexDecoder::restart() {
    if (Status status = ogg_.rewind(); !status)
        return status;
    // A fresh decoder, not SPEEX_RESET_STATE: the reset leaves some state behind, and the samples
    // after a seek must be those of a decode from the start.
    codec_ = std::make_unique<Codec>();
    pending_.clear();
    position_ = 0;
    ended_ = false;
    return readHeaders();
}

Status SpeexDecoder::seek(std::int64_t frame) {
    if (frame < 0 || (info_.totalFrames >= 0 && frame > info_.totalFrames))
        return Status::failure(QStringLiteral("Position outside the track."));
    // A target at or after position_ needs no restart. Going from 5000 to 15000 takes reads of
    // 4096, 4096 and 1808 frames; going back to 3000 decodes 3000 frames from the start.
    if (frame < position_) {
        if (Status status = restart(); !status)
            return status;
    }
    // Decode and drop up to the target: the only way to the exact decoder state there.
    std::vector<float> scratch(std::size_t(4096 * info_.channels));
    while (position_ < frame) {
        auto got = read(scratch.data(), std::min<std::int64_t>(4096, frame - position_));
        if (!got)
            return got.error();
        // Zero frames would leave position_ unchanged and the loop running for ever.
        if (got.value() == 0)
            return Status::failure(QStringLiteral("The Speex stream ends before that position."));
    }
    return {};
}
