/*
 * Loads a tracker module through DUMB, whose functions are looked up at run time, and renders it
 * block by block into interleaved stereo floats. Opening loads the library first, then the module,
 * then starts a renderer, and only then fills in the stream info and sizes the integer block that
 * reading uses. Reading advances the renderer and the frame position together. Seeking is built on
 * reading: it discards frames up to the target, restarting the renderer first when the target lies
 * behind.
 */
#include "audio/decoders/DumbDecoder.h"

#include "platform/SharedLibrary.h"
#include "shared/FilePathCodec.h"

#include <QFile>

#include <dumb.h>

#include <algorithm>
#include <mutex>

namespace {

// clang-format off
#define VELMORA_DUMB_SYMBOLS(X) \
    X(duh_end_sigrenderer) X(duh_get_it_sigrenderer) X(duh_get_length) \
    X(duh_sigrenderer_generate_samples) X(duh_start_sigrenderer) X(dumb_it_callback_terminate) \
    X(dumb_it_set_loop_callback) X(dumb_it_set_xm_speed_zero_callback) X(dumb_load_it_quick) \
    X(dumb_load_mod_quick) X(dumb_load_xm_quick) X(dumb_load_s3m_quick) X(dumb_register_stdfiles) \
    X(unload_duh)
// clang-format on

struct DumbLibrary {
    // The same symbol list declares these members and drives the loading below, so a DUMB function
    // added to the list is handled in both places.
    VELMORA_DUMB_SYMBOLS(VELMORA_LIBRARY_MEMBER)
};

// Opened the first time such a file is, not at every start; later calls give the same table or error.
const Result<DumbLibrary>& dumbLibrary() {
    VELMORA_LIBRARY_LOAD(DumbLibrary, VELMORA_DUMB_SYMBOLS, VELMORA_DUMB_SONAME,
                         QStringLiteral("Tracker modules (MOD, S3M, XM, IT)"));
}

// Once dumbLibrary() has loaded: every decoder was opened after that.
const DumbLibrary& dumbApi() {
    return *dumbLibrary();
}

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr long kBlockFrames = 2048;
// DUMB renders 24-bit samples in ints.
constexpr float kScale = 1.0f / 8388608.0f;

DUH* loadModule(const QString& path) {
    // DUMB's loaders by file name need its stdio file functions registered first; once per process
    // is enough.
    static std::once_flag once;
    std::call_once(once, [] { dumbApi().dumb_register_stdfiles(); });
    QFile file;
    QByteArray header;
    if (FilePathCodec::openForReading(file, path))
        header = file.read(64);
    const QByteArray name = FilePathCodec::encode(path);
    if (header.startsWith("IMPM"))
        return dumbApi().dumb_load_it_quick(name.constData());
    if (header.startsWith("Extended Module: "))
        return dumbApi().dumb_load_xm_quick(name.constData());
    // The S3M signature sits at bytes 44 to 47, within the 64 read. With a shorter or unreadable
    // header mid() gives fewer bytes, the test fails and the MOD loader gets the file.
    if (header.mid(44, 4) == "SCRM")
        return dumbApi().dumb_load_s3m_quick(name.constData());
    return dumbApi().dumb_load_mod_quick(name.constData());
}

// Repeats the signature tests of loadModule in the same order; change both together, or the name
// shown will differ from the loader used.
QString moduleName(const QString& path) {
    QFile file;
    QByteArray header;
    if (FilePathCodec::openForReading(file, path))
        header = file.read(64);
    if (header.startsWith("IMPM"))
        return QStringLiteral("IT");
    if (header.startsWith("Extended Module: "))
        return QStringLiteral("XM");
    if (header.mid(44, 4) == "SCRM")
        return QStringLiteral("S3M");
    return QStringLiteral("MOD");
}

} // namespace

DumbDecoder::~DumbDecoder() {
    // The renderer goes before the module it plays from. Either may be null when open() gave up
    // halfway.
    if (renderer_)
        dumbApi().duh_end_sigrenderer(static_cast<DUH_SIGRENDERER*>(renderer_));
    if (duh_)
        dumbApi().unload_duh(static_cast<DUH*>(duh_));
}

