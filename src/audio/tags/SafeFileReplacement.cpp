#include "audio/tags/SafeFileReplacement.h"

#include "audio/tags/FileRangeCopy.h"
#include "shared/DispatchQueue.h"
#include "shared/FilePathCodec.h"
#include "shared/ParallelFor.h"

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Failure = std::optional<TagWriteError>;

TagWriteError failure(TagWriteError::Kind kind, const QString& text) {
    return TagWriteError{kind, text};
}

QString systemError(const char* what) {
    return QStringLiteral("%1 (%2)").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// The file a path finally names: links are followed, so the link itself is never replaced.
std::optional<QByteArray> resolved(const QByteArray& path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.constData(), buffer)) {
        return std::nullopt;
    }
    return QByteArray(buffer);
}

// A rename in a writable folder would replace a file its owner protected from writing, even for
// root, whom access() always lets through: a file without any write bit counts as read-only.
bool writable(const QByteArray& path, const struct stat& info) {
    return ::access(path.constData(), W_OK) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// The copies this process is writing now, by device and inode (a folder may be reached by several
// paths): a clean-up of leftovers must not take them.
struct LiveCopies {
    std::mutex mutex;
    std::set<std::pair<dev_t, ino_t>> files;
    std::map<QByteArray, std::pair<dev_t, ino_t>> byPath;
};

LiveCopies& liveCopies() {
    static LiveCopies copies;
    return copies;
}

// Creates the copy from the mkostemp pattern and records it at once, so no clean-up sees it unrecorded.
int createRemembered(QByteArray& pattern) {
    LiveCopies& live = liveCopies();
    const std::lock_guard lock(live.mutex);
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0) {
        live.files.insert({info.st_dev, info.st_ino});
        live.byPath[pattern] = {info.st_dev, info.st_ino};
    }
    return fd;
}

// After the copy was renamed or removed.
void forget(const QByteArray& copy) {
    LiveCopies& live = liveCopies();
    const std::lock_guard lock(live.mutex);
    if (const auto found = live.byPath.find(copy); found != live.byPath.end()) {
        live.files.erase(found->second);
        live.byPath.erase(found);
    }
}

void removeCopy(const QByteArray& copy) {
    ::unlink(copy.constData());
    forget(copy);
}

// A hidden copy beside the target, with the target's bytes, mode and (where allowed) owner.
Failure makeCopy(const QByteArray& target, const struct stat& info, const SafeFileReplacement::Copy& copy,
                 QByteArray& copyPath) {
    const int slash = target.lastIndexOf('/');
    QByteArray pattern = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".velmora-XXXXXX";
    const int to = createRemembered(pattern);
    if (to < 0) {
        return failure(TagWriteError::Kind::writeFailed, systemError("Cannot create a copy of the file"));
    }
    copyPath = pattern;
    const int from = ::open(target.constData(), O_RDONLY | O_CLOEXEC);
    bool ok = from >= 0 && (copy ? copy(from, to) : FileRangeCopy::appendAll(from, to));
    const int savedErrno = errno;
    if (from >= 0) {
        ::close(from);
    }
    ok = ok && ::fchmod(to, info.st_mode & 07777) == 0;
    (void)!::fchown(to, info.st_uid, info.st_gid); // only root may give a file away; the mode is what counts
    ok = ::close(to) == 0 && ok;
    if (!ok) {
        errno = savedErrno ? savedErrno : errno;
        return failure(TagWriteError::Kind::writeFailed, systemError("Cannot copy the file"));
    }
    return std::nullopt;
}

// Writeback of the edited copy begins at once, so the disk works while the next copy is made.
void startFlush(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        ::close(fd);
    }
}

// The edited copy's bytes on disk before the rename, so a crash leaves the old file or the new one.
bool flush(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && ::fsync(fd) == 0) {
        return ::close(fd) == 0;
    }
    const int savedErrno = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    errno = savedErrno;
    return false;
}

QByteArray folderOf(const QByteArray& file) { return file.left(file.lastIndexOf('/') + 1); }

void flushFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

// One job whose copy is edited and waits to be put in place.
struct Pending {
    qsizetype job = 0;
    QByteArray target;
    QByteArray copy;
};

