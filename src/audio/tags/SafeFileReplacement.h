#pragma once

#include "audio/tags/TagChanges.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Changes a file by editing a copy of it and putting the copy in its place only when the whole edit
// worked, so a full disk, a crash or a failed write never leaves a half-written file behind.
//
// The copy lives in the target's own folder (a rename is atomic only within one file system), keeps
// the target's permission bits and owner, and is flushed to disk before the rename. A symbolic link
// is followed: its target is replaced and the link stays. A file the user may not write is refused.
// A copy is hidden (".name.velmora-XXXXXX"), so a crash between copy and rename leaves nothing a
// library scan takes for a track.
class SafeFileReplacement {
public:
    using Edit = std::function<std::optional<TagWriteError>(const QString& copyPath)>;
    // Puts the original's bytes into the empty copy (both open descriptors); false when it failed.
    // Unset: a plain copy.
    using Copy = std::function<bool(int from, int to)>;
    struct Job {
        QString path;
        Edit edit;
        Copy copy;
    };

    // Runs `edit` on a fresh copy of `path`; nothing for success.
    static std::optional<TagWriteError> replace(const QString& path, const Edit& edit, const Copy& copy = {});

    // Each job as replace() does it, one result per job in order. The copies are all made first (on
    // several threads; `edit` and `copy` must allow that), each one's flushing to disk started as soon
    // as it is edited and all awaited together, then renamed, then each folder is flushed once: a
    // crash at any moment leaves every file either as it was or wholly edited. A job that fails leaves
    // its file as it was and the others go on; one whose copy failed beside others (a disk they
    // filled) is tried once more alone after they are in place. A file reached twice (through a link)
    // takes the second edit on top of the first.
    // Before it writes, each folder it writes into loses the copies an earlier, interrupted write left.
    static QList<std::optional<TagWriteError>> replaceAll(const QList<Job>& jobs);

    // Whether a file name is that of such a copy.
    static bool isLeftoverName(const QString& name);
    // Removes the copies interrupted writes left in the folder, but not those this process is writing.
    static void removeLeftovers(const QString& folder);
};
