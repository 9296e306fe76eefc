#pragma once

#include "models/Track.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// Track numbers read from the start of file names ("01 - Intro.flac", "(03) Song.mp3"), for the tag
// editor's "Auto-number".
class TrackNumberDetector {
public:
    struct Detection {
        QHash<std::int64_t, int> numbers; // track id -> number (1 or more), for the tracks that had one
        QString status;                   // the text for the editor's status line
        // "Auto" when every track got a number, "Auto (partial)" when some did, nothing when none did.
        std::optional<QString> marker;
        // Every track got a number: the status is a note for the user, not a warning.
        bool complete = false;
    };

    // The number at the start of a file name (without its extension); 0 when there is none.
    static int trackNumberFromFileName(const QString& name);
    // The last path component without the text from its last dot on.
    static QString fileNameOf(const QString& filePath);
    static Detection detect(const QList<Track>& tracks);

    static QString autoMarker() { return QStringLiteral("Auto"); }
    static QString partialMarker() { return QStringLiteral("Auto (partial)"); }
};