// Resolves, checks and copies the job's file and edits the copy; on failure no copy is left.
Failure prepare(const SafeFileReplacement::Job& job, QByteArray& target, QByteArray& copy) {
    const std::optional<QByteArray> resolvedTarget = resolved(FilePathCodec::encode(job.path));
    struct stat info {};
    if (!resolvedTarget || ::stat(resolvedTarget->constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return failure(TagWriteError::Kind::cannotRead, QStringLiteral("The file does not exist"));
    }
    target = *resolvedTarget;
    if (!writable(target, info)) {
        return failure(TagWriteError::Kind::notWritable, QStringLiteral("The file is read-only"));
    }
    Failure failed = makeCopy(target, info, job.copy, copy);
    if (!failed) {
        failed = job.edit(FilePathCodec::decode(copy));
    }
    if (failed && !copy.isEmpty()) {
        removeCopy(copy);
    }
    return failed;
}

// Flushes every waiting copy, then renames each over its target, then flushes each folder once.
// The replaced files are held open, so the renames do not free them: the caller lets them go.
std::vector<int> commit(std::vector<Pending>& pending, QList<Failure>& results) {
    std::vector<Pending> flushed;
    for (Pending& p : pending) {
        if (flush(p.copy)) {
            flushed.push_back(std::move(p));
        } else {
            results[p.job] = failure(TagWriteError::Kind::writeFailed, systemError("Cannot write the file to disk"));
            removeCopy(p.copy);
        }
    }
    pending.clear();
    std::vector<QByteArray> folders;
    std::vector<int> replaced;
    for (const Pending& p : flushed) {
        // Held open, the replaced file is not freed by the rename but when it is closed.
        const int old = ::open(p.target.constData(), O_RDONLY | O_CLOEXEC);
        if (::rename(p.copy.constData(), p.target.constData()) != 0) {
            results[p.job] = failure(TagWriteError::Kind::writeFailed, systemError("Cannot replace the file"));
            removeCopy(p.copy);
        } else {
            forget(p.copy);
            if (std::find(folders.begin(), folders.end(), folderOf(p.target)) == folders.end()) {
                folders.push_back(folderOf(p.target));
            }
        }
        if (old >= 0) {
            replaced.push_back(old);
        }
    }
    for (const QByteArray& folder : folders) {
        flushFolder(folder);
    }
    return replaced;
}

void closeAll(const std::vector<int>& fds) {
    for (const int fd : fds) {
        ::close(fd);
    }
}

// Freeing a large file's blocks and cached pages takes milliseconds per file and nothing needs to
// wait for it: the replaced files are let go on another thread.
void releaseLater(std::vector<int> fds) {
    if (!fds.empty()) {
        DispatchQueue::global().async([fds = std::move(fds)] { closeAll(fds); });
    }
}

// The jobs split into rounds in which no file comes twice: a file reached again (through a link)
// is edited only once the earlier edit is in place.
std::vector<std::vector<qsizetype>> rounds(const QList<SafeFileReplacement::Job>& jobs) {
    std::vector<std::vector<qsizetype>> result;
    std::vector<std::vector<QByteArray>> targets;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const QByteArray path = FilePathCodec::encode(jobs[i].path);
        const QByteArray target = resolved(path).value_or(path);
        std::size_t round = 0;
        while (round < targets.size() &&
               std::find(targets[round].begin(), targets[round].end(), target) != targets[round].end()) {
            ++round;
        }
        if (round == targets.size()) {
            targets.emplace_back();
            result.emplace_back();
        }
        targets[round].push_back(target);
        result[round].push_back(i);
    }
    return result;
}

} // namespace

std::optional<TagWriteError> SafeFileReplacement::replace(const QString& path, const Edit& edit, const Copy& copy) {
    return replaceAll({Job{path, edit, copy}}).first();
}

bool SafeFileReplacement::isLeftoverName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.velmora-[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

void SafeFileReplacement::removeLeftovers(const QString& folder) {
    const QByteArray encoded = FilePathCodec::encode(folder);
    DIR* dir = ::opendir(encoded.constData());
    if (!dir) {
        return;
    }
    while (const dirent* item = ::readdir(dir)) {
        const qsizetype length = static_cast<qsizetype>(std::strlen(item->d_name));
        if (item->d_type != DT_REG && item->d_type != DT_UNKNOWN) {
            continue;
        }
        if (!isLeftoverName(FilePathCodec::decode(item->d_name, length))) {
            continue;
        }
        struct stat info {};
        if (::fstatat(::dirfd(dir), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        // A live copy may have been replaced by an edit of its own through a copy: its path still counts.
        const QByteArray path = (encoded.endsWith('/') ? encoded : encoded + '/') + item->d_name;
        LiveCopies& live = liveCopies();
        const std::lock_guard lock(live.mutex);
        if (!live.files.contains({info.st_dev, info.st_ino}) && !live.byPath.contains(path)) {
            ::unlinkat(::dirfd(dir), item->d_name, 0);
        }
    }
    ::closedir(dir);
}

QList<std::optional<TagWriteError>> SafeFileReplacement::replaceAll(const QList<Job>& jobs) {
    QList<Failure> results(jobs.size());
    std::vector<QByteArray> folders;
    for (const Job& job : jobs) {
        const QByteArray path = FilePathCodec::encode(job.path);
        const QByteArray folder = folderOf(resolved(path).value_or(path));
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
            removeLeftovers(FilePathCodec::decode(folder));
        }
    }
    for (const std::vector<qsizetype>& round : rounds(jobs)) {
        // The copies are made side by side: the disk writes one while the others are copied and edited.
        std::vector<Pending> made(round.size());
        std::vector<Failure> failed(round.size());
        parallelFor(round.size(), [&](std::size_t k) {
            made[k].job = round[k];
            failed[k] = prepare(jobs[round[k]], made[k].target, made[k].copy);
            if (!failed[k]) {
                startFlush(made[k].copy);
            }
        });
        std::vector<Pending> pending;
        std::vector<qsizetype> again;
        for (std::size_t k = 0; k < round.size(); ++k) {
            if (!failed[k]) {
                pending.push_back(std::move(made[k]));
            } else if (failed[k]->kind == TagWriteError::Kind::writeFailed && round.size() > 1) {
                again.push_back(round[k]);
            }
            results[round[k]] = failed[k];
        }
        const std::vector<int> replaced = commit(pending, results);
        // A copy that failed beside the others (perhaps on a disk they filled) is tried once more,
        // alone, once they are in place and the files they replaced are freed.
        if (again.empty()) {
            releaseLater(replaced);
        } else {
            closeAll(replaced);
        }
        for (const qsizetype i : again) {
            std::vector<Pending> alone(1, Pending{i, {}, {}});
            results[i] = prepare(jobs[i], alone.front().target, alone.front().copy);
            if (!results[i]) {
                releaseLater(commit(alone, results));
            }
        }
    }
    return results;
}
