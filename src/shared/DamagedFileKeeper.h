#pragma once

#include <QString>

#include <optional>

// Sets a file that could not be read aside under the first free name of path.bad, path.bad.1,
// path.bad.2 …, so every earlier copy stays for the user to inspect or restore.
class DamagedFileKeeper {
public:
    // The name it has now, or none when it could not be moved (it is then where it was).
    static std::optional<QString> setAside(const QString& path);
};
