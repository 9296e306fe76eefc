#pragma once

#include <QString>

#include <optional>

// The names many tracks have in common (artists, albums, genres, composers, formats), held once: each
// track read with one of them shares the same text, so a page of 100,000 tracks keeps each name once
// rather than once per row. Any thread.
class SharedNames {
public:
    static std::optional<QString> shared(std::optional<QString> name);
};
