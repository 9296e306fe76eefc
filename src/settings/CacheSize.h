#pragma once

#include <QString>

#include <cstdint>

// The size of the artwork and lyrics caches as the settings window shows it.
namespace CacheSize {

// Bytes of every file below `folder`, hidden items skipped; 0 for a folder that cannot be listed.
std::int64_t directorySize(const QString& folder);
// "ArtworkCache" plus "LyricsCache" of the application-support folder (each made when missing).
std::int64_t cacheBytes();
// Decimal units as a file manager shows file sizes, only KB, MB and GB: "Zero KB", "740 KB",
// "12.3 MB", "2.15 GB".
QString formatByteCount(std::int64_t bytes);

} // namespace CacheSize
