#include "shared/Formatting.h"

#include <cmath>
#include <cstdint>

QString formatDuration(double seconds) {
    // Converting NaN, infinities or out-of-range values to an integer is undefined behaviour.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 9.2e18) {
        return QStringLiteral("0:00");
    }
    const auto t = static_cast<std::int64_t>(seconds);
    const long long h = t / 3600;
    const int m = static_cast<int>((t % 3600) / 60);
    const int s = static_cast<int>(t % 60);
    if (t < 3600) {
        return cfmt("%d:%02d", m, s);
    }
    return cfmt("%lld:%02d:%02d", h, m, s);
}

QString sortName(const QString& text) {
    static const QString prefixes[] = {QStringLiteral("The "), QStringLiteral("A "), QStringLiteral("An ")};
    for (const QString& prefix : prefixes) {
        if (text.startsWith(prefix, Qt::CaseSensitive)) {
            return text.mid(prefix.size()).toLower();
        }
    }
    return text.toLower();
}
