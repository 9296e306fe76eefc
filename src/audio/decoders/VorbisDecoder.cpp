#include "audio/decoders/VorbisDecoder.h"

#include "platform/SharedLibrary.h"
#include "shared/FilePathCodec.h"

#include <QFile>

#include <vorbis/vorbisfile.h>

namespace {

// clang-format off
#define VELMORA_VORBISFILE_SYMBOLS(X) \
    X(ov_bitrate) X(ov_clear) X(ov_fopen) X(ov_info) X(ov_pcm_seek) X(ov_pcm_tell) X(ov_pcm_total) \
    X(ov_read_float) X(ov_seekable) X(ov_streams)
// clang-format on

struct VorbisLibrary {
    VELMORA_VORBISFILE_SYMBOLS(VELMORA_LIBRARY_MEMBER)
};

// Opened the first time such a file is, not at every start; later calls give the same table or error.
const Result<VorbisLibrary>& vorbisLibrary() {
    VELMORA_LIBRARY_LOAD(VorbisLibrary, VELMORA_VORBISFILE_SYMBOLS, VELMORA_VORBISFILE_SONAME,
                         QStringLiteral("Ogg Vorbis files"));
}

// Once vorbisLibrary() has loaded: every decoder was opened after that.
const VorbisLibrary& vorbisApi() {
    return *vorbisLibrary();
}

} // namespace

struct VorbisDecoder::File {
    OggVorbis_File vf{};
    bool open = false;
};

namespace {

QString vorbisError(int code) {
    switch (code) {
    case OV_EREAD:
        return QStringLiteral("The file could not be read.");
    case OV_ENOTVORBIS:
        return QStringLiteral("Not a Vorbis stream.");
    case OV_EVERSION:
        return QStringLiteral("Unsupported Vorbis version.");
    case OV_EBADHEADER:
        return QStringLiteral("The Vorbis headers are damaged.");
    case OV_HOLE:
        return QStringLiteral("The Vorbis stream has a gap: the file is damaged.");
    case OV_EBADLINK:
        return QStringLiteral("A link of the Vorbis stream is damaged.");
    default:
        return QStringLiteral("The Vorbis stream is damaged (error %1).").arg(code);
    }
}

} // namespace

VorbisDecoder::VorbisDecoder() : file_(std::make_unique<File>()) {}

VorbisDecoder::~VorbisDecoder() {
    if (file_->open)
        vorbisApi().ov_clear(&file_->vf);
}

Result<std::unique_ptr<AudioDecoder>> VorbisDecoder::open(const QString& path) {
    if (const Result<VorbisLibrary>& library = vorbisLibrary(); !library) {
        return library.error();
    }
    std::unique_ptr<VorbisDecoder> decoder(new VorbisDecoder());
    OggVorbis_File* vf = &decoder->file_->vf;
    if (const int code = vorbisApi().ov_fopen(FilePathCodec::encode(path).constData(), vf); code != 0)
        return Error{vorbisError(code)};
    decoder->file_->open = true;
    const vorbis_info* vi = vorbisApi().ov_info(vf, -1);
    if (!vi)
        return Error{vorbisError(OV_EBADHEADER)};
    // Links of a chained stream may differ; we decode at the first link's layout and refuse others.
    for (long link = 1; link < vorbisApi().ov_streams(vf); ++link) {
        const vorbis_info* other = vorbisApi().ov_info(vf, int(link));
        if (!other || other->channels != vi->channels || other->rate != vi->rate)
            return Error{QStringLiteral("The links of this chained Ogg stream have different formats.")};
    }
    if (!vorbisApi().ov_seekable(vf))
        return Error{QStringLiteral("The file cannot be positioned.")};
    // Behind another stream's pages (video), an audio stream that fits in one page is taken for
    // having ended before it began: vorbisfile opens it at its end and plays nothing of it.
    if (vorbisApi().ov_pcm_tell(vf) != 0)
        return Error{QStringLiteral("The start of the Vorbis stream cannot be found.")};
    AudioStreamInfo& info = decoder->info_;
    info.sampleRate = int(vi->rate);
    info.channels = vi->channels;
    info.bitDepth = 0;
    const ogg_int64_t total = vorbisApi().ov_pcm_total(vf, -1);
    info.totalFrames = total >= 0 ? std::int64_t(total) : -1;
    info.duration = total > 0 && vi->rate > 0 ? double(total) / double(vi->rate) : 0;
    const long bitrate = vorbisApi().ov_bitrate(vf, -1);
    info.bitrate = bitrate > 0 ? bitrate / 1000 : vi->bitrate_nominal / 1000;
    info.formatName = QStringLiteral("Vorbis");
    return std::unique_ptr<AudioDecoder>(std::move(decoder));
}

Result<std::int64_t> VorbisDecoder::read(float* out, std::int64_t frames) {
    std::int64_t done = 0;
    const int channels = info_.channels;
    int holes = 0;
    while (done < frames) {
        float** pcm = nullptr;
        int link = 0;
        const long got = vorbisApi().ov_read_float(&file_->vf, &pcm,
                                                   int(std::min<std::int64_t>(frames - done, 4096)), &link);
        if (got == 0)
            break;
        if (got == OV_HOLE && ++holes < 8)
            continue; // a lost page: skip it and go on
        if (got < 0) {
            if (done > 0)
                break;
            return Error{vorbisError(int(got))};
        }
        for (long i = 0; i < got; ++i) {
            for (int c = 0; c < channels; ++c)
                out[(done + i) * channels + c] = pcm[c][i];
        }
        done += got;
    }
    position_ += done;
    return done;
}

Status VorbisDecoder::seek(std::int64_t frame) {
    if (frame < 0 || (info_.totalFrames >= 0 && frame > info_.totalFrames))
        return Status::failure(QStringLiteral("Position outside the track."));
    if (const int code = vorbisApi().ov_pcm_seek(&file_->vf, frame); code != 0)
        return Status::failure(vorbisError(code));
    position_ = frame;
    return {};
}
