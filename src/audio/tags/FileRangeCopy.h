#pragma once

#include <QtGlobal>

// Appends bytes of one open file to another: in the kernel (copy_file_range) where the file system
// allows it, through a buffer where it does not.
class FileRangeCopy {
public:
    // Bytes [offset, end) of `from` written at `to`'s position; false on a read or write error.
    static bool append(int from, qint64 offset, qint64 end, int to);
    // The whole of `from`.
    static bool appendAll(int from, int to);
    static bool writeAll(int fd, const char* data, qint64 count);
};
