#pragma once

#include "database/DatabaseManager.h"
#include "models/AudioMetadata.h"
#include "models/Track.h"

#include <QList>
#include <QSet>

#include <cstdint>
#include <optional>

// The store of files opened from outside the library (external_tracks) and their one list of recently
// opened files (external_playlist_tracks). A Track read from here carries the negated external id
// (-1, -2 ...), so no library write keyed by a track id can ever reach a library row through it.
class ExternalTrackDAO {
public:
    explicit ExternalTrackDAO(DatabaseManager& db = DatabaseManager::shared());

    // Stores the file and appends it to the list; the new external_tracks id (positive), or nothing.
    std::optional<std::int64_t> addExternalTrack(const AudioMetadata& metadata);
    // Every stored file that has a list entry, in list order.
    QList<Track> getAllExternalTracks();
    // The first list entry of the file at this exact path, if it is listed.
    std::optional<Track> listedTrack(const QString& filePath);
    // Takes these files (external ids) off the list, or every file, in one transaction; then the stored
    // files left without an entry go, except those in `keep` (the play queue's, which it restores by id).
    Status removeFromList(const QList<std::int64_t>& externalIds, const QSet<std::int64_t>& keep);
    Status clearList(const QSet<std::int64_t>& keep);
    Status deleteUnlisted(const QSet<std::int64_t>& keep);

    static std::optional<Track> trackFromRow(const DatabaseRow& row);
    // The external_tracks id behind a Track read from here; nothing for a library track.
    static std::optional<std::int64_t> externalId(const Track& track);

private:
    static Status deleteUnlisted(DatabaseManager::TransactionContext& ctx, const QSet<std::int64_t>& keep);

    DatabaseManager& db_;
};
