#include "shared/Formatting.h"

#include <cmath>
#include <cstdint>

namespace {

void appendTwoDigits(QString& text, int value) {
    text += QChar(u'0' + value / 10);
    text += QChar(u'0' + value % 10);
}

} // namespace

// Built by hand rather than through snprintf: the position labels ask for it on every tick, and
// the C library's formatter was half of what a label's update cost.
QString formatDuration(double seconds) {
    // Converting NaN, infinities or out-of-range values to an integer is undefined behaviour.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 9.2e18) {
        return QStringLiteral("0:00");
    }
    const auto t = static_cast<std::int64_t>(seconds);
    const std::int64_t h = t / 3600;
    const int m = static_cast<int>((t % 3600) / 60);
    const int s = static_cast<int>(t % 60);
    QString text;
    text.reserve(12);
    if (h == 0) {
        text += QString::number(m);
    } else {
        text += QString::number(h);
        text += u':';
        appendTwoDigits(text, m);
    }
    text += u':';
    appendTwoDigits(text, s);
    return text;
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
