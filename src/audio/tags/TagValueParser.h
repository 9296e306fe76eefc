#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// Reads the numbers that tags keep as text, the same way for every tag type.
class TagValueParser {
public:
    // "-6.50 dB", "+2.1dB", " -3 " -> the gain in dB; nothing when not a finite number.
    static std::optional<double> gain(const QString& text);
    // An Opus R128 gain (Q7.8 fixed point, relative to -23 LUFS) on the ReplayGain reference (-18 LUFS).
    static std::optional<double> r128Gain(const QString& text);
    // "3", "03", "3/12", " 3 / 12" -> 3; nothing when the text does not start with a number.
    static std::optional<std::int64_t> leadingNumber(const QString& text);
    // "120", "120.4" -> 120 (rounded); nothing when not a positive finite number.
    static std::optional<std::int64_t> bpm(const QString& text);

    // Ratings on the 0-5 star scale the engine reports.
    // A percentage (0-100) as written to RATING by most taggers.
    static std::optional<std::int64_t> ratingFromPercent(const QString& text);
    // FMPS_RATING: a fraction from 0.0 to 1.0.
    static std::optional<std::int64_t> ratingFromFraction(const QString& text);
    // ID3v2 POPM: 1-255, 0 meaning unrated.
    static std::optional<std::int64_t> ratingFromPopularimeter(int value);
    // ASF WM/SharedUserRating: 1-99, 0 meaning unrated.
    static std::optional<std::int64_t> ratingFromWindowsMedia(int value);

    // The MIME type told by a picture's first bytes, or nothing.
    static QString imageMimeType(const QByteArray& data);

private:
    static std::optional<double> number(const QString& text);
};
