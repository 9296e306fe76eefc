/*
 * Plays a file through libsndfile, loaded at run time, and hands out interleaved floats. open()
 * tests the library table before anything else, then fills info_ once from what libsndfile
 * reports. read() and seek() check themselves against info_.totalFrames and keep position_ in step
 * with the library's own read pointer. The other library calls go through sndfileApi(), which
 * dereferences the table without a check, so nothing may call it before that test in open().
 */
#include "audio/decoders/SndfileDecoder.h"

#include "platform/SharedLibrary.h"
#include "shared/FilePathCodec.h"

#include <QFile>

#include <sndfile.h>

namespace {

// clang-format off
#define VELMORA_SNDFILE_SYMBOLS(X) \
    X(sf_close) X(sf_command) X(sf_open) X(sf_readf_float) X(sf_seek) X(sf_strerror)
// clang-format on

struct SndfileLibrary {
    VELMORA_SNDFILE_SYMBOLS(VELMORA_LIBRARY_MEMBER)
};

// Opened the first time such a file is, not at every start; later calls give the same table or error.
const Result<SndfileLibrary>& sndfileLibrary() {
    VELMORA_LIBRARY_LOAD(SndfileLibrary, VELMORA_SNDFILE_SYMBOLS, VELMORA_SNDFILE_SONAME,
                         QStringLiteral("WAV, AIFF and the other PCM files"));
}

// Once sndfileLibrary() has loaded: every decoder was opened after that.
const SndfileLibrary& sndfileApi() {
    return *sndfileLibrary();
}

SNDFILE* handle(void* file) {
    return static_cast<SNDFILE*>(file);
}

QString majorFormatName(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
        return QStringLiteral("WAV");
    case SF_FORMAT_AIFF:
        return QStringLiteral("AIFF");
    case SF_FORMAT_AU:
        return QStringLiteral("AU");
    case SF_FORMAT_W64:
        return QStringLiteral("Wave64");
    case SF_FORMAT_RF64:
        return QStringLiteral("RF64");
    case SF_FORMAT_CAF:
        return QStringLiteral("CAF");
    case SF_FORMAT_FLAC:
        return QStringLiteral("FLAC");
    case SF_FORMAT_OGG:
        return QStringLiteral("Ogg");
    default: {
        // Containers not listed above are named by libsndfile itself. The query concerns the
        // library and not an open file, hence the null handle; "PCM" remains when no name comes
        // back.
        SF_FORMAT_INFO formatInfo{};
        formatInfo.format = format & SF_FORMAT_TYPEMASK;
        if (sndfileApi().sf_command(nullptr, SFC_GET_FORMAT_INFO, &formatInfo, sizeof(formatInfo)) == 0 &&
            formatInfo.name)
            return QString::fromUtf8(formatInfo.name);
        return QStringLiteral("PCM");
    }
    }
}

// The 0 for compressed subtypes carries over into open(), where the bitrate is a product with this
// depth and so becomes 0 too.
int subtypeBitDepth(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 32;
    case SF_FORMAT_DOUBLE:
        return 64;
    default:
        return 0; // compressed (ADPCM, µ-law ...): no fixed PCM depth
    }
}

} // namespace

Result<std::unique_ptr<AudioDecoder>> SndfileDecoder::open(const QString& path) {
    if (const Result<SndfileLibrary>& library = sndfileLibrary(); !library) {
        return library.error();
    }
    SF_INFO sfInfo{};
    SNDFILE* file = sndfileApi().sf_open(FilePathCodec::encode(path).constData(), SFM_READ, &sfInfo);
    if (!file)
        return Error{QString::fromUtf8(sndfileApi().sf_strerror(nullptr))};
    // From here the decoder owns the handle, so the early return below for a file that cannot seek
    // still closes it through the destructor.
    std::unique_ptr<SndfileDecoder> decoder(new SndfileDecoder(file));
    // Integer data comes scaled to [-1, 1]; float data comes as stored, even past full scale.
    sndfileApi().sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    AudioStreamInfo& info = decoder->info_;
    info.sampleRate = sfInfo.samplerate;
    info.channels = sfInfo.channels;
    info.bitDepth = subtypeBitDepth(sfInfo.format);
    info.totalFrames = sfInfo.frames;
    info.duration = sfInfo.samplerate > 0 ? double(sfInfo.frames) / sfInfo.samplerate : 0;
    // This is the rate of the unpacked samples in kbit/s: 16 bits at 44100 Hz in stereo give
    // 1411200 / 1000 = 1411.
    info.bitrate = std::int64_t(info.bitDepth) * sfInfo.samplerate * sfInfo.channels / 1000;
    info.formatName = majorFormatName(sfInfo.format);
    if (!sfInfo.seekable)
        return Error{QStringLiteral("The file cannot be positioned.")};
    return std::unique_ptr<AudioDecoder>(std::move(decoder));
}

SndfileDecoder::~SndfileDecoder() {
    sndfileApi().sf_close(handle(file_));
}

Result<std::int64_t> SndfileDecoder::read(float* out, std::int64_t frames) {
    const sf_count_t got = sndfileApi().sf_readf_float(handle(file_), out, frames);
    if (got < 0)
        return Error{QString::fromUtf8(sndfileApi().sf_strerror(handle(file_)))};
    position_ += got;
    // A short read is passed on as it is; only a read that yields nothing before the declared end
    // is an error. With 1000 frames declared and 600 present, the 600 are delivered first and the
    // next call fails.
    if (got == 0 && info_.totalFrames >= 0 && position_ < info_.totalFrames)
        return Error{QStringLiteral("The file ends before its declared length: it is truncated or damaged.")};
    return std::int64_t(got);
}

Status SndfileDecoder::seek(std::int64_t frame) {
    // The end itself is a valid target: frame may equal totalFrames, and the next read then gives
    // zero frames without an error.
    if (frame < 0 || frame > info_.totalFrames)
        return Status::failure(QStringLiteral("Position outside the track."));
    if (sndfileApi().sf_seek(handle(file_), frame, SEEK_SET) < 0)
        return Status::failure(QString::fromUtf8(sndfileApi().sf_strerror(handle(file_))));
    // Updated only after the library has moved, so a failed seek leaves position_ as it was.
    position_ = frame;
    return {};
}
