#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The tags of an audio file, whatever the tag type they came from. A missing tag is nothing; a tag
// present with an empty text stays an empty text.
struct AudioTags {
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<QString> albumArtist;
    std::optional<QString> genre;
    std::optional<QString> composer;
    std::optional<QString> releaseDate; // as written: "2004-03-17", "1987", "2001-05-12T08:00:00Z" ...
    std::optional<QString> grouping;
    std::optional<QString> comment;
    std::optional<QString> lyrics; // unsynchronised
    std::optional<std::int64_t> trackNumber;
    std::optional<std::int64_t> discNumber;
    std::optional<std::int64_t> rating; // 0 to 5 stars
    std::optional<std::int64_t> bpm;
    std::optional<double> replayGainTrackGain; // dB, ReplayGain reference (89 dB / -18 LUFS)
    std::optional<double> replayGainAlbumGain;
};
