#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// The tags, audio properties, size and modification time of one audio file, or of one CUE sub-track.
// Absence and emptiness are different: an empty tag stays an empty string.
struct AudioMetadata {
    QString filePath; // for a CUE sub-track: the audio file's path + "#track" + at least two digits
    std::int64_t fileSize = 0;
    double duration = 0; // seconds
    QDateTime dateModified;
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> albumArtist;
    std::optional<QString> album;
    std::optional<QString> genre;
    std::optional<QString> composer;
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> trackNumber;
    std::optional<std::int64_t> discNumber;
    std::optional<QString> grouping;
    std::optional<QString> comment;
    std::optional<QString> lyrics;
    std::optional<std::int64_t> rating;
    std::optional<std::int64_t> bpm;
    std::optional<std::int64_t> bitrate; // kbit/s
    std::optional<std::int64_t> sampleRate;
    std::optional<std::int64_t> channelCount;
    std::optional<QString> formatName; // upper-cased extension, "FLAC"
    std::optional<std::int64_t> bitDepth;
    std::optional<double> replayGainTrackGain; // dB
    std::optional<double> replayGainAlbumGain; // dB
    std::optional<double> startTime; // CUE sub-tracks only, seconds into the audio file
    std::optional<double> endTime;
};
