/*
 * Compares track file names with the first one's; no tracks, false.
 */
#include "library/CUESheet.h"

bool CUESheet::hasMultipleFiles() const {
    for (const CUETrack& track : tracks) {
        if (track.audioFileName != tracks.front().audioFileName) {
            return true;
        }
    }
    return false;
}
