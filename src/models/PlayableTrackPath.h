#pragma once

#include "models/Track.h"
#include "shared/FilePathCodec.h"

#include <QString>
#include <QUrl>

// Where the audio of a track lives. A CUE sub-track is stored as "<audio file>#trackNN"; the engine
// opens the audio file itself and plays the sub-track's stretch of it.
class PlayableTrackPath {
public:
    static QString of(const Track& track);
    // A stretch of a larger audio file that a CUE sheet describes: the file is not the track's alone.
    static bool isCueSubTrack(const Track& track);
    static QUrl urlOf(const Track& track) { return FilePathCodec::fileUrl(of(track)); }
    // Seconds into the audio file at which the track begins (0 for a whole file).
    static double startOffset(const Track& track);
    // The position within the track for a position in its audio file, clamped to the track.
    static double trackPosition(const Track& track, double filePosition);
};
