#pragma once

#include <sys/stat.h>

#include <cstdint>

// A file's last modification in whole milliseconds since 1970, as the library stores it: the folder
// listing and the tag reader take it from their stat alike, so both give a file the same time.
inline std::int64_t modifiedMilliseconds(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}