Result<std::unique_ptr<AudioDecoder>> DumbDecoder::open(const QString& path) {
    if (const Result<DumbLibrary>& library = dumbLibrary(); !library) {
        return library.error();
    }
    std::unique_ptr<DumbDecoder> decoder(new DumbDecoder());
    decoder->duh_ = loadModule(path);
    if (!decoder->duh_)
        return Error{QStringLiteral("Not a tracker module DUMB can read.")};
    if (Status status = decoder->startRenderer(); !status)
        return status.error();
    AudioStreamInfo& info = decoder->info_;
    info.sampleRate = kRate;
    info.channels = kChannels;
    info.bitDepth = 0;
    info.totalFrames = -1;
    const long length = dumbApi().duh_get_length(static_cast<DUH*>(decoder->duh_));
    // DUMB counts time in 1/65536 s, so a length of 5898240 gives 90 seconds.
    info.duration = length > 0 ? double(length) / 65536.0 : 0;
    info.bitrate = 0;
    info.formatName = moduleName(path);
    decoder->block_.resize(std::size_t(kBlockFrames * kChannels));
    return std::unique_ptr<AudioDecoder>(std::move(decoder));
}

Status DumbDecoder::startRenderer() {
    if (renderer_)
        dumbApi().duh_end_sigrenderer(static_cast<DUH_SIGRENDERER*>(renderer_));
    DUH_SIGRENDERER* renderer = dumbApi().duh_start_sigrenderer(static_cast<DUH*>(duh_), 0, kChannels, 0);
    renderer_ = renderer;
    // The old renderer is already gone here, so after a failure renderer_ is null and read()
    // reports an error.
    if (!renderer)
        return Status::failure(QStringLiteral("The module could not be rendered."));
    // Modules loop forever by design; a player wants each one to end.
    DUMB_IT_SIGRENDERER* it = dumbApi().duh_get_it_sigrenderer(renderer);
    if (it) {
        dumbApi().dumb_it_set_loop_callback(it, dumbApi().dumb_it_callback_terminate, nullptr);
        dumbApi().dumb_it_set_xm_speed_zero_callback(it, dumbApi().dumb_it_callback_terminate, nullptr);
    }
    position_ = 0;
    return {};
}

Result<std::int64_t> DumbDecoder::read(float* out, std::int64_t frames) {
    if (!renderer_)
        return Error{QStringLiteral("The module could not be rendered.")};
    std::int64_t done = 0;
    while (done < frames) {
        const long want = long(std::min<std::int64_t>(kBlockFrames, frames - done));
        // DUMB adds its output to what the buffer holds, so the previous block must be cleared
        // first.
        std::fill_n(block_.begin(), want * kChannels, 0);
        int* planes[1] = {block_.data()};
        // The step is in 1/65536 s per frame, about 1.486 at 44100 Hz. Stereo comes interleaved in
        // a single buffer, hence one plane.
        const long got = dumbApi().duh_sigrenderer_generate_samples(static_cast<DUH_SIGRENDERER*>(renderer_),
                                                                    1.0f, 65536.0f / kRate, want, planes);
        if (got <= 0)
            break;
        for (long i = 0; i < got * kChannels; ++i)
            out[done * kChannels + i] = std::clamp(float(block_[std::size_t(i)]) * kScale, -1.0f, 1.0f);
        done += got;
        // A short block is taken as the end of the module; the frames already rendered are still
        // returned.
        if (got < want)
            break;
    }
    position_ += done;
    return done;
}

Status DumbDecoder::seek(std::int64_t frame) {
    if (frame < 0)
        return Status::failure(QStringLiteral("Position outside the track."));
    if (frame < position_) {
        if (Status status = startRenderer(); !status)
            return status;
    }
    // From position 10000 to frame 5000, the renderer restarts at 0 and reads of 2048, 2048 and
    // 904 frames are discarded. A forward seek goes on from the current position.
    std::vector<float> scratch(std::size_t(kBlockFrames * kChannels));
    while (position_ < frame) {
        auto got = read(scratch.data(), std::min<std::int64_t>(kBlockFrames, frame - position_));
        if (!got)
            return got.error();
        if (got.value() == 0)
            return Status::failure(QStringLiteral("Position outside the track."));
    }
    return {};
}
