// Any bytes as a playlist file. The first byte picks the format (bit 0: PLS) and whether Latin-1 is
// accepted (bit 1, a plain ".m3u"); the rest is the file.
#include "playlists/PlaylistFileReader.h"
#include "playlists/PlaylistText.h"

#include <QByteArray>
#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool hasLineBreak(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto format = (data[0] & 1) ? PlaylistFileReader::Format::pls : PlaylistFileReader::Format::m3u;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const std::optional<QString> text = PlaylistFileReader::decode(bytes, (data[0] & 2) != 0);
    if (!text) {
        return 0;
    }
    const QString folder = QStringLiteral("/music/lists");
    const PlaylistFileReader::Entries entries = PlaylistFileReader::entries(*text, format);
    for (const int index : entries.order) {
        if (index < 0 || index >= entries.distinct.size()) {
            std::abort();
        }
        const QString& entry = entries.distinct[index];
        // What the reader promises: one line per entry, trimmed; M3U entries are never empty or comments.
        if (hasLineBreak(entry) || PlaylistText::trimmed(entry) != entry) {
            std::abort();
        }
        if (format == PlaylistFileReader::Format::m3u &&
            (entry.isEmpty() || entry.startsWith(QLatin1Char('#')))) {
            std::abort();
        }
        if (!PlaylistFileReader::resolve(entry, folder).startsWith(QLatin1Char('/'))) {
            std::abort();
        }
        if (const auto lenient = PlaylistFileReader::lenientPath(entry, folder)) {
            if (!lenient->startsWith(QLatin1Char('/')) || QDir::cleanPath(*lenient) != *lenient) {
                std::abort();
            }
        }
    }
    return 0;
}
