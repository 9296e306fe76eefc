/*
 * Adds up the file sizes below the two cache folders and turns a byte count into short text. The
 * unit is chosen by the rounded value, so a count that would read 1000 KB moves up to MB.
 */
#include "settings/CacheSize.h"

#include "shared/Paths.h"

#include <QDirIterator>
#include <QFileInfo>

#include <cmath>

namespace CacheSize {

std::int64_t directorySize(const QString& folder) {
    std::int64_t total = 0;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

std::int64_t cacheBytes() {
    return directorySize(applicationSupportSubdirectory(QStringLiteral("ArtworkCache"))) +
           directorySize(applicationSupportSubdirectory(QStringLiteral("LyricsCache")));
}

namespace {

// At most `decimals` places, trailing zeros dropped.
QString trimmed(double value, int decimals) {
    QString text = QString::number(value, 'f', decimals);
    // Only a fraction is trimmed: 12.0 gives 12, but a plain 100 must keep its zeros.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    return text;
}

} // namespace

QString formatByteCount(std::int64_t bytes) {
    if (bytes <= 0) {
        return QStringLiteral("Zero KB");
    }
    const double kb = bytes / 1000.0;
    // 999,600 bytes is 999.6 KB, which would round to 1000, so it goes on and reads 1 MB.
    if (std::round(kb) < 1000) {
        // Below 500 bytes the rounding gives 0; the minimum makes it 1 KB.
        return QString::number(std::max<std::int64_t>(1, std::llround(kb))) + QStringLiteral(" KB");
    }
    const double mb = kb / 1000.0;
    if (std::round(mb * 10) / 10 < 1000) {
        return trimmed(mb, 1) + QStringLiteral(" MB");
    }
    return trimmed(mb / 1000.0, 2) + QStringLiteral(" GB");
}

} // namespace CacheSize
