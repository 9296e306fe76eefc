#include "shared/ServiceConfig.h"

#include "shared/Paths.h"

#include <QFile>
#include <QTextStream>

namespace ServiceConfig {

QString value(const QString& key, const QString& fallback) {
    QFile file(Paths::configDirectory() + QStringLiteral("/services.conf"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return fallback;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed() == key) {
            return line.mid(eq + 1).trimmed();
        }
    }
    return fallback;
}

QString lrclibBaseUrl() { return value(QStringLiteral("lrclib.baseUrl"), QStringLiteral("https://lrclib.net")); }

} // namespace ServiceConfig
