#pragma once

#include <QString>
#include <QStringList>

// The fixed SQL texts of the library file: the twelve table statements (each with its indexes), the
// full-text table and its triggers, and the columns and indexes the numbered migrations add.
namespace DatabaseSchema {

inline constexpr int currentVersion = 6;

// In creation order: artists, genres, composers, albums, tracks, playlists, playlist_tracks,
// library_paths, play_history, lastfm_scrobble_queue, external_tracks, external_playlist_tracks.
const QStringList& tableStatements();

QString schemaVersionTable();
QString fullTextTable();
QString insertTrigger();
QString deleteTrigger();
QString updateTrigger();
QString rebuildFullText();

struct ColumnAddition {
    const char* name;
    const char* type;
};
// The columns of tracks that migration 1 adds, in order.
const QList<ColumnAddition>& migrationOneColumns();
// The two indexes of migration 3.
const QStringList& migrationThreeIndexes();
// The indexes of migration 4: they hold every column the album and artist searches test, in the order
// those searches give, so a search that matches little reads no album or artist row out of order.
const QStringList& searchIndexes();
// Indexes a migration makes and the older ones they cover, dropped after them. The created ones are
// also made again at every open, as the other steps' are; the dropped ones are never made again.
struct IndexReplacement {
    QStringList created;
    QStringList dropped;
};

// Migration 5: the index of completed plays by time also holds the track id, so the statistics count
// plays per track from the index alone; it replaces the index without the id, which it covers.
const IndexReplacement& playStatsIndex();
// Migration 6: the index of plays by track also
// holds the time of each play, so the most and recently played tracks are counted from the index alone
// (with 500,000 plays each read of every history row took 2 s, at every start that shows the home
// page); the favourites' index also holds the title order, so the favourites page finds its ids in
// order without reading each row.
const IndexReplacement& listeningIndexes();
// An index for the songs page's album order, so a page at a deep offset walks the index instead of
// sorting every row of the library.
QString albumOrderIndex();
// The tracks per genre are counted from this index alone: the radio stations the sidebar offers at
// start-up are read from those counts, and a scan of every row held the database queue for 40-75 ms
// at 100,000 tracks.
QString genreCountIndex();

} // namespace DatabaseSchema
