/*
 * Holds album data as a plain value that can be a key in Qt's hash containers and in the standard
 * unordered ones.
 */
#pragma once

#include "models/ModelHashing.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// One albums row: one album per exact title and album artist. Compares and hashes over every field.
struct Album {
    std::int64_t id = 0;
    QString title;
    QString titleSort;
    std::optional<std::int64_t> artistId;
    std::optional<QString> artistName;
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> genreId;
    std::optional<QString> genreName;
    std::int64_t trackCount = 0;
    double totalDuration = 0; // seconds
    QDateTime dateAdded;
    std::optional<QString> artworkPath;

    bool operator==(const Album&) const = default;
};

// Keep this list in step with the fields: the defaulted comparison picks up a new one by itself,
// this does not. Equal albums must hash equally, so add nothing that operator== ignores.
inline size_t qHash(const Album& a, size_t seed = 0) {
    return ModelHashing::combine(seed, a.id, a.title, a.titleSort, a.artistId, a.artistName, a.year, a.genreId,
                                 a.genreName, a.trackCount, a.totalDuration, a.dateAdded, a.artworkPath);
}

template <> struct std::hash<Album> {
    size_t operator()(const Album& a) const { return qHash(a); }
};
