#pragma once

#include <QDateTime>
#include <QtGlobal>
#include <QString>

#include <cstdint>
#include <optional>

// One library track (or, with a negative id, a file opened from outside the library). A plain value
// without equality of its own: tracks are told apart by id. For library tracks the artist fields hold
// the file's album artist when it has one, else its track artist; albumArtistName is the file's album artist.
struct Track {
    std::int64_t id = 0;
    QString title;
    QString titleSort;
    std::optional<std::int64_t> artistId;
    std::optional<QString> artistName;
    std::optional<std::int64_t> albumId;
    std::optional<QString> albumTitle;
    std::optional<QString> albumArtistName;
    std::optional<std::int64_t> trackNumber;
    std::optional<std::int64_t> discNumber;
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> genreId;
    std::optional<QString> genreName;
    std::optional<std::int64_t> composerId;
    std::optional<QString> composerName;
    double duration = 0; // seconds; of the sub-track for a CUE sub-track
    std::optional<std::int64_t> bitrate;
    std::optional<std::int64_t> sampleRate;
    std::optional<std::int64_t> channelCount;
    std::optional<QString> formatName;
    std::optional<std::int64_t> bitDepth;
    QString filePath;
    std::int64_t fileSize = 0;
    QDateTime dateAdded;
    QDateTime dateModified;
    std::optional<QDateTime> lastPlayed;
    std::int64_t playCount = 0;
    std::optional<std::int64_t> rating;
    bool isFavorite = false;
    bool hasArtwork = false;
    std::optional<QString> lyrics;
    std::optional<double> replayGainTrackGain; // dB
    std::optional<double> replayGainAlbumGain; // dB
    std::optional<double> startTime;           // seconds into the audio file, CUE sub-tracks only
    std::optional<double> endTime;
};

// Every member moves by a plain copy of its bytes (Qt's implicitly shared values, optionals of them and
// numbers), so lists of tens of thousands of tracks grow and shift without a move per element.
Q_DECLARE_TYPEINFO(Track, Q_RELOCATABLE_TYPE);
