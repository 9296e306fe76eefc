#pragma once

#include "models/Playlist.h"
#include "models/Track.h"

#include <QList>
#include <QString>

#include <functional>

class DatabaseManager;
class PlayerManager;
class QueueManager;

// The operations of a single-track menu, written over a track rather than over a row, so every
// view that shows tracks one by one (the numbered track row, the search results, the now-playing
// panel) acts the same way. Main thread.
namespace TrackActions {

using QueueAction = void (QueueManager::*)(const QList<Track>&);
using PlayerAction = std::function<void(PlayerManager&, const Track&)>;

// The operation with a list of just this track (addToQueue, playNext).
void applyQueueAction(QueueManager& queue, const Track& track, QueueAction action);
// playTrack, or the favourite action below.
void applyPlayerAction(PlayerManager& player, const Track& track, const PlayerAction& action);

// "Add to Favorites" or "Remove from Favorites", from the flag of the value the view holds.
QString favoriteItemTitle(const Track& track);

// Appends the track to the playlist and announces playlistContentChanged {"playlistId"} whatever
// the insert did (the playlist may already hold the track).
void addToPlaylist(DatabaseManager& db, const Playlist& playlist, const Track& track);

// Opens the file manager on the track's audio file, selected: for a sub-track of a CUE sheet the
// file the sheet describes. Never checks that the file exists.
void showInFileManager(const Track& track);

} // namespace TrackActions
