#pragma once

#include <QDateTime>

#include <cmath>

// Times are stored as seconds since 1970 (REAL); values carry them as QDateTime in UTC.
namespace DatabaseTime {

inline double seconds(const QDateTime& time) { return static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0; }

inline QDateTime fromSeconds(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14) {
        return {};
    }
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000.0)), Qt::UTC);
}

inline double now() { return seconds(QDateTime::currentDateTimeUtc()); }

} // namespace DatabaseTime
