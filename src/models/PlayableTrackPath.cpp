#include "models/PlayableTrackPath.h"

#include <algorithm>

namespace {

// Where "#trackNN" begins, or -1: the marker and two or more ASCII digits end the path, so a file
// named "Mix #tracklist.flac" is a whole file.
qsizetype subTrackSuffix(const QString& path) {
    const qsizetype hash = path.lastIndexOf(QLatin1Char('#'));
    if (hash < 0 || !QStringView(path).mid(hash).startsWith(QLatin1String("#track"))) {
        return -1;
    }
    const QStringView digits = QStringView(path).mid(hash + 6);
    const bool numbered = digits.size() >= 2 && std::all_of(digits.begin(), digits.end(),
                                                            [](QChar c) { return c >= u'0' && c <= u'9'; });
    return numbered ? hash : -1;
}

} // namespace

QString PlayableTrackPath::of(const Track& track) {
    const qsizetype suffix = subTrackSuffix(track.filePath);
    return suffix >= 0 ? track.filePath.left(suffix) : track.filePath;
}

bool PlayableTrackPath::isCueSubTrack(const Track& track) {
    return subTrackSuffix(track.filePath) >= 0;
}

double PlayableTrackPath::startOffset(const Track& track) {
    return track.startTime && *track.startTime > 0 ? *track.startTime : 0.0;
}

double PlayableTrackPath::trackPosition(const Track& track, double filePosition) {
    const double position = std::max(0.0, filePosition - startOffset(track));
    return track.duration > 0 ? std::min(position, track.duration) : position;
}
