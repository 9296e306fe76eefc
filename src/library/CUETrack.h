#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// One track of a CUE sheet: where it starts in its audio file and its own tags (the sheet's where
// the track gives none).
struct CUETrack {
    std::int64_t trackNumber = 0;
    QString title; // "Track N" when the sheet gives none
    std::optional<QString> performer;
    double startTime = 0;  // seconds from the start of the audio file (INDEX 01)
    QString audioFileName; // the FILE in force at the track's INDEX 01 line
    std::optional<QString> date;
    std::optional<QString> genre;
};
