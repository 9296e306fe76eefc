#pragma once

#include "models/AudioMetadata.h"

#include <QByteArray>

#include <optional>

// A new track's values as its insert binds them, made ready on the thread that read the file: the
// texts as their stored bytes and the sort title, so the database queue only resolves the links and
// binds. Absent tags stay absent (NULL), empty ones empty.
struct TrackInsertRow {
    AudioMetadata metadata; // the names the links are resolved by, and the numbers
    QByteArray title;       // the tag's, or "Unknown"
    QByteArray titleSort;
    std::optional<QByteArray> artistName; // the album artist when the file has one, else the artist
    std::optional<QByteArray> album;
    std::optional<QByteArray> albumArtist;
    std::optional<QByteArray> genre;
    std::optional<QByteArray> composer;
    std::optional<QByteArray> lyrics;
    std::optional<QByteArray> formatName;
    QByteArray filePath;
    double dateModified = 0;

    static TrackInsertRow from(AudioMetadata metadata);
    // The name the track's artist link is made by: the album artist when there is one.
    static const std::optional<QString>& linkedArtistOf(const AudioMetadata& metadata) {
        return metadata.albumArtist ? metadata.albumArtist : metadata.artist;
    }
    static QString titleOf(const AudioMetadata& metadata) {
        return metadata.title.value_or(QStringLiteral("Unknown"));
    }
};
