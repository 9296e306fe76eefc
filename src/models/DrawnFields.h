#pragma once

#include "models/CompactTrack.h"
#include "models/Track.h"

#include <QString>

#include <cstdint>
#include <optional>

// The drawn fields a track may lack, read alike from a Track and a CompactTrack, so that code written
// once for either row type takes both. A text the track lacks reads as null, an empty one does not;
// the text itself is not copied.
namespace DrawnFields {

inline const QString* textOf(const std::optional<QString>& text) {
    return text ? &*text : nullptr;
}

inline const QString* artistName(const Track& t) {
    return textOf(t.artistName);
}
inline const QString* artistName(const CompactTrack& t) {
    return t.artistName();
}

inline const QString* albumArtistName(const Track& t) {
    return textOf(t.albumArtistName);
}
inline const QString* albumArtistName(const CompactTrack& t) {
    return t.albumArtistName();
}

inline const QString* albumTitle(const Track& t) {
    return textOf(t.albumTitle);
}
inline const QString* albumTitle(const CompactTrack& t) {
    return t.albumTitle();
}

inline std::optional<std::int64_t> trackNumber(const Track& t) {
    return t.trackNumber;
}
inline std::optional<std::int64_t> trackNumber(const CompactTrack& t) {
    return t.trackNumber();
}

inline std::optional<std::int64_t> year(const Track& t) {
    return t.year;
}
inline std::optional<std::int64_t> year(const CompactTrack& t) {
    return t.year();
}

inline std::optional<std::int64_t> rating(const Track& t) {
    return t.rating;
}
inline std::optional<std::int64_t> rating(const CompactTrack& t) {
    return t.rating();
}

// Both absent, or both present and equal.
inline bool sameText(const QString* a, const QString* b) {
    return a && b ? *a == *b : a == b;
}

} // namespace DrawnFields
