#pragma once

#include "database/DatabaseManager.h"
#include "database/EntityCacheProvider.h"
#include "database/TrackInsertRow.h"
#include "models/AudioMetadata.h"
#include "models/Track.h"
#include "shared/FieldChange.h"
#include "shared/Result.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LibraryEntityResolver;

// The sort orders of getAllTracks.
enum class TrackSortOrder { album, dateAdded, title, artist, duration };
// The orders of getTracksByAlbum.
enum class AlbumTrackOrder { trackNumber, title, duration };

// The tag editor's changes to one track: each field left alone, set, or cleared (the column emptied and
// the track unlinked from its artist, album, genre or composer). A track always has a title, so a
// cleared title is left alone; the editor gives the title a rescan would read instead.
struct TrackTagChanges {
    FieldChange<QString> title;
    FieldChange<QString> artist;
    FieldChange<QString> albumArtist;
    FieldChange<QString> album;
    FieldChange<std::int64_t> trackNumber;
    FieldChange<std::int64_t> discNumber;
    FieldChange<std::int64_t> year;
    FieldChange<QString> genre;
    FieldChange<QString> composer;
};

// One distinct genre_name of the tracks table (byte-exact) and how many tracks carry it.
struct GenreTrackCount {
    QString name;
    std::int64_t count = 0;
};

// Data access for the tracks table, and where artists, genres, composers and albums come into being.
// Each operation is one block on the database queue, so it may also be called from a transaction block.
// Writes keyed by a track id do nothing for ids <= 0 (files opened from outside the library).
class TrackDAO {
public:
    explicit TrackDAO(DatabaseManager& db = DatabaseManager::shared(),
                      std::weak_ptr<EntityCacheProvider> entityCache = {});

    QList<Track> getAllTracks(std::optional<std::int64_t> limit = std::nullopt, std::int64_t offset = 0,
                              TrackSortOrder sort = TrackSortOrder::album);
    std::int64_t getTrackCount();
    std::optional<Track> getTrack(std::int64_t id);
    QList<Track> getTracksByAlbum(std::int64_t albumId, AlbumTrackOrder order = AlbumTrackOrder::trackNumber);
    QList<Track> getTracksByArtist(std::int64_t artistId, std::optional<std::int64_t> limit = std::nullopt,
                                   std::int64_t offset = 0);
    // Full-text phrase-prefix search over title, artist, album and genre; LIKE on title, artist and
    // album when the index finds nothing.
    QList<Track> searchTracks(const QString& query, std::int64_t limit);
    QList<Track> getFavoriteTracks(std::optional<std::int64_t> limit = std::nullopt, std::int64_t offset = 0);
    // Every track in the folder or below it, by file path; the folder matched exactly, letter case
    // included.
    QList<Track> getTracksInFolder(const QString& folder);
    // The tracks added at or after the moment, newest first.
    QList<Track> getTracksAddedSince(const QDateTime& cutoff);

    // `lastScanTime` stamps the row for the scan that read the file, in the same statement.
    Status insertTrack(const AudioMetadata& metadata, std::optional<double> lastScanTime = std::nullopt);
    // The same with the values made ready beforehand (on the thread that read the file).
    Status insertTrack(const TrackInsertRow& row, std::optional<double> lastScanTime = std::nullopt);
    Status updateTrack(const AudioMetadata& metadata, const QString& filePath,
                       std::optional<double> lastScanTime = std::nullopt);
    // One block on the queue; the first failing statement's error is passed on, so a caller's
    // transaction can roll the whole edit back.
    Status updateTrackTags(std::int64_t trackId, const TrackTagChanges& changes);

    // The library radio: random tracks whose genre contains one of the include keywords and none of the
    // exclude keywords (case-insensitive), leaving out the given ids.
    QList<Track> getRandomTracksByGenres(const QStringList& include, std::int64_t limit,
                                         const QSet<std::int64_t>& excludedIds = {},
                                         const QStringList& exclude = {});
    std::int64_t countTracksByGenres(const QStringList& include, const QStringList& exclude = {});
    // Every genre name some track carries, with its track count; tracks without a genre are left out.
    QList<GenreTrackCount> getGenreTrackCounts();
    // Removes the given rows that no track (or, for artists, no album) refers to any more.
    void deleteOrphanedEntities(const QSet<std::int64_t>& artistIds, const QSet<std::int64_t>& albumIds,
                                const QSet<std::int64_t>& genreIds, const QSet<std::int64_t>& composerIds);

    // The player's writes. Each does nothing (and fails) for ids <= 0, which belong to outside files.
    Status recordPlay(std::int64_t trackId, const QDateTime& playedAt);
    Status setFavorite(std::int64_t trackId, bool favorite);
    Status setRating(std::int64_t trackId, std::optional<std::int64_t> rating);
    // One rating for many tracks as one unit; ids <= 0 are skipped.
    Status setRatings(const QList<qint64>& trackIds, std::optional<std::int64_t> rating);

    // The row id of the name, created when missing; nothing only when the database refused both.
    std::optional<std::int64_t> findOrCreateArtist(const QString& name);
    std::optional<std::int64_t> findOrCreateGenre(const QString& name);
    std::optional<std::int64_t> findOrCreateComposer(const QString& name);

    // Row mapping used by every reader of tracks rows; nothing when a required column is missing or
    // holds another kind of value.
    static std::optional<Track> trackFromRow(const DatabaseRow& row);
    static QList<Track> tracksFromRows(const DatabaseRows& rows);
    // The tracks a statement selects (`SELECT t.* ...`), read straight from the statement: long lists
    // cost no row map per track.
    QList<Track> select(const QString& sql, const DatabaseParams& params = {});
    // The full-text pattern for a search text: a quoted phrase whose last word is a prefix; empty when
    // the text holds nothing to search for.
    static QString fullTextPattern(const QString& query);

    DatabaseManager& db() const { return db_; }

private:
    struct Links;
    Links resolveLinks(const AudioMetadata& metadata);
    // The values from the title to the sample rate, in the order both the insert and the update name them.
    static DatabaseParams tagValues(const Links& links, const AudioMetadata& m);
    Status updateAlbumLink(std::int64_t trackId, const TrackTagChanges& changes,
                           LibraryEntityResolver& resolver,
                           const std::function<void(const char*, DatabaseValue)>& assign);
    QList<Track> fullTextTracksOnQueue(const QString& pattern, std::int64_t limit);
    QList<Track> tracksInOrderOnQueue(const std::vector<std::int64_t>& ids);
    // The tracks of a statement's rows, read straight from the statement; on the queue.
    QList<Track> tracksOnQueue(const QString& sql, const DatabaseParams& params);

    DatabaseManager& db_;
    std::weak_ptr<EntityCacheProvider> entityCache_;
};
