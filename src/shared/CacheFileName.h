#pragma once

#include <QString>

// A cache key as a file name: Unicode letters, marks and digits stay, every other character becomes
// "%XX" per UTF-8 byte (upper-case hex). Total by construction, so no key can name a path outside
// its cache folder ("/" and "." are always encoded).
QString cacheFileName(const QString& key, const QString& extension);
