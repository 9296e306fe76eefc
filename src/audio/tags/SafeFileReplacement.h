#pragma once

#include "audio/tags/TagChanges.h"

#include <QString>

#include <functional>
#include <optional>

// Changes a file by editing a copy of it and putting the copy in its place only when the whole edit
// worked, so a full disk, a crash or a failed write never leaves a half-written file behind.
//
// The copy lives in the target's own folder (a rename is atomic only within one file system), keeps
// the target's permission bits and owner, and is flushed to disk before the rename. A symbolic link
// is followed: its target is replaced and the link stays. A file the user may not write is refused.
class SafeFileReplacement {
public:
    using Edit = std::function<std::optional<TagWriteError>(const QString& copyPath)>;
    // Runs `edit` on a fresh copy of `path`; nothing for success.
    static std::optional<TagWriteError> replace(const QString& path, const Edit& edit);
};
