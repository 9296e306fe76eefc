#pragma once

#include "audio/tags/TagChanges.h"
#include "models/Track.h"

#include <QString>

#include <optional>

// Tells whether the file at a track's path is still the one the track editor was opened on: its time
// and size are those the library stored, or those an earlier save of this program left. A sync or
// download tool that renames another song over the path gives it another time.
class EditedFileGuard {
public:
    // An error when the file was changed by someone else; nothing when it is the same or unknown.
    static std::optional<TagWriteError> check(const Track& track);
    // Remembers the time and size a save of ours just left the file with.
    static void wrote(const QString& path);
    static QString changedMessage() {
        return QStringLiteral("The file was changed by another program after the editor was opened");
    }
};
