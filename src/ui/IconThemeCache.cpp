/*
 * Looks an icon name up in the mapped cache. open() accepts a file only if it maps, has major
 * version 1 and is no older than the theme folder and the folders it lists; folders() then hashes
 * the name to a bucket and follows that bucket's chain. The offsets come from the file itself, so
 * the reads go through read16(), read32() and text(), which give nothing for an offset outside the
 * mapped size. The mapping belongs to file_ and lasts as long as the object.
 */
#include "ui/IconThemeCache.h"

#include <cstring>
#include <filesystem>

namespace {

// Stands in a bucket or in an icon's next field where no further icon follows.
constexpr quint32 kEndOfChain = 0xffffffff;
// The header: format version (major, minor), then the offsets of the hash and of the folder list.
constexpr quint32 kHashOffsetAt = 4;
constexpr quint32 kFolderListOffsetAt = 8;
// An image entry: folder index (16 bits), flags (16), image data offset (32).
constexpr quint32 kImageEntrySize = 8;
// The flags: which files of the name the folder holds.
constexpr quint32 kHasSvg = 1u << 1;
constexpr quint32 kHasPng = 1u << 2;

// The hash the cache's buckets are laid out by: over the name's bytes, the first one signed.
quint32 nameHash(const QByteArray& name) {
    if (name.isEmpty()) {
        return 0;
    }
    quint32 hash = quint32(qint32(static_cast<signed char>(name[0])));
    for (qsizetype i = 1; i < name.size(); ++i) {
        // hash * 31 plus the byte, wrapping at 32 bits: "ab" gives 97 * 31 + 98 = 3105. Every byte
        // counts as signed, so those from 128 up are negative; unsigned ones would lead non-ASCII
        // names to the wrong bucket.
        hash = (hash << 5) - hash + quint32(qint32(static_cast<signed char>(name[i])));
    }
    return hash;
}

// To the nanosecond, where Qt compares milliseconds: a cache this finds up to date Qt finds so too.
std::optional<std::filesystem::file_time_type> modified(const QString& path) {
    std::error_code error;
    // With the error_code overload a missing path comes out as nullopt instead of an exception.
    const auto time = std::filesystem::last_write_time(QFile::encodeName(path).toStdString(), error);
    return error ? std::nullopt : std::optional(time);
}

} // namespace

std::unique_ptr<IconThemeCache> IconThemeCache::open(const QString& themeFolder) {
    const QString path = themeFolder + QStringLiteral("/icon-theme.cache");
    const auto written = modified(path);
    const auto folderChanged = modified(themeFolder);
    if (!written || !folderChanged || *written < *folderChanged) {
        return nullptr;
    }
    std::unique_ptr<IconThemeCache> cache(new IconThemeCache);
    // map() goes first, as the two checks after it read the mapped bytes.
    if (!cache->map(path) || cache->read16(0) != 1u || !cache->isNewerThanItsFolders(themeFolder, *written)) {
        return nullptr;
    }
    return cache;
}

bool IconThemeCache::map(const QString& path) {
    file_.setFileName(path);
    // 12 bytes hold the version and both offsets; the upper limit keeps the size well within
    // quint32.
    if (!file_.open(QIODevice::ReadOnly) || file_.size() < 12 || file_.size() > 0x7fffffff) {
        return false;
    }
    size_ = quint32(file_.size());
    data_ = file_.map(0, size_);
    return data_ != nullptr;
}

// A folder changed after the cache was written may hold icons the cache does not list.
bool IconThemeCache::isNewerThanItsFolders(const QString& themeFolder,
                                           std::filesystem::file_time_type written) const {
    const std::optional<quint32> listAt = read32(kFolderListOffsetAt);
    const std::optional<quint32> count = listAt ? read32(*listAt) : std::nullopt;
    if (!count) {
        return false;
    }
    for (quint32 i = 0; i < *count; ++i) {
        const std::optional<QString> name = folderName(i);
        const auto changed = name ? modified(themeFolder + QLatin1Char('/') + *name) : std::nullopt;
        // A listed folder that no longer exists has no time, and that rejects the cache too. Equal
        // times pass.
        if (!changed || written < *changed) {
            return false;
        }
    }
    return true;
}

