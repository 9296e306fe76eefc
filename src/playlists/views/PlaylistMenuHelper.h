#pragma once

#include "models/Playlist.h"

#include <QList>
#include <QString>

#include <cstdint>

class DatabaseManager;
class QMenu;
class QWidget;

// What the track menus do to put tracks into playlists: the "New Playlist" prompt, the submenu of
// manual playlists, and the writes behind them (PlaylistDAO directly, then the notices).
class PlaylistMenuHelper {
public:
    static inline const QString createItemTitle = QStringLiteral("Create New Playlist...");

    // Asks for a name (application-modal); on "Create" with a name that is not blank, creates the
    // playlist with the tracks.
    static void promptNewPlaylist(QWidget* parent, DatabaseManager& db, const QList<qint64>& trackIds);
    // Appends "Create New Playlist..." and, after a separator, one item per manual playlist (smart
    // playlists take no entries); each adds the tracks.
    static void addManualPlaylistItems(QMenu* submenu, DatabaseManager& db, const QList<qint64>& trackIds);

    // Creates a playlist of the (already trimmed) name holding the tracks in order, then posts
    // playlistsChanged and playlistContentChanged {"playlistId"}. The new id; 0 when the playlist
    // could not be stored, in which case nothing is posted.
    static std::int64_t createPlaylist(DatabaseManager& db, const QString& name,
                                       const QList<qint64>& trackIds);
    static inline const QString alreadyThereText = QStringLiteral("Already in the playlist");

    // Appends the tracks as one unit and posts playlistContentChanged {"playlistId"}. A track is in a
    // playlist once: the number of given tracks that already were there, which stay where they are.
    static qsizetype addToPlaylist(DatabaseManager& db, std::int64_t playlistId, const QList<qint64>& trackIds);
    // What to tell the user after an add that met `alreadyThere` of `given` tracks in the playlist;
    // empty when every track was new.
    static QString alreadyThereNote(qsizetype alreadyThere, qsizetype given);
    // The playlists that take entries, by name.
    static QList<Playlist> manualPlaylists(DatabaseManager& db);
    // Spaces (any Unicode space separator) and tabs removed from both ends; line breaks stay.
    static QString trimmedName(const QString& text);
};
