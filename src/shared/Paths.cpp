/*
 * Builds the program's data, configuration and cache paths from the user's standard locations.
 * baseLocation() finds the root, and ensureDirectory() creates the folder for callers that will
 * write there.
 */
#include "shared/Paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString ensureDirectory(const QString& path) {
    // Creates missing parents too and accepts an existing folder, so repeated calls do no harm.
    QDir().mkpath(path);
    return path;
}

QString baseLocation(QStandardPaths::StandardLocation location, const char* homeFallback) {
    QString base = QStandardPaths::writableLocation(location);
    // Used when Qt knows no location: the data folder then goes under ".local/share" in the home
    // directory.
    if (base.isEmpty()) {
        base = QDir::homePath() + QLatin1String(homeFallback);
    }
    return base + QStringLiteral("/Velmora");
}

} // namespace

namespace Paths {

QString applicationSupportDirectory() {
    return ensureDirectory(baseLocation(QStandardPaths::GenericDataLocation, "/.local/share"));
}

QString applicationSupportSubdirectory(const QString& name) {
    return ensureDirectory(applicationSupportDirectory() + QLatin1Char('/') + name);
}

QString scriptsDirectory() {
    return baseLocation(QStandardPaths::GenericDataLocation, "/.local/share") + QStringLiteral("/Scripts");
}

QString configDirectory() {
    return ensureDirectory(baseLocation(QStandardPaths::GenericConfigLocation, "/.config"));
}

QString cacheSubdirectory(const QString& name) {
    return ensureDirectory(baseLocation(QStandardPaths::GenericCacheLocation, "/.cache") + QLatin1Char('/') + name);
}

} // namespace Paths
