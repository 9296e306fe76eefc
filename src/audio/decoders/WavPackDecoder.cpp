/*
 * Unpacks WavPack audio in blocks of 32-bit values and converts them to interleaved floats. open()
 * stores the path and calls openFile(), which creates the library context and derives from it the
 * stream info, the scale and the block size that read() relies on. seek() uses the stored path to
 * open the file again when the library fails to position, so openFile() must be able to run more
 * than once on one decoder. A null context_ marks a decoder that could not be reopened.
 */
#include "audio/decoders/WavPackDecoder.h"

#include "platform/SharedLibrary.h"
#include "shared/FilePathCodec.h"

#include <QFile>

#include <wavpack/wavpack.h>

#include <algorithm>
#include <cstring>

namespace {

// clang-format off
#define VELMORA_WAVPACK_SYMBOLS(X) \
    X(WavpackCloseFile) X(WavpackGetAverageBitrate) X(WavpackGetBitsPerSample) \
    X(WavpackGetBytesPerSample) X(WavpackGetMode) X(WavpackGetNumChannels) X(WavpackGetSampleRate) \
    X(WavpackOpenFileInput) X(WavpackUnpackSamples) X(WavpackGetNumSamples64) X(WavpackSeekSample64)
// clang-format on

struct WavPackLibrary {
    VELMORA_WAVPACK_SYMBOLS(VELMORA_LIBRARY_MEMBER)
};

// Opened the first time such a file is, not at every start; later calls give the same table or error.
const Result<WavPackLibrary>& wavPackLibrary() {
    VELMORA_LIBRARY_LOAD(WavPackLibrary, VELMORA_WAVPACK_SYMBOLS, VELMORA_WAVPACK_SONAME,
                         QStringLiteral("WavPack files"));
}

// Once wavPackLibrary() has loaded: every decoder was opened after that.
const WavPackLibrary& wavPackApi() {
    return *wavPackLibrary();
}

WavpackContext* wpc(void* context) {
    return static_cast<WavpackContext*>(context);
}

// Sets both the size of block_ and the most frames requested from the library at once; the two
// must agree or unpacking would overrun the block.
constexpr std::int64_t kBlockFrames = 4096;

} // namespace

WavPackDecoder::~WavPackDecoder() {
    close();
}

// Clearing the pointer makes a second call harmless: seek() may close the context before the
// destructor does.
void WavPackDecoder::close() {
    if (context_)
        wavPackApi().WavpackCloseFile(wpc(context_));
    context_ = nullptr;
}

Result<std::unique_ptr<AudioDecoder>> WavPackDecoder::open(const QString& path) {
    if (const Result<WavPackLibrary>& library = wavPackLibrary(); !library) {
        return library.error();
    }
    std::unique_ptr<WavPackDecoder> decoder(new WavPackDecoder());
    decoder->path_ = path;
    if (Status status = decoder->openFile(); !status)
        return status.error();
    return std::unique_ptr<AudioDecoder>(std::move(decoder));
}

