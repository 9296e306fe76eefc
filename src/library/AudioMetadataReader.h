#pragma once

#include "models/AudioMetadata.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

// The library scanner's reader of one audio file: tags, audio properties, size and modification time.
// Stateless: every member may be called on any thread at once. Nothing here throws, posts or writes.
class AudioMetadataReader {
public:
    // Nothing when the file cannot be read, opened as audio, or reports no positive duration.
    static std::optional<AudioMetadata> readMetadata(const QString& path);
    // The same, with the size and modification time (seconds since 1970 in millisecond steps) that the
    // folder's listing just gave: the file is not looked up once more for them.
    static std::optional<AudioMetadata> readMetadata(const QString& path, std::int64_t size, double modified);

    // The year of a release-date text: "2004-03-17", "2004-03" and "2004" as dates, otherwise the
    // first four characters as a number ("2001-05-12T08:00:00Z" gives 2001, "c. 1970" nothing).
    static std::optional<std::int64_t> parseYear(const QString& text);

    // The lower-case extensions counted as audio files.
    static const QSet<QString>& supportedExtensions();
    // True when the path's extension, lower-cased, is one of supportedExtensions().
    static bool isSupportedFile(const QString& path);
};
