#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <functional>

// The nine tags the track editor edits, in the order it shows and saves them.
enum class TagField { title, artist, albumArtist, album, trackNumber, discNumber, year, genre, composer };

inline constexpr std::array<TagField, 9> kTagFields = {
    TagField::title,      TagField::artist, TagField::albumArtist, TagField::album,   TagField::trackNumber,
    TagField::discNumber, TagField::year,   TagField::genre,       TagField::composer};

// The field's label, also its placeholder while it has no other.
inline QString tagFieldLabel(TagField field) {
    switch (field) {
    case TagField::title:
        return QStringLiteral("Title");
    case TagField::artist:
        return QStringLiteral("Artist");
    case TagField::albumArtist:
        return QStringLiteral("Album Artist");
    case TagField::album:
        return QStringLiteral("Album");
    case TagField::trackNumber:
        return QStringLiteral("Track #");
    case TagField::discNumber:
        return QStringLiteral("Disc #");
    case TagField::year:
        return QStringLiteral("Year");
    case TagField::genre:
        return QStringLiteral("Genre");
    case TagField::composer:
        return QStringLiteral("Composer");
    }
    return {};
}

inline size_t qHash(TagField field, size_t seed = 0) {
    return std::hash<int>()(static_cast<int>(field)) ^ seed;
}
