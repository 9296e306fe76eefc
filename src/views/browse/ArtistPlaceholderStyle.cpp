/*
 * Turns a name into two colours and an initial without keeping any state. Both colours take their
 * hue from nameHash(), so changing the hash recolours the artists.
 */
#include "views/browse/ArtistPlaceholderStyle.h"

#include "shared/UnicodeText.h"

#include <cmath>

namespace ArtistPlaceholderStyle {

std::int64_t nameHash(const QString& name) {
    std::uint64_t h = 14695981039346656037ULL;
    for (const char byte : UnicodeText::fullLowerCase(name).toUtf8()) {
        // The cast stops bytes from 0x80 up being sign-extended where char is signed, which would
        // alter the upper bits of the hash.
        h ^= static_cast<unsigned char>(byte);
        h *= 1099511628211ULL;
    }
    // The remainder fits a signed 64-bit value and is never negative, which hue() needs to stay at
    // 0 or above.
    return static_cast<std::int64_t>(h % 9223372036854775807ULL);
}

double hue(const QString& name) {
    return static_cast<double>(nameHash(name) % 360) / 360.0;
}

QColor firstColor(const QString& name) {
    return QColor::fromHsvF(static_cast<float>(hue(name)), 0.55f, 0.55f, 1.0f);
}

QColor secondColor(const QString& name) {
    // 0.55 + 0.15 in doubles, which is not exactly 0.7.
    const double level = 0.55 + 0.15;
    // The second hue wraps round: 0.97 + 0.06 becomes 0.03, since fromHsvF() takes no hue above 1.
    return QColor::fromHsvF(static_cast<float>(std::fmod(hue(name) + 0.06, 1.0)), static_cast<float>(level),
                            static_cast<float>(level), 1.0f);
}

QString initial(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("?");
    }
    return UnicodeText::fullUpperCase(UnicodeText::firstGrapheme(trimmed));
}

} // namespace ArtistPlaceholderStyle
