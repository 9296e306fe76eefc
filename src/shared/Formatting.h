#pragma once

#include <QString>

#include <cstdio>
#include <vector>

// "m:ss" below an hour, "h:mm:ss" from one hour on; anything not finite or negative is "0:00".
QString formatDuration(double seconds);

// The sort key of a title or name: one leading "The ", "A " or "An " (case-sensitive) dropped,
// then lower-cased.
QString sortName(const QString& text);

// C-style formats through snprintf, so the rounding is the C library's (QString::asprintf differs).
template <class... Args> QString cfmt(const char* format, Args... args) {
    const int needed = std::snprintf(nullptr, 0, format, args...);
    if (needed <= 0) {
        return {};
    }
    std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
    std::snprintf(buffer.data(), buffer.size(), format, args...);
    return QString::fromUtf8(buffer.data(), needed);
}
