#include "models/PlayableTrackPath.h"

#include <algorithm>

QString PlayableTrackPath::of(const Track& track) {
    const qsizetype hash = track.filePath.lastIndexOf(QLatin1Char('#'));
    if (hash >= 0 && QStringView(track.filePath).mid(hash).startsWith(QLatin1String("#track"))) {
        return track.filePath.left(hash);
    }
    return track.filePath;
}

double PlayableTrackPath::startOffset(const Track& track) {
    return track.startTime && *track.startTime > 0 ? *track.startTime : 0.0;
}

double PlayableTrackPath::trackPosition(const Track& track, double filePosition) {
    const double position = std::max(0.0, filePosition - startOffset(track));
    return track.duration > 0 ? std::min(position, track.duration) : position;
}
