/*
 * Builds short descriptions of a track's format from fields that may be missing. qualityBadge()
 * and formatLine() each collect the parts they can make and join them, and return nothing instead
 * of an empty string when there are none. Depth, rate and bit rate pass through atLeast(), so a
 * zero is treated like a missing value.
 */
#include "views/player/TrackFormatText.h"

#include "models/TrackQuality.h"
#include "shared/Formatting.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace TrackFormatText {
namespace {

std::optional<QString> upperFormatName(const Track& track) {
    if (!track.formatName || track.formatName->isEmpty()) {
        return std::nullopt;
    }
    return track.formatName->toUpper();
}

// A missing value fails whatever the minimum, so callers may dereference after a true result.
bool atLeast(const std::optional<std::int64_t>& value, std::int64_t minimum) {
    return value && *value >= minimum;
}

QString channelsText(std::int64_t channels) {
    switch (channels) {
    case 1:
        return QStringLiteral("Mono");
    case 2:
        return QStringLiteral("Stereo");
    default:
        return QString::number(channels) + QStringLiteral("ch");
    }
}

} // namespace

// 48000 gives "48" and 44100 gives "44.1": the decimal appears only when the rate isn't a whole
// number of kilohertz.
QString kilohertz(std::int64_t sampleRate) {
    const double k = static_cast<double>(sampleRate) / 1000.0;
    if (k != std::floor(k)) {
        return cfmt("%.1f", k);
    }
    return QString::number(static_cast<long long>(k));
}

// A lossless FLAC of 24 bits at 96000 Hz gives "FLAC 24/96". A lossless track lacking depth or
// rate falls back to its bit rate, like a lossy one.
std::optional<QString> qualityBadge(const std::optional<Track>& track) {
    if (!track) {
        return std::nullopt;
    }
    QStringList parts;
    if (const auto name = upperFormatName(*track)) {
        parts.append(*name);
    }
    // A lossy stream's depth and rate are the decoder's, not the source's: its bit rate says more.
    if (TrackQuality::isLossless(*track) && atLeast(track->bitDepth, 1) && atLeast(track->sampleRate, 1)) {
        parts.append(QString::number(*track->bitDepth) + QLatin1Char('/') + kilohertz(*track->sampleRate));
    } else if (atLeast(track->bitrate, 1)) {
        // With its unit: a bare "MP3 34" reads as a mystery.
        parts.append(QString::number(*track->bitrate) + QStringLiteral(" kbps"));
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QLatin1Char(' '));
}

std::optional<QString> formatLine(const Track& track) {
    QStringList parts;
    if (const auto name = upperFormatName(track)) {
        parts.append(*name);
    }
    QStringList quality;
    if (atLeast(track.bitDepth, 1)) {
        quality.append(QString::number(*track.bitDepth) + QStringLiteral("-bit"));
    }
    if (atLeast(track.sampleRate, 1)) {
        // Below 1000 the rate stays in hertz, so 800 reads "800 Hz" and not "0.8 kHz".
        quality.append(*track.sampleRate < 1000 ? QString::number(*track.sampleRate) + QStringLiteral(" Hz")
                                                : kilohertz(*track.sampleRate) + QStringLiteral(" kHz"));
    }
    if (!quality.isEmpty()) {
        parts.append(quality.join(QStringLiteral(" / ")));
    }
    // No minimum applies here: a count that is present is shown, and 6 becomes "6ch".
    if (track.channelCount) {
        parts.append(channelsText(*track.channelCount));
    }
    // Bit rates under 32 are left out of this line, though the badge accepts them from 1. The
    // locale sets the digit grouping.
    if (atLeast(track.bitrate, 32)) {
        parts.append(QLocale().toString(static_cast<qlonglong>(*track.bitrate)) + QStringLiteral(" kbps"));
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

// Units are powers of 1024: 1572864 bytes give "1.5 MB" and 524288 give "512 KB". Zero or a
// negative size gives nothing.
std::optional<QString> fileSize(std::int64_t bytes) {
    if (bytes < 1) {
        return std::nullopt;
    }
    const double megabytes = static_cast<double>(bytes) / 1048576.0;
    if (megabytes >= 1) {
        return cfmt("%.1f MB", megabytes);
    }
    return cfmt("%.0f KB", static_cast<double>(bytes) / 1024.0);
}

} // namespace TrackFormatText