std::optional<QList<IconThemeCache::Folder>> IconThemeCache::folders(const QString& name) const {
    const QByteArray wanted = name.toUtf8();
    const std::optional<quint32> hashAt = read32(kHashOffsetAt);
    const std::optional<quint32> buckets = hashAt ? read32(*hashAt) : std::nullopt;
    // Zero buckets would make the modulo below divide by zero.
    if (!buckets || *buckets == 0) {
        return std::nullopt;
    }
    // The bucket count comes first, then one 4-byte offset per bucket. With 10 buckets the hash
    // 3105 falls in bucket 5, read at *hashAt + 24.
    std::optional<quint32> icon = read32(*hashAt + 4 + 4 * (nameHash(wanted) % *buckets));
    // Each icon: the next in its chain, its name, its image list.
    for (int steps = 0; icon && *icon != kEndOfChain; ++steps) {
        const std::optional<quint32> nameAt = read32(*icon + 4);
        const std::optional<QString> iconName = nameAt ? text(*nameAt) : std::nullopt;
        // A damaged chain can lead back into itself; the step limit ends such a loop.
        if (!iconName || steps > 1'000'000) {
            return std::nullopt;
        }
        // Different names can share a bucket, so the name itself decides.
        if (*iconName == name) {
            const std::optional<quint32> listAt = read32(*icon + 8);
            const std::optional<quint32> images = listAt ? read32(*listAt) : std::nullopt;
            if (!images) {
                return std::nullopt;
            }
            QList<Folder> found;
            for (quint32 i = 0; i < *images; ++i) {
                // The entries follow the 4-byte count: the third one (i = 2) starts at *listAt +
                // 20.
                const quint32 at = *listAt + 4 + kImageEntrySize * i;
                const std::optional<quint32> index = read16(at);
                const std::optional<quint32> flags = read16(at + 2);
                const std::optional<QString> folder = index ? folderName(*index) : std::nullopt;
                if (!folder || !flags) {
                    return std::nullopt;
                }
                found.append({*folder, (*flags & kHasPng) != 0, (*flags & kHasSvg) != 0});
            }
            return found;
        }
        icon = read32(*icon);
    }
    // The loop ends either at the end mark, where the name is simply not listed, or on a failed
    // read, which leaves icon empty and means damage.
    return icon ? std::optional<QList<Folder>>(QList<Folder>()) : std::nullopt;
}

std::optional<QString> IconThemeCache::folderName(quint32 index) const {
    const std::optional<quint32> listAt = read32(kFolderListOffsetAt);
    const std::optional<quint32> count = listAt ? read32(*listAt) : std::nullopt;
    if (!count || index >= *count) {
        return std::nullopt;
    }
    const std::optional<quint32> at = read32(*listAt + 4 + 4 * index);
    return at ? text(*at) : std::nullopt;
}

std::optional<quint32> IconThemeCache::read16(quint32 offset) const {
    // Widened to 64 bits, since an offset near the top of quint32 would wrap round and pass the
    // check.
    if (quint64(offset) + 2 > size_) {
        return std::nullopt;
    }
    return quint32(data_[offset]) << 8 | data_[offset + 1];
}

std::optional<quint32> IconThemeCache::read32(quint32 offset) const {
    if (quint64(offset) + 4 > size_) {
        return std::nullopt;
    }
    return quint32(data_[offset]) << 24 | quint32(data_[offset + 1]) << 16 | quint32(data_[offset + 2]) << 8 |
           data_[offset + 3];
}

std::optional<QString> IconThemeCache::text(quint32 offset) const {
    if (offset >= size_) {
        return std::nullopt;
    }
    // The closing zero must lie inside the file, or the conversion would read past the mapping.
    const void* end = std::memchr(data_ + offset, '\0', size_ - offset);
    if (!end) {
        return std::nullopt;
    }
    const char* start = reinterpret_cast<const char*>(data_ + offset);
    return QString::fromUtf8(start, static_cast<const char*>(end) - start);
}
