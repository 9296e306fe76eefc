#include "audio/decoders/AudioDecoder.h"

#include "audio/decoders/DumbDecoder.h"
#include "audio/decoders/FfmpegDecoder.h"
#include "audio/decoders/FlacDecoder.h"
#include "audio/decoders/FormatSniffer.h"
#include "audio/decoders/Mpg123Decoder.h"
#include "audio/decoders/MusepackDecoder.h"
#include "audio/decoders/OpusDecoder.h"
#include "audio/decoders/SndfileDecoder.h"
#include "audio/decoders/SpeexDecoder.h"
#include "audio/decoders/VorbisDecoder.h"
#include "audio/decoders/WavPackDecoder.h"
#include "shared/FilePathCodec.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace {

using Opener = Result<std::unique_ptr<AudioDecoder>> (*)(const QString&);

// Limits no real file reaches; past them a header is damaged, and trusting it would size buffers by it.
constexpr int kMaxChannels = 32;
constexpr int kMaxSampleRate = 6'144'000;

Opener openerFor(DecoderKind kind) {
    switch (kind) {
    case DecoderKind::Flac:
        return &FlacDecoder::open;
    case DecoderKind::Vorbis:
        return &VorbisDecoder::open;
    case DecoderKind::Opus:
        return &OpusDecoder::open;
    case DecoderKind::Mpg123:
        return &Mpg123Decoder::open;
    case DecoderKind::WavPack:
        return &WavPackDecoder::open;
    case DecoderKind::Musepack:
        return &MusepackDecoder::open;
    case DecoderKind::Speex:
        return &SpeexDecoder::open;
    case DecoderKind::Dumb:
        return &DumbDecoder::open;
    case DecoderKind::Sndfile:
        return &SndfileDecoder::open;
    case DecoderKind::Ffmpeg:
        return &FfmpegDecoder::open;
    case DecoderKind::Unknown:
        break;
    }
    return nullptr;
}

// Content wins over the extension; an extension we do not know leaves it to content or FFmpeg.
DecoderKind chooseKind(const QString& path) {
    const DecoderKind byContent = FormatSniffer::fromFile(path);
    if (byContent != DecoderKind::Unknown)
        return byContent;
    const DecoderKind byExtension = FormatSniffer::fromExtension(path);
    return byExtension == DecoderKind::Unknown ? DecoderKind::Ffmpeg : byExtension;
}

Status checkInfo(const AudioStreamInfo& info) {
    if (info.channels < 1 || info.channels > kMaxChannels)
        return Status::failure(QStringLiteral("The file declares %1 channels.").arg(info.channels));
    if (info.sampleRate < 1 || info.sampleRate > kMaxSampleRate)
        return Status::failure(
            QStringLiteral("The file declares a sample rate of %1 Hz.").arg(info.sampleRate));
    return {};
}

Result<std::unique_ptr<AudioDecoder>> tryOpen(Opener opener, const QString& path) {
    if (!opener)
        return Error{QStringLiteral("The format is not supported.")};
    auto decoder = opener(path);
    if (!decoder)
        return decoder;
    if (Status status = checkInfo(decoder.value()->info()); !status)
        return status.error();
    return decoder;
}

Error openError(const QString& path, const QString& reason) {
    return Error{QStringLiteral("“%1” could not be opened: %2").arg(QFileInfo(path).fileName(), reason)};
}

} // namespace

Result<std::unique_ptr<AudioDecoder>> AudioDecoder::open(const QString& path) {
    // By the file system's bytes: a name that is not UTF-8 must be found too.
    const QByteArray name = FilePathCodec::encode(path);
    struct stat file {};
    if (::stat(name.constData(), &file) != 0)
        return openError(path, QStringLiteral("the file does not exist."));
    if (!S_ISREG(file.st_mode))
        return openError(path, QStringLiteral("it is not a file."));
    if (::access(name.constData(), R_OK) != 0)
        return openError(path, QStringLiteral("the file cannot be read."));
    if (file.st_size == 0)
        return openError(path, QStringLiteral("the file is empty."));

    const DecoderKind kind = chooseKind(path);
    auto decoder = tryOpen(openerFor(kind), path);
    if (decoder || kind == DecoderKind::Ffmpeg)
        return decoder ? std::move(decoder) : openError(path, decoder.errorMessage());
    // FFmpeg reads many things the dedicated libraries refuse (MP3 in WAV, odd containers).
    auto fallback = tryOpen(openerFor(DecoderKind::Ffmpeg), path);
    if (fallback)
        return fallback;
    return openError(path, decoder.errorMessage());
}

Result<std::int64_t> AudioDecoder::readPlanar(float* const* channels, std::int64_t frames) {
    const int count = info().channels;
    // Deinterleave through a small stack buffer: this runs per block on the decode thread.
    std::array<float, 4096> chunk;
    const std::int64_t chunkFrames = std::int64_t(chunk.size()) / count;
    std::int64_t done = 0;
    while (done < frames) {
        auto got = read(chunk.data(), std::min(chunkFrames, frames - done));
        // Hand out what was decoded before a failure; the next call reports it.
        if (!got)
            return done > 0 ? Result<std::int64_t>(done) : got;
        if (got.value() == 0)
            break;
        for (std::int64_t i = 0; i < got.value(); ++i) {
            for (int c = 0; c < count; ++c)
                channels[c][done + i] = chunk[std::size_t(i * count + c)];
        }
        done += got.value();
    }
    return done;
}
