// Any bytes as a CUE sheet, through the same decoding as a file (UTF-8, else Latin-1).
#include "library/CUEParser.h"

#include <QByteArray>
#include <QStringDecoder>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        text = QString::fromLatin1(bytes);
    }
    const std::optional<CUESheet> sheet = CUEParser::parse(text);
    if (sheet) {
        // What the parser promises: at least one track, and start times that are real, not negative numbers.
        if (sheet->tracks.empty()) {
            std::abort();
        }
        for (const CUETrack& track : sheet->tracks) {
            if (!std::isfinite(track.startTime) || track.startTime < 0) {
                std::abort();
            }
        }
        (void)sheet->hasMultipleFiles();
    }
    return 0;
}