// A failure after the context was created leaves it in context_, to be closed by the destructor or
// by seek().
Status WavPackDecoder::openFile() {
    char error[128] = {};
    // A correction file (.wvc) next to a hybrid file restores the lossless signal.
    context_ = wavPackApi().WavpackOpenFileInput(FilePathCodec::encode(path_).constData(), error,
                                                 OPEN_WVC | OPEN_NORMALIZE | OPEN_DSD_AS_PCM, 0);
    if (!context_)
        return Status::failure(QString::fromUtf8(error));
    WavpackContext* c = wpc(context_);
    const int mode = wavPackApi().WavpackGetMode(c);
    const int bytes = wavPackApi().WavpackGetBytesPerSample(c);
    // Keeps the shift below within range. Two bytes give a divisor of 1 << 15 = 32768, so a sample
    // of 16384 becomes 0.5; three bytes give 8388608.
    if (bytes < 1 || bytes > 4)
        return Status::failure(QStringLiteral("Unsupported WavPack sample size."));
    floatSamples_ = (mode & MODE_FLOAT) != 0;
    // Samples come right-justified in their byte width (20 bits sit in a 24-bit container).
    scale_ = 1.0f / float(std::int64_t(1) << (bytes * 8 - 1));
    info_.sampleRate = int(wavPackApi().WavpackGetSampleRate(c));
    info_.channels = wavPackApi().WavpackGetNumChannels(c);
    // Lossy audio has no exact bit depth to report, so it gets 0.
    info_.bitDepth = (mode & MODE_LOSSLESS) ? wavPackApi().WavpackGetBitsPerSample(c) : 0;
    const std::int64_t total = wavPackApi().WavpackGetNumSamples64(c);
    info_.totalFrames = total >= 0 ? total : -1;
    info_.duration = total > 0 && info_.sampleRate > 0 ? double(total) / info_.sampleRate : 0;
    // The argument 1 counts the correction file in the average; the division turns bits into
    // kilobits per second.
    info_.bitrate = std::int64_t(wavPackApi().WavpackGetAverageBitrate(c, 1) / 1000);
    info_.formatName = QStringLiteral("WavPack");
    if (info_.channels < 1 || info_.channels > 32)
        return Status::failure(QStringLiteral("Unsupported channel count."));
    // The values are interleaved, so stereo needs 4096 * 2 = 8192 of them.
    block_.resize(std::size_t(kBlockFrames * info_.channels));
    return {};
}

Result<std::int64_t> WavPackDecoder::read(float* out, std::int64_t frames) {
    if (!context_)
        return Error{QStringLiteral("The WavPack stream could not be positioned.")};
    std::int64_t done = 0;
    const int channels = info_.channels;
    while (done < frames && !atEnd_) {
        // A request for 10000 frames is met in steps of 4096, 4096 and 1808.
        const auto want = std::uint32_t(std::min(kBlockFrames, frames - done));
        const std::uint32_t got = wavPackApi().WavpackUnpackSamples(wpc(context_), block_.data(), want);
        if (got == 0)
            break;
        // The library counts frames, while the block holds one value per channel in each frame.
        const std::size_t count = std::size_t(got) * std::size_t(channels);
        float* dst = out + done * channels;
        // For float files the library leaves float bit patterns in the integer block. They are
        // copied byte for byte, since a numeric conversion would destroy them.
        if (floatSamples_) {
            std::memcpy(dst, block_.data(), count * sizeof(float));
        } else {
            for (std::size_t i = 0; i < count; ++i)
                dst[i] = float(block_[i]) * scale_;
        }
        done += got;
    }
    position_ += done;
    // Frames already unpacked are returned first; the error comes with the next call, which finds
    // nothing although the declared end is not reached.
    if (done == 0 && info_.totalFrames >= 0 && position_ < info_.totalFrames)
        return Error{QStringLiteral("The file ends before its declared length: it is truncated or damaged.")};
    return done;
}

Status WavPackDecoder::seek(std::int64_t frame) {
    if (frame < 0 || (info_.totalFrames >= 0 && frame > info_.totalFrames))
        return Status::failure(QStringLiteral("Position outside the track."));
    // An unknown length is -1 and cannot match here, because negative frames were refused above.
    if (frame == info_.totalFrames) {
        // libwavpack cannot position past the last sample; at the end nothing is left to unpack.
        atEnd_ = true;
        position_ = frame;
        return {};
    }
    atEnd_ = false;
    if (context_ && wavPackApi().WavpackSeekSample64(wpc(context_), frame)) {
        position_ = frame;
        return {};
    }
    // After a failed seek the context is unusable: start over so the track stays playable from the top.
    close();
    // The old context is closed first because openFile() overwrites the pointer. The new one
    // starts at frame 0, and position_ must say so.
    position_ = 0;
    // If reopening fails too, the context is dropped, so read() reports an error and a later
    // seek() tries to open the file again.
    if (Status status = openFile(); !status) {
        close();
        return status;
    }
    // The seek is reported as failed even after a good reopening, since playback now stands at the
    // start and not at the requested frame.
    return Status::failure(QStringLiteral("Could not seek in the WavPack stream."));
}
