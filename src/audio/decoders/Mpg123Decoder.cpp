#include "audio/decoders/Mpg123Decoder.h"

#include "platform/SharedLibrary.h"
#include "shared/FilePathCodec.h"

#include <QFile>

#include <mpg123.h>

#include <mutex>
#include <utility>

namespace {

// clang-format off
#define VELMORA_MPG123_SYMBOLS(X) \
    X(mpg123_close) X(mpg123_delete) X(mpg123_format) X(mpg123_format_none) X(mpg123_getformat) \
    X(mpg123_getstate) X(mpg123_info2) X(mpg123_init) X(mpg123_length) X(mpg123_new) X(mpg123_open) \
    X(mpg123_param) X(mpg123_rates) X(mpg123_read) X(mpg123_scan) X(mpg123_seek) X(mpg123_strerror)
// clang-format on

struct Mpg123Library {
    VELMORA_MPG123_SYMBOLS(VELMORA_LIBRARY_MEMBER)
};

// Opened the first time such a file is, not at every start; later calls give the same table or error.
const Result<Mpg123Library>& mpg123Library() {
    VELMORA_LIBRARY_LOAD(Mpg123Library, VELMORA_MPG123_SYMBOLS, VELMORA_MPG123_SONAME,
                         QStringLiteral("MP3 files"));
}

// Once mpg123Library() has loaded: every decoder was opened after that.
const Mpg123Library& mpg123Api() {
    return *mpg123Library();
}

constexpr long kSeekPreframes = 24;

mpg123_handle* mh(void* handle) {
    return static_cast<mpg123_handle*>(handle);
}

QString errorText(void* handle) {
    return QString::fromUtf8(mpg123Api().mpg123_strerror(mh(handle)));
}

// No MPEG audio stream runs below 8 kbit/s: a header that states more frames than the file's bytes
// hold at that rate is damaged.
bool plausibleLength(off_t frames, int sampleRate, qint64 fileBytes) {
    if (frames <= 0 || sampleRate <= 0)
        return false;
    const double seconds = double(frames) / sampleRate;
    return double(fileBytes) * 8 / 1000 / seconds >= 8;
}

mpg123_handle* newHandle() {
    // A no-op since 1.27, but older libraries require it once per process.
    static std::once_flag once;
    std::call_once(once, [] { mpg123Api().mpg123_init(); });
    return mpg123Api().mpg123_new(nullptr, nullptr);
}

} // namespace

Mpg123Decoder::Mpg123Decoder() : handle_(newHandle()) {}

Mpg123Decoder::~Mpg123Decoder() {
    if (!handle_)
        return;
    mpg123Api().mpg123_close(mh(handle_));
    mpg123Api().mpg123_delete(mh(handle_));
}

Result<std::unique_ptr<AudioDecoder>> Mpg123Decoder::open(const QString& path) {
    if (const Result<Mpg123Library>& library = mpg123Library(); !library) {
        return library.error();
    }
    std::unique_ptr<Mpg123Decoder> decoder(new Mpg123Decoder());
    if (!decoder->handle_)
        return Error{QStringLiteral("Out of memory.")};
    if (Status status = decoder->initialise(path); !status)
        return status.error();
    return std::unique_ptr<AudioDecoder>(std::move(decoder));
}

Status Mpg123Decoder::initialise(const QString& path) {
    mpg123_handle* h = mh(handle_);
    // Layer III needs the bit reservoir of earlier frames after a seek, and the filter banks their
    // overlap. The back-pointer reaches 511 bytes (255 in MPEG 2), a dozen frames at the lowest
    // bitrates; the worst file we know needs seven. Decoding that many first gives the samples of
    // playing through.
    mpg123Api().mpg123_param(h, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_FLOAT, 0);
    mpg123Api().mpg123_param(h, MPG123_PREFRAMES, kSeekPreframes, 0);
    if (Status status = configureOutput(); !status)
        return status;
    if (mpg123Api().mpg123_open(h, FilePathCodec::encode(path).constData()) != MPG123_OK)
        return Status::failure(errorText(handle_));
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123Api().mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK)
        return Status::failure(QStringLiteral("Not a valid MPEG audio stream: ") + errorText(handle_));
    if (encoding != MPG123_ENC_FLOAT_32)
        return Status::failure(QStringLiteral("No float output from mpg123."));
    info_.sampleRate = int(rate);
    info_.channels = channels;
    readProperties(path);
    return {};
}

