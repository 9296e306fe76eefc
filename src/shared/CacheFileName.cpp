/*
 * Builds the name code point by code point, so a letter stored as two surrogates is tested whole.
 */
#include "shared/CacheFileName.h"

#include <QList>

QString cacheFileName(const QString& key, const QString& extension) {
    QString out;
    for (const uint cp : key.toUcs4()) {
        const auto c = static_cast<char32_t>(cp);
        const QString character = QString::fromUcs4(&c, 1);
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c)) {
            out += character;
            continue;
        }
        for (const char byte : character.toUtf8()) {
            // The slash in "a/b" is byte 0x2F, which makes the name "a%2Fb".
            out += QStringLiteral("%%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    // The extension is added as given, unencoded.
    return out + QLatin1Char('.') + extension;
}
