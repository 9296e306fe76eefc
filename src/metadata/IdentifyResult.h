#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// One candidate of an acoustic identification, as the track editor shows and applies it.
struct IdentifyResult {
    QUuid id = QUuid::createUuid();
    QString title;
    QString artist;      // the recording's first credited artist, "Unknown Artist" when none
    QString album;       // the release group's title, or empty
    QString albumArtist; // the release group's first credited artist, or empty
    std::optional<int> trackNumber;
    std::optional<int> discNumber;
    QString year;          // the earliest release year of the group, or empty
    QString genre;         // always empty: the lookup names none
    double confidence = 0; // 0 to 1
};
