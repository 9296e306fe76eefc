/*
 * Builds the whole playlist text in memory: one header, then for each track a line with length,
 * artist and title and a line with its path. An empty list gives the header alone.
 */
#include "playlists/PlaylistFileWriter.h"

#include <cmath>
#include <cstdint>

QByteArray PlaylistFileWriter::render(const QList<Track>& tracks) {
    QString text = QStringLiteral("#EXTM3U\n");
    for (const Track& track : tracks) {
        text += QStringLiteral("#EXTINF:") + durationText(track.duration) + QLatin1Char(',') +
                artistText(track) + QStringLiteral(" - ") + track.title + QLatin1Char('\n');
        text += track.filePath + QLatin1Char('\n');
    }
    return text.toUtf8();
}

QString PlaylistFileWriter::durationText(double seconds) {
    // 2^63 is exactly representable; every double below it (and at or above -2^63) fits in 64 bits.
    constexpr double limit = 9223372036854775808.0;
    // Must come before the cast, which is undefined for a double outside the 64-bit range. 215.9
    // passes and gives 215; NaN gives -1.
    if (!std::isfinite(seconds) || seconds >= limit || seconds < -limit) {
        return QStringLiteral("-1");
    }
    return QString::number(static_cast<std::int64_t>(std::trunc(seconds)));
}

QString PlaylistFileWriter::artistText(const Track& track) {
    if (track.albumArtistName) {
        return *track.albumArtistName;
    }
    if (track.artistName) {
        return *track.artistName;
    }
    return QStringLiteral("Unknown Artist");
}
