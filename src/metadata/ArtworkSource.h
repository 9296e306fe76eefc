#pragma once

#include <QString>

#include <optional>

// Where a candidate picture of the artwork picker comes from; the raw values are shown as badges.
enum class ArtworkSource { coverArtArchive, iTunes, localFolder, userFile };

inline QString rawValue(ArtworkSource source) {
    switch (source) {
    case ArtworkSource::coverArtArchive: return QStringLiteral("Cover Art Archive");
    case ArtworkSource::iTunes: return QStringLiteral("iTunes");
    case ArtworkSource::localFolder: return QStringLiteral("Local");
    case ArtworkSource::userFile: return QStringLiteral("File");
    }
    return {};
}

inline std::optional<ArtworkSource> artworkSourceFromRawValue(const QString& text) {
    for (ArtworkSource s : {ArtworkSource::coverArtArchive, ArtworkSource::iTunes, ArtworkSource::localFolder,
                            ArtworkSource::userFile}) {
        if (rawValue(s) == text) {
            return s;
        }
    }
    return std::nullopt;
}
