// Feeds arbitrary bytes, written to a file, to the scanner's metadata reader and to AudioFile's
// picture reading. The first byte picks the file's extension, so both the extension route and the
// content route of the container detection are exercised.
#include "library/AudioMetadataReader.h"
#include "audio/decoders/FfmpegLibrary.h"
#include "audio/tags/AudioFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

const char* const kExtensions[] = {"mp3", "m4a", "aac", "flac", "alac", "wav", "aiff", "aif", "ogg", "opus",
                                   "wma", "ape", "dsf", "dff",  "wv",   "mpc", "caf",  "tta", "spx", "oga"};

const QTemporaryDir& workDir() {
    static const QTemporaryDir dir(QDir::tempPath() + "/velmora-fuzz-XXXXXX");
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // FFmpeg's complaints about broken input would drown the fuzzer's own output.
    static const bool quiet = [] {
        if (const auto& ffmpeg = FfmpegLibrary::functions())
            ffmpeg->av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    if (size == 0) {
        return 0;
    }
    const char* extension = kExtensions[data[0] % (sizeof(kExtensions) / sizeof(kExtensions[0]))];
    const QString path = workDir().path() + "/input." + extension;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return 0;
        }
        file.write(reinterpret_cast<const char*>(data + 1), static_cast<qint64>(size - 1));
    }
    (void)AudioMetadataReader::readMetadata(path);
    if (const auto file = AudioFile::open(path)) {
        (void)file.value()->pictures();
    }
    return 0;
}