Status Mpg123Decoder::configureOutput() {
    mpg123_handle* h = mh(handle_);
    mpg123Api().mpg123_format_none(h);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123Api().mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) {
        if (mpg123Api().mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) !=
            MPG123_OK)
            return Status::failure(QStringLiteral("This mpg123 library cannot decode to float."));
    }
    return {};
}

void Mpg123Decoder::readProperties(const QString& path) {
    mpg123_handle* h = mh(handle_);
    long delay = -1;
    double unused = 0;
    mpg123Api().mpg123_getstate(h, MPG123_ENC_DELAY, &delay, &unused);
    off_t length = mpg123Api().mpg123_length(h);
    // Without a LAME/Xing header the length is only an estimate until every frame has been counted;
    // so it is when the header's count is more than the file can hold.
    if (delay < 0 || !plausibleLength(length, info_.sampleRate, FilePathCodec::fileSize(path))) {
        mpg123Api().mpg123_scan(h);
        length = mpg123Api().mpg123_length(h);
    }
    info_.totalFrames = length >= 0 ? std::int64_t(length) : -1;
    info_.duration = length > 0 ? double(length) / info_.sampleRate : 0;
    info_.bitDepth = 0;
    mpg123_frameinfo2 frame{};
    if (mpg123Api().mpg123_info2(h, &frame) == MPG123_OK) {
        static const char* const kLayers[] = {"MP3", "MP1", "MP2", "MP3"};
        info_.formatName = QString::fromLatin1(kLayers[frame.layer & 3]);
        info_.bitrate = frame.bitrate;
        if (frame.vbr != MPG123_CBR && info_.duration > 0)
            info_.bitrate = std::int64_t(FilePathCodec::fileSize(path) * 8 / info_.duration / 1000);
    }
}

Result<std::int64_t> Mpg123Decoder::read(float* out, std::int64_t frames) {
    if (!pendingError_.isEmpty())
        return Error{std::exchange(pendingError_, QString())};
    const std::size_t frameBytes = sizeof(float) * std::size_t(info_.channels);
    std::size_t doneBytes = 0;
    int idle = 0;
    QString error;
    while (error.isEmpty() && doneBytes < std::size_t(frames) * frameBytes) {
        std::size_t got = 0;
        const int result =
            mpg123Api().mpg123_read(mh(handle_), reinterpret_cast<unsigned char*>(out) + doneBytes,
                                    std::size_t(frames) * frameBytes - doneBytes, &got);
        doneBytes += got;
        if (result == MPG123_DONE)
            break;
        if (result == MPG123_NEW_FORMAT) {
            // The caller's frame layout is fixed at open; refuse a stream that changes it. (Narrowing
            // mpg123's accepted formats once decoding began made it overrun its own buffer instead.)
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123Api().mpg123_getformat(mh(handle_), &rate, &channels, &encoding);
            if (rate != info_.sampleRate || channels != info_.channels)
                error = QStringLiteral("The MPEG stream changes its sample rate or channels.");
            continue;
        }
        if (result != MPG123_OK) {
            error = QStringLiteral("The MPEG stream is damaged: ") + errorText(handle_);
            break;
        }
        // mpg123 may return a frame's worth of nothing (skipped junk); give up only when that persists.
        idle = got == 0 ? idle + 1 : 0;
        if (idle > 64)
            break;
    }
    const std::int64_t done = std::int64_t(doneBytes / frameBytes);
    position_ += done;
    // Junk after the last frame (a cut tag, a reader error at the end) is no damage once the
    // stream's stated length has been played.
    if (!error.isEmpty() && info_.totalFrames >= 0 && position_ >= info_.totalFrames)
        error.clear();
    if (!error.isEmpty()) {
        // What was decoded before the damage is played; the next call reports it.
        if (done == 0)
            return Error{error};
        pendingError_ = error;
        return done;
    }
    if (done == 0 && info_.totalFrames >= 0 && position_ < info_.totalFrames)
        return Error{QStringLiteral("The file ends before its declared length: it is truncated or damaged.")};
    return done;
}

Status Mpg123Decoder::seek(std::int64_t frame) {
    if (frame < 0 || (info_.totalFrames >= 0 && frame > info_.totalFrames))
        return Status::failure(QStringLiteral("Position outside the track."));
    const off_t reached = mpg123Api().mpg123_seek(mh(handle_), off_t(frame), SEEK_SET);
    if (reached < 0)
        return Status::failure(QStringLiteral("Could not seek in the MPEG stream: ") + errorText(handle_));
    position_ = std::int64_t(reached);
    pendingError_.clear();
    return {};
}
