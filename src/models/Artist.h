#pragma once

#include "models/ModelHashing.h"

#include <QString>

#include <cstdint>
#include <optional>

// One artists row. Compares and hashes over every field, so a changed count makes another value.
struct Artist {
    std::int64_t id = 0;
    QString name;
    QString nameSort;
    std::int64_t albumCount = 0;
    std::int64_t trackCount = 0;
    std::optional<QString> profileImagePath;

    bool operator==(const Artist&) const = default;
};

inline size_t qHash(const Artist& a, size_t seed = 0) {
    return ModelHashing::combine(seed, a.id, a.name, a.nameSort, a.albumCount, a.trackCount, a.profileImagePath);
}

template <> struct std::hash<Artist> {
    size_t operator()(const Artist& a) const { return qHash(a); }
};
