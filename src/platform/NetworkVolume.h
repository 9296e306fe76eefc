#pragma once

#include <QString>

#include <optional>

// Tells folders on network file systems from local ones by the statfs type: inotify sees only the
// changes made through this machine, so those folders are polled instead of watched.
namespace NetworkVolume {

// Nothing when the type cannot be read (a path that does not exist yet, for one).
std::optional<bool> isNetworkVolume(const QString& path);
bool isNetworkFileSystemType(long type);

} // namespace NetworkVolume
