#pragma once

#include "library/CUETrack.h"

#include <QString>

#include <optional>
#include <vector>

// A parsed CUE sheet: the album-level values given before the first track, and the tracks in the
// order of their INDEX 01 lines.
struct CUESheet {
    QString audioFileName; // the first FILE line that has a value
    std::optional<QString> performer;
    std::optional<QString> title;
    std::optional<QString> date;
    std::optional<QString> genre;
    std::vector<CUETrack> tracks;

    // True when the tracks name more than one audio file (exact, case-sensitive names).
    bool hasMultipleFiles() const;
};
