// libFuzzer target: the input bytes become a file that one decoder (chosen at build time by
// VELMORA_FUZZ_DECODER) opens, reads to the end and seeks in. Crashes, hangs, leaks and runaway
// allocations are findings; errors are the expected outcome for most inputs.
#include "audio/decoders/AudioDecoder.h"
#include "audio/decoders/DumbDecoder.h"
#include "audio/decoders/FfmpegDecoder.h"
#include "audio/decoders/FlacDecoder.h"
#include "audio/decoders/Mpg123Decoder.h"
#include "audio/decoders/MusepackDecoder.h"
#include "audio/decoders/OpusDecoder.h"
#include "audio/decoders/SndfileDecoder.h"
#include "audio/decoders/SpeexDecoder.h"
#include "audio/decoders/VorbisDecoder.h"
#include "audio/decoders/WavPackDecoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Frames read per input at most: enough to pass a few codec frames, bounded so one input stays fast.
constexpr std::int64_t kMaxFrames = 1 << 18;

QString inputPath() {
    static const QString path = [] {
        const QString dir =
            QDir::tempPath() + QStringLiteral("/velmora-fuzz-%1").arg(QCoreApplication::applicationPid());
        QDir().mkpath(dir);
        return dir + QStringLiteral("/input.") + QStringLiteral(VELMORA_FUZZ_EXTENSION);
    }();
    return path;
}

void exercise(AudioDecoder& decoder) {
    const AudioStreamInfo& info = decoder.info();
    std::vector<float> buffer(std::size_t(1024 * info.channels));
    std::int64_t total = 0;
    while (total < kMaxFrames) {
        auto got = decoder.read(buffer.data(), 1024);
        if (!got || got.value() == 0)
            break;
        total += got.value();
    }
    for (const std::int64_t target : {total / 2, std::int64_t(0), total}) {
        if (!decoder.seek(target))
            continue;
        auto got = decoder.read(buffer.data(), 1024);
        (void)got;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QFile file(inputPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    auto decoder = VELMORA_FUZZ_DECODER(inputPath());
    if (decoder)
        exercise(*decoder.value());
    return 0;
}
