#pragma once

#include <QString>

namespace Paths {

// The program's folder "Velmora" under the user's data directory ($XDG_DATA_HOME), created on demand.
// A failure to create is left for the first write into it to report.
QString applicationSupportDirectory();
QString applicationSupportSubdirectory(const QString& name);
// Only computed, never created here.
QString scriptsDirectory();
// The program's configuration folder ($XDG_CONFIG_HOME/Velmora), created on demand.
QString configDirectory();
// A named folder for files that may be thrown away ($XDG_CACHE_HOME/Velmora/<name>), created on demand.
QString cacheSubdirectory(const QString& name);

} // namespace Paths

using Paths::applicationSupportDirectory;
using Paths::applicationSupportSubdirectory;
using Paths::scriptsDirectory;
