/*
 * Judges a track by its format name first and by its bit depth only where the name leaves the
 * question open; the high-resolution test builds on that answer.
 */
#include "models/TrackQuality.h"

#include <QStringList>

namespace TrackQuality {
namespace {

constexpr std::int64_t kCdBitDepth = 16;
constexpr std::int64_t kCdSampleRate = 44100;

const QStringList& alwaysLossless() {
    static const QStringList names = {"FLAC", "ALAC", "WAV", "WAVE", "AIF", "AIFF", "AIFC",
                                      "APE",  "TTA",  "DSF", "DFF",  "DSD", "W64"};
    return names;
}

// Formats whose bit depth, if a row has one at all, is the decoder's and not the source's.
const QStringList& alwaysLossy() {
    static const QStringList names = {"MP3", "MP2", "MPC", "OPUS", "SPX", "AAC", "VORBIS"};
    return names;
}

} // namespace

bool isLossless(const Track& track) {
    const QString name = track.formatName.value_or(QString()).toUpper();
    if (alwaysLossless().contains(name)) {
        return true;
    }
    // A name in neither list needs a bit depth above 0: "M4A" with 16 bits counts as lossless,
    // "M4A" without a depth does not.
    return track.bitDepth && *track.bitDepth > 0 && !alwaysLossy().contains(name);
}

bool isHiRes(const Track& track) {
    if (!isLossless(track)) {
        return false;
    }
    // Either value is enough and both limits are exclusive: 16 bits at 48000 Hz passes, 16 bits at
    // 44100 Hz does not.
    return (track.bitDepth && *track.bitDepth > kCdBitDepth) ||
           (track.sampleRate && *track.sampleRate > kCdSampleRate);
}

} // namespace TrackQuality
