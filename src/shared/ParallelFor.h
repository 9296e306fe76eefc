#pragma once

#include <cstddef>
#include <functional>

// Runs body(0) … body(count - 1) on up to eight threads, the calling one among them, and returns when
// every call has. For independent work on files (tag reading, folder listing), which waits on the disk.
void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body);
