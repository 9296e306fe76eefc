/*
 * Turns tag text and integer ratings into numbers, and gives nothing for malformed or out-of-range
 * input. Decimal text goes through number(), on which gains, BPM and text ratings build their own
 * units and limits. Popularimeter and Windows Media ratings map bands of integers to stars, and
 * picture types are told from leading bytes.
 */
#include "audio/tags/TagValueParser.h"

#include <cmath>
#include <limits>

std::optional<double> TagValueParser::number(const QString& text) {
    bool ok = false;
    // QString::toDouble reads the C locale, so "-6.50" means the same on every machine.
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> TagValueParser::gain(const QString& text) {
    QString trimmed = text.trimmed();
    if (trimmed.endsWith(QLatin1String("db"), Qt::CaseInsensitive)) {
        // The space left before the unit is trimmed by number(): "-6.50 dB" becomes "-6.50 " and
        // then -6.5.
        trimmed.chop(2);
    }
    return number(trimmed);
}

std::optional<double> TagValueParser::r128Gain(const QString& text) {
    bool ok = false;
    const int q78 = text.trimmed().toInt(&ok);
    // The field is a signed 16-bit value; anything outside it is not an R128 gain.
    if (!ok || q78 < std::numeric_limits<std::int16_t>::min() ||
        q78 > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    // Dividing by 256 undoes the fixed point and 5 dB moves the reference from -23 to -18: -512
    // gives -2 + 5 = 3 dB.
    return q78 / 256.0 + 5.0;
}

std::optional<std::int64_t> TagValueParser::leadingNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    // isDigit() also accepts digits of other scripts, so the code point check keeps this to ASCII.
    while (end < trimmed.size() && trimmed.at(end).isDigit() && trimmed.at(end).unicode() < 128) {
        ++end;
    }
    // Any 18-digit number fits in 64 bits, so the conversion below cannot overflow.
    if (end == 0 || end > 18) {
        return std::nullopt;
    }
    return trimmed.left(end).toLongLong();
}

std::optional<std::int64_t> TagValueParser::bpm(const QString& text) {
    const auto value = number(text);
    if (!value || *value <= 0 || *value > 100000) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::llround(*value));
}

namespace {

std::optional<std::int64_t> starsFromFraction(double fraction) {
    if (!std::isfinite(fraction) || fraction < 0 || fraction > 1) {
        return std::nullopt;
    }
    // Halves round up: 0.5 gives 2.5 and so 3 stars. Zero gives 0 stars here, not a missing rating
    // as in the integer scales below.
    return static_cast<std::int64_t>(std::llround(fraction * 5));
}

} // namespace

std::optional<std::int64_t> TagValueParser::ratingFromPercent(const QString& text) {
    const auto value = number(text);
    return value ? starsFromFraction(*value / 100.0) : std::nullopt;
}

std::optional<std::int64_t> TagValueParser::ratingFromFraction(const QString& text) {
    const auto value = number(text);
    return value ? starsFromFraction(*value) : std::nullopt;
}

std::optional<std::int64_t> TagValueParser::ratingFromPopularimeter(int value) {
    if (value <= 0 || value > 255) {
        return std::nullopt;
    }
    // The steps Windows Media Player writes (1, 64, 128, 196, 255), with the ranges between them.
    if (value < 32)
        return 1;
    if (value < 96)
        return 2;
    if (value < 160)
        return 3;
    if (value < 224)
        return 4;
    return 5;
}

std::optional<std::int64_t> TagValueParser::ratingFromWindowsMedia(int value) {
    if (value <= 0 || value > 99) {
        return std::nullopt;
    }
    // Windows Media writes 1, 25, 50, 75 and 99 for one to five stars.
    if (value < 13)
        return 1;
    // The limits sit at the midpoints between the written values: 25 and 50 meet at 37.5, so 37
    // gives 2 stars and 38 gives 3.
    if (value < 38)
        return 2;
    if (value < 63)
        return 3;
    if (value < 87)
        return 4;
    return 5;
}

QString TagValueParser::imageMimeType(const QByteArray& data) {
    if (data.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (data.startsWith("\x89PNG\r\n\x1A\n"))
        return QStringLiteral("image/png");
    if (data.startsWith("GIF8"))
        return QStringLiteral("image/gif");
    if (data.startsWith("BM"))
        return QStringLiteral("image/bmp");
    // RIFF is a container shared with other formats such as WAV, so the form type at byte 8 has to
    // match too.
    if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return {};
}
